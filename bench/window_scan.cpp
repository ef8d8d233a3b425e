// The whole window scanning one folder, then rescanning it: per scan, the wall and processor
// seconds until the report shows the finished tree, the longest the window went without
// answering (the widest gap between the ticks of a 10 ms timer on its thread) while the scan
// ran and over the whole of it with the finished report's first frames, each beside the most
// processor time the window thread spent between two ticks (the gap on a machine with a
// processor free for the window, which a busy one hides), the resident size once
// the scan has settled (with what of it the heap's live blocks and the nodes' own pieces hold),
// and whether the tree it replaced is gone.
// With no folder given it scans a folder of 200,000 subfolders that it makes once.
// With "admin" after them, every scan after the first (a plain one, which makes the source) is
// an administrator scan: its child (the built program beside the bench's folder, run through a
// plain shell) hands the tree back as an archive, and the gap while it scans takes in the
// window's side of reading and adopting it.
// Usage: window_scan [FOLDER] [SCANS] [admin]   (offscreen unless QT_QPA_PLATFORM says otherwise)
#include "Zelvane/Platform/Admin.h"
#include "Zelvane/Shell/ZelvaneApp.h"
#include "Zelvane/State/AppState.h"
#include "ZelvaneCore/DiskModel/NodeMemory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace zelvane;

namespace {

// 200,000 subfolders, each holding one file of 1 to 12 KB, so the folders' sizes differ.
QString wideFolder() {
    const QString path = "/var/tmp/zelvane-wide-folder";
    if (QFile::exists(path + "/.complete")) return path;
    std::fprintf(stderr, "making %s (once)...\n", qPrintable(path));
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    const std::string base = path.toStdString();
    const std::string chunk(12 * 1024, 'w');
    for (int i = 0; i < 200'000; ++i) {
        const std::string folder = base + "/d" + std::to_string(i);
        if (::mkdir(folder.c_str(), 0755) != 0) return {};
        const int fd = ::open((folder + "/f").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return {};
        const std::size_t size = 1000 * (1 + (static_cast<std::size_t>(i) * 2654435761u) % 12);
        const bool written = ::write(fd, chunk.data(), size) == static_cast<ssize_t>(size);
        ::close(fd);
        if (!written) return {};
    }
    QFile marker(path + "/.complete");
    if (!marker.open(QIODevice::WriteOnly)) return {};
    return path;
}

double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double monotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double residentMB() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

// What the program's own allocations hold, apart from what the C library keeps of freed memory.
double heapInUseMB() {
#if defined(__GLIBC__)
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1e6;
#else
    return 0;
#endif
}

// Runs the event loop for a while, as the window would between the user's clicks.
void settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's settings, history and caches go to a folder of their own, not the user's.
    QTemporaryDir world;
    for (const char* name : {"home", "config", "data", "cache"}) QDir(world.path()).mkpath(name);
    qputenv("HOME", QFile::encodeName(world.path() + "/home"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(world.path() + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(world.path() + "/data"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(world.path() + "/cache"));
    qputenv("ZELVANE_HISTORY_DIR", QFile::encodeName(world.path() + "/history"));
    qputenv("ZELVANE_SILENT", "1");

    QApplication application(argc, argv);
    ZelvaneApp::prepare();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : wideFolder();
    const int scans = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const bool asAdministrator = argc > 3 && std::string(argv[3]) == "admin";
    if (asAdministrator) {
        Admin::setExecutableOverride(QCoreApplication::applicationDirPath() + "/../zelvane");
        Admin::setElevation({"/bin/sh", [](const QString& command, const QString&) { return QStringList{"-c", command}; }, 126});
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "cannot make the folder to scan\n");
        return 1;
    }

    ZelvaneApp shell;
    shell.launch({});
    AppState& state = AppState::shared();
    settle(500);

    QElapsedTimer sinceTick;
    qint64 widestGap = 0;
    // The window thread's own processor time in the widest gap: near the gap, the window was at
    // work; far below it, the thread waited for a processor on a busy machine.
    double tickThreadMs = threadMilliseconds();
    double widestGapWork = 0;
    // When the widest gap ended, on the clock a profiler can be told to use (perf -k monotonic),
    // so its samples inside the gap can be picked out.
    double widestGapEnd = 0;
    // The most processor time the window thread spent between two ticks: what the widest gap
    // would be on a machine with a processor free for it.
    double busiest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        const double threadMs = threadMilliseconds();
        if (gap > widestGap) {
            widestGap = gap;
            widestGapWork = threadMs - tickThreadMs;
            widestGapEnd = monotonicSeconds();
        }
        busiest = std::max(busiest, threadMs - tickThreadMs);
        tickThreadMs = threadMs;
    });

    std::printf("%-5s %8s %8s %12s %10s %11s %10s %11s %12s %8s %8s %s\n", "scan", "wall s", "cpu s", "scan gap ms", "(its cpu)",
                "busiest ms", "gap ms", "busiest ms", "resident MB", "heap MB", "nodes MB", "earlier tree");
    FileNode::Weak earlier;
    for (int n = 1; n <= scans; ++n) {
        QElapsedTimer wall;
        wall.start();
        const double cpu = processorSeconds();
        widestGap = 0;
        widestGapWork = 0;
        busiest = 0;
        tickThreadMs = threadMilliseconds();
        sinceTick.start();
        ticker.start();
        // Started from the event loop, as a click starts it: what the window lets go of then with
        // deleteLater() is deleted as it is in the running program, and not kept to the end.
        bool started = false;
        QTimer::singleShot(0, &state, [&state, &folder, &started, n, asAdministrator] {
            if (n == 1) {
                state.scanFolder(folder);
            } else {
                state.scan(state.active(), asAdministrator);
            }
            started = true;
        });
        while (!started) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        ScanSession* session = state.active();
        if (!session) {
            std::fprintf(stderr, "the scan did not start\n");
            return 1;
        }
        // Waiting for events as the running program does, rather than asking for them in a loop that
        // would keep the window thread busy and take a processor from the scan.
        while (session->isScanning()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // While it ran: up to the last tick before the event that ended it, which takes in its
        // last folders and builds the report, and counts in the whole gap below.
        const qint64 scanGap = widestGap;
        const double scanGapWork = widestGapWork;
        const double scanBusiest = busiest;
        std::fprintf(stderr, "scan %d: widest gap while scanning %lld ms, ended at %.6f (monotonic)\n", n,
                     static_cast<long long>(scanGap), widestGapEnd);
        // The finished report's first frames belong to the scan too.
        settle(300);
        ticker.stop();
        const double seconds = double(wall.nsecsElapsed()) / 1e9 - 0.3;
        const double processor = processorSeconds() - cpu;
        settle(1000);
        const char* verdict = n == 1 ? "-" : earlier.expired() ? "released" : "STILL HELD";
        std::printf("%-5d %8.2f %8.2f %12lld %10.0f %11.0f %10lld %11.0f %12.1f %8.1f %8.1f %s\n", n, seconds, processor,
                    static_cast<long long>(scanGap), scanGapWork, scanBusiest, static_cast<long long>(widestGap), busiest, residentMB(),
                    heapInUseMB(), double(NodeMemory::piecesHeld() * NodeMemory::pieceSize) / 1e6, verdict);
        std::fflush(stdout);
        earlier = session->root();
    }
    return 0;
}
