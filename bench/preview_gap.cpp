// How long the window goes without answering while the preview reads a large picture. A
// picture of about 100 MB (an uncompressed bitmap of noise) is shown in the preview panel; a
// timer that wants to run every 5 ms records the longest gap between its runs from the show
// until the picture is on the panel. The window must keep every gap under 100 ms.
// Run: bench/preview_gap [megabytes]   (QT_QPA_PLATFORM=offscreen is fine)
#include "Zelvane/Services/PreviewPanel.h"
#include "Zelvane/Services/QuickLook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>

using namespace zelvane;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 100;
    QTemporaryDir dir;
    const int side = int(std::sqrt(megabytes * 1e6 / 3));
    QImage picture(side, side, QImage::Format_RGB888);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
        for (int x = 0; x < side * 3 / 4; ++x) line[x] = random->generate();
    }
    const QString path = dir.filePath("large.bmp");
    if (!picture.save(path, "BMP")) return 1;
    picture = QImage();
    const double fileMB = double(QFileInfo(path).size()) / 1e6;

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    qint64 loadedAt = -1;
    QObject::connect(&QuickLook::shared(), &QuickLook::loaded, [&] {
        loadedAt = clock.elapsed();
        QTimer::singleShot(50, &app, &QApplication::quit);
    });
    QTimer::singleShot(0, [&] {
        clock.start();
        tick.start(5);
        QuickLook::shared().show(QUrl::fromLocalFile(path));
        // The show itself runs on the window's thread too: its own time counts as a gap.
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    app.exec();
    const bool image = QuickLook::shared().panel() && QuickLook::shared().panel()->currentPage() == QuickLook::shared().panel()->imagePage();
    std::printf("picture: %.1f MB (%d x %d), read and shown after %lld ms, as a picture: %s\n", fileMB, side, side,
                static_cast<long long>(loadedAt), image ? "yes" : "no");
    std::printf("longest gap of the window's thread: %lld ms (goal: under 100 ms)\n", static_cast<long long>(longest));
    return longest < 100 && image ? 0 : 1;
}
