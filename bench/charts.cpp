// One frame of the sunburst and treemap canvas over the layout of a 1,000,000-node tree:
// the animator's step and the painting into a 1180 × 760 image, in each of the chart's four
// looks (flat, treemap, halfway through the morph, fully tilted). A frame must stay well
// inside the 16.7 ms of a display refresh; the goal is 8 ms.
#include "Zelvane/UI/Theme.h"
#include "Zelvane/Visualization/CanvasDrawing.h"
#include "Zelvane/Visualization/VizAnimator.h"
#include "ZelvaneCore/Layout/SunburstLayout.h"
#include "ZelvaneCore/Layout/TreemapLayout.h"

#include "GeneratedTrees.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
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
    for (auto _ : state) {
        const auto shapes = animator.frame(input, now += 1.0 / 60, centroid);
        image.fill(Theme::background());
        QPainter painter(&image);
        CanvasDrawing::draw(painter, {QSizeF(canvasSize), geometry, c.segments, shapes, morph, animator.tilt(),
                                      animator.ghosts(), now});
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(std::string(c.label) + ", " + modeNames[static_cast<std::size_t>(mode)]);
    state.counters["segments"] = static_cast<double>(c.segments.size());
}

} // namespace

BENCHMARK(Frame)->ArgsProduct({{0, 1}, {flat, treemap, midMorph, fullTilt}})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
