// What one "--auto-scan" run does with its own files, without the scan before it: reads the
// alert settings, records a small snapshot of SOURCE against the history in HISTORY_FOLDER,
// judges it against the previous one, and stores the last-run time. Meant to be timed whole,
// from outside, against hostile files (bench/auto_scan_hostile.sh makes some):
//   HOME=… XDG_CONFIG_HOME=… auto_scan_files HISTORY_FOLDER SOURCE
#include "Zelvane/Models/HistoryStore.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/UI/DateText.h"
#include "ZelvaneCore/History/AlertRules.h"

#include <QCoreApplication>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
    using namespace zelvane;
    if (argc != 3) {
        std::fprintf(stderr, "usage: auto_scan_files HISTORY_FOLDER SOURCE\n");
        return 2;
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Ombrell"));
    QCoreApplication::setApplicationName(QStringLiteral("Zelvane"));

    AlertSettings settings;
    settings.lowSpaceEnabled = Settings::value(Settings::alertLowSpace);
    settings.lowSpacePercent = Settings::value(Settings::alertLowSpacePercent);
    settings.growthEnabled = Settings::value(Settings::alertGrowth);
    settings.growthBytes = static_cast<std::int64_t>(Settings::value(Settings::alertGrowthGB) * 1e9);

    const double now = static_cast<double>(std::time(nullptr));
    const ScanSnapshot snapshot{now, argv[2], 100'000, std::nullopt, std::nullopt, {{std::string(argv[2]) + "/folder", 100'000}}};
    const HistoryStore store(argv[1]);
    const auto recorded = store.record(snapshot, argv[2]);
    const auto alerts = AlertRules::evaluate(recorded.previous, snapshot, "source", settings,
                                             [](double seconds) { return DateText::mediumDate(seconds).toStdString(); });
    Settings::setValue(Settings::autoScanLastRun, now);
    std::printf("recorded: %s, previous: %s, %zu alert(s)\n", recorded.error == 0 ? "yes" : "no",
                recorded.previous ? "yes" : "none", alerts.size());
    return recorded.error == 0 ? 0 : 1;
}
