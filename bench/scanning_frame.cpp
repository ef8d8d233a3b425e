// One frame of the live scanning view with 1,000 finished top-level folders at the window's
// default size: the layout of the ring, the easing step and the painting of the ring area
// (globe, track, arcs, particles, halo, core, counter and recent folders). The view repaints
// on every display frame; the goal is under 4 ms a frame.
#include "Zelvane/Start/ScanningView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <string>

using namespace zelvane;

namespace {

ScanningView::Source thousandFolders(bool adminScan) {
    ScanningView::Source source;
    source.name = "Macintosh HD";
    source.kind = ScanSession::Kind::volume;
    VolumeInfo volume;
    volume.total = 2'000'000'000'000;
    volume.free = 500'000'000'000;
    source.volume = volume;
    source.isAdminScan = adminScan;
    std::int64_t bytes = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t size = 1'000'000'000 / (i + 1);
        source.snapshot.completed.push_back({"folder " + std::to_string(i), size});
        bytes += size;
    }
    source.snapshot.topLevelFolders = 1200;
    source.snapshot.looseBytes = 4'000'000;
    source.snapshot.bytes = bytes + 9'000'000'000;
    source.snapshot.files = 1'234'567;
    source.snapshot.currentPath = "/Users/someone/Library/Caches/com.example.app/data";
    return source;
}

void scanningFrame(benchmark::State& state) {
    // The ring area of the window at its default size: 1180 × 760 less the rail and the rows.
    const QSize area(1180 - 78, 760 - 120);
    ScanningView view;
    view.playTick = [](int) {};
    view.setSource(thousandFolders(state.range(0) != 0));
    const int ratio = int(state.range(1));
    QImage canvas(area * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    double t = 1000;
    view.advance(t);
    for (auto _ : state) {
        t += 1.0 / 60;
        view.advance(t);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        view.drawRing(painter, QSizeF(area));
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

} // namespace

BENCHMARK(scanningFrame)->ArgNames({"admin", "pixelRatio"})->ArgsProduct({{0, 1}, {1, 2}})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
