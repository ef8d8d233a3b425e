// One frame of the sunburst and treemap canvas over the layout of a 1,000,000-node tree:
// the animator's step and the painting into a 1180 × 760 image, in each of the chart's four
// looks (flat, treemap, halfway through the morph, fully tilted). Then one whole frame of the
// canvas itself, its step and its paint, over a scanned folder laid out as five full rings,
// while the pointer moves between two items. A frame must stay well inside the 16.7 ms of a
// display refresh; the goal is 8 ms.
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/Visualization/VisualizationView.h"
#include "Zelvane/Visualization/CanvasDrawing.h"
#include "Zelvane/Visualization/VizAnimator.h"
#include "ZelvaneCore/Layout/SunburstLayout.h"
#include "ZelvaneCore/Layout/TreemapLayout.h"

#include "Fixtures/AppFixtures.h"
#include "Fixtures/QtTestEnvironment.h"
#include "GeneratedTrees.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

using namespace zelvane;
using namespace zelvane::bench;

namespace {

const QSize canvasSize(1180, 760);

struct Chart {
    const char* label;
    std::vector<Segment> segments;
    std::vector<QRectF> rects;
};

Chart chartOf(const char* label, const FileNode::Ptr& root) {
    Chart chart{label, SunburstLayout::build(root), {}};
    const QRectF bounds = QRectF(QPointF(0, 0), QSizeF(canvasSize)).adjusted(14, 14, -14, -14);
    for (const Rect& r : TreemapLayout::rects(chart.segments, Rect{bounds.x(), bounds.y(), bounds.width(), bounds.height()}, 2))
        chart.rects.emplace_back(r.x, r.y, r.width, r.height);
    return chart;
}

const Chart& chart(std::int64_t which) {
    static const std::array<Chart, 2> all{chartOf("tree of 1,000,000", randomTree(1'000'000)),
                                          chartOf("five full rings over 1,000,000", fullRings(998'370))};
    return all[static_cast<std::size_t>(which)];
}

enum Mode { flat, treemap, midMorph, fullTilt };
constexpr std::array<const char*, 4> modeNames{"flat", "treemap", "mid-morph", "full tilt"};

void Frame(benchmark::State& state) {
    const Chart& c = chart(state.range(0));
    const auto mode = static_cast<Mode>(state.range(1));
    const RingGeometry geometry{QSizeF(canvasSize)};
    VizAnimator::Input input;
    input.segments = c.segments;
    input.revision = 1;
    input.geometry = geometry;
    input.rects = c.rects;
    input.bounds = QRectF(QPointF(0, 0), QSizeF(canvasSize)).adjusted(14, 14, -14, -14);
    input.tiltTarget = mode == fullTilt ? 1 : 0;
    const double morph = mode == treemap ? 1 : mode == midMorph ? 0.5 : 0;
    const auto centroid = [](const VizShape& s, const Segment&) { return s.rect.center(); };

    // Past the first show and the easing of the tilt: the chart at rest in its mode.
    VizAnimator animator;
    double now = 0;
    for (int i = 0; i < 120; ++i) animator.frame(input, now += 1.0 / 60, centroid);

    QImage image(canvasSize, QImage::Format_ARGB32_Premultiplied);
    // Kept from frame to frame, as the canvas keeps them.
    CanvasDrawing::Texts texts;
    ChartOutlines outlines;
    for (auto _ : state) {
        const auto shapes = animator.frame(input, now += 1.0 / 60, centroid);
        image.fill(Theme::background());
        QPainter painter(&image);
        CanvasDrawing::draw(painter, {QSizeF(canvasSize), geometry, c.segments, shapes, morph, animator.tilt(),
                                      animator.ghosts(), now, &texts, &outlines});
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(std::string(c.label) + ", " + modeNames[static_cast<std::size_t>(mode)]);
    state.counters["segments"] = static_cast<double>(c.segments.size());
}

// 330 folders, each a chain of folders past the fifth ring with a few files at its end: on
// disk, scanned, so the canvas works on the application state as it does in the window.
struct ScannedRings {
    fixtures::QtTestEnvironment environment;
    std::unique_ptr<AppState> state;
    std::vector<FileNode::Ptr> tops;

    ScannedRings() {
        const QString base = environment.home() + "/rings";
        const QByteArray block(4096, 'x');
        for (int t = 0; t < 330; ++t) {
            QString folder = base + "/top" + QString::number(t);
            for (int level = 1; level < 6; ++level) folder += "/level" + QString::number(level);
            QDir().mkpath(folder);
            for (int i = 0; i < 3; ++i) {
                QFile file(folder + "/file" + QString::number(i));
                if (file.open(QIODevice::WriteOnly)) file.write(block);
            }
        }
        state = std::make_unique<AppState>(fixtures::quietMachine(environment.home()));
        state->scanFolder(base);
        while (state->active() && state->active()->isScanning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (state->current())
            for (const auto& child : state->current()->children) tops.push_back(child);
    }
};

// Made on first use and dropped before the application object, whose threads the state's
// destructor waits for.
std::unique_ptr<ScannedRings> rings;

void CanvasFrame(benchmark::State& state) {
    if (!rings) rings = std::make_unique<ScannedRings>();
    AppState& app = *rings->state;
    const auto mode = static_cast<Mode>(state.range(0));
    app.setVisualization(mode == treemap ? AppState::Visualization::treemap : AppState::Visualization::sunburst);
    app.setIs3D(mode == fullTilt);
    app.setMorphOverride(mode == midMorph ? std::optional<double>(0.5) : std::nullopt);
    FrameClock clock;
    clock.setManualTime(10);
    VisualizationView view(app, clock);
    view.resize(canvasSize);
    view.show();
    for (int i = 0; i < 600 && clock.hasJoined(&view); ++i) clock.advance(1.0 / 60);

    QImage image(canvasSize, QImage::Format_ARGB32_Premultiplied);
    std::size_t next = 0;
    for (auto _ : state) {
        clock.advance(1.0 / 60);
        // The pointer moving from item to item keeps the hover springs, and the canvas, in motion.
        app.setHovered(rings->tops.empty() ? nullptr : rings->tops[next++ % 2]);
        image.fill(Theme::background());
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    app.setMorphOverride(std::nullopt);
    state.SetLabel(std::string("canvas over five full rings, ") + modeNames[static_cast<std::size_t>(mode)]);
    state.counters["segments"] = static_cast<double>(app.segments().size());
}

} // namespace

// "CPU" is the whole process's, the toolkit's pool threads included; "Time" is the wall clock's.
BENCHMARK(CanvasFrame)->DenseRange(flat, fullTilt)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Frame)
    ->ArgsProduct({{0, 1}, {flat, treemap, midMorph, fullTilt}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ZELVANE_SILENT", "1"); // the scan of the canvas's folder plays no sound
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rings.reset();
    return 0;
}
