// The "--auto-scan" mode on this machine: the real scanner, the mounted volumes, the shared
// history store and desktop notifications.
#include "Zelvane/Models/AutoScan.h"

#include "Zelvane/Platform/DesktopNotifications.h"
#include "Zelvane/Platform/InstalledCopy.h"
#include "Zelvane/UI/ScreenText.h"
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/Text/PathText.h"
#include "ZelvaneCore/DiskModel/ScanProgress.h"
#include "ZelvaneCore/DiskModel/Volumes.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <ctime>

namespace zelvane::AutoScan {

namespace {
double secondsNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
} // namespace

void runHeadless(const std::string& given) {
    // Recorded under its absolute path, as the window records its scans. An empty argument, or a
    // relative one from a folder that was removed, names no folder: never some other folder.
    const auto absolute = PathText::absolute(given);
    if (!absolute) {
        std::fprintf(stderr, "Cannot scan %s\n", PathText::printable(given).c_str());
        std::exit(1);
    }
    const std::string& path = *absolute;

    // The history and the settings live under the application's names, with or without an
    // application object.
    QCoreApplication::setOrganizationName(QStringLiteral("Ombrell"));
    QCoreApplication::setApplicationName(QStringLiteral("Zelvane"));

    HeadlessRun run;
    run.machine.scan = [](const std::string& folder) {
        DiskScanner scanner(folder, std::make_shared<ScanProgress>());
        return scanner.scan();
    };
    run.machine.volumeAt = [](const std::string& folder) -> std::optional<VolumeInfo> {
        for (VolumeInfo& volume : VolumeInfo::mounted()) {
            if (volume.url == folder) return std::move(volume);
        }
        return std::nullopt;
    };
    run.machine.now = secondsNow;
    run.store = &HistoryStore::shared();
    run.runsInstalled = InstalledCopy::runsInstalled();
    run.notify = [](const std::vector<DiskAlert>& alerts) {
        std::vector<DesktopNotifications::Note> notes;
        for (const DiskAlert& alert : alerts) {
            notes.push_back({ScreenText::quoting(alert.title), ScreenText::quoting(alert.body)});
        }
        DesktopNotifications::post(notes, std::chrono::seconds(20));
    };
    std::exit(headless(path, run));
}

} // namespace zelvane::AutoScan
