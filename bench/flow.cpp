// One frame of the flow chart of a 1,000,000-node tree's root at 1180 × 760: the layout for
// the view's height and the painting, halfway through the reveal with an age in focus (every
// ribbon then also paints its trace). The folder's data is built once per layout revision,
// not per frame. A frame must stay well inside a display refresh; the goal is 8 ms.
#include "Zelvane/UI/Theme.h"
#include "Zelvane/Visualization/FlowDrawing.h"
#include "ZelvaneCore/Layout/FlowData.h"
#include "ZelvaneCore/Layout/FlowLayout.h"

#include "GeneratedTrees.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <ctime>
#include <optional>

using namespace zelvane;
using namespace zelvane::bench;

namespace {

void Frame(benchmark::State& state) {
    static const FileNode::Ptr root = randomTree(1'000'000);
    const FlowData data = FlowData::build(*root, 9);
    const QSizeF size(1180, 760);
    const auto frame = FlowDrawing::Frame::make(size);
    // Kept from frame to frame, as the view keeps them.
    FlowDrawing::Texts texts;
    FlowRibbons ribbons;
    FlowDrawing::Look look{0, FlowLayout::Identity::age(AgeBucket::year), nullptr, &texts, &ribbons};
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    std::size_t links = 0;
    int n = 0;
    for (auto _ : state) {
        // The reveal's edge moves on every frame, between a third and two thirds of the way.
        look.progress = FlowDrawing::reveal(0.3 + (n++ % 12) / 60.0);
        const FlowLayout layout = FlowLayout::build(data, FlowDrawing::Frame::layoutHeight(size), 9);
        image.fill(Theme::background());
        QPainter painter(&image);
        FlowDrawing::draw(painter, data, layout, frame, look);
        painter.end();
        links = layout.links.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("root of a tree of 1,000,000, mid-reveal, an age in focus");
    state.counters["ribbons"] = static_cast<double>(links);
}

// A frame after the reveal in which the focus moves from one bar to another, as the pointer
// moving down the ages gives: every ribbon's opacity changes.
void FocusMoves(benchmark::State& state) {
    static const FileNode::Ptr root = randomTree(1'000'000);
    const FlowData data = FlowData::build(*root, 9);
    const QSizeF size(1180, 760);
    const auto frame = FlowDrawing::Frame::make(size);
    FlowDrawing::Texts texts;
    FlowRibbons ribbons;
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    std::size_t links = 0;
    int n = 0;
    for (auto _ : state) {
        const auto age = (n++ % 2) ? AgeBucket::year : AgeBucket::older;
        const FlowDrawing::Look look{1, FlowLayout::Identity::age(age), nullptr, &texts, &ribbons};
        const FlowLayout layout = FlowLayout::build(data, FlowDrawing::Frame::layoutHeight(size), 9);
        image.fill(Theme::background());
        QPainter painter(&image);
        FlowDrawing::draw(painter, data, layout, frame, look);
        painter.end();
        links = layout.links.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("root of a tree of 1,000,000, the focus moving between two ages");
    state.counters["ribbons"] = static_cast<double>(links);
}

// A frame in which the focus comes to a bar for the first time: the ribbons are kept from the
// frame before, with nothing in focus, but the new focus's traces are not yet.
void FocusArrives(benchmark::State& state) {
    static const FileNode::Ptr root = randomTree(1'000'000);
    const FlowData data = FlowData::build(*root, 9);
    const QSizeF size(1180, 760);
    const auto frame = FlowDrawing::Frame::make(size);
    FlowDrawing::Texts texts;
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    const FlowLayout layout = FlowLayout::build(data, FlowDrawing::Frame::layoutHeight(size), 9);
    std::size_t links = 0;
    int n = 0;
    std::optional<FlowRibbons> kept; // made and let go outside the timed part
    for (auto _ : state) {
        state.PauseTiming();
        FlowRibbons& ribbons = kept.emplace();
        {
            image.fill(Theme::background());
            QPainter painter(&image);
            FlowDrawing::draw(painter, data, layout, frame, {1, std::nullopt, nullptr, &texts, &ribbons});
        }
        const auto age = (n++ % 2) ? AgeBucket::year : AgeBucket::older;
        state.ResumeTiming();
        const FlowDrawing::Look look{1, FlowLayout::Identity::age(age), nullptr, &texts, &ribbons};
        const FlowLayout laidOut = FlowLayout::build(data, FlowDrawing::Frame::layoutHeight(size), 9);
        image.fill(Theme::background());
        QPainter painter(&image);
        FlowDrawing::draw(painter, data, laidOut, frame, look);
        painter.end();
        links = laidOut.links.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("root of a tree of 1,000,000, an age in focus for the first time");
    state.counters["ribbons"] = static_cast<double>(links);
}

// The first frame of a reveal after a new layout: no ribbon of it was seen before. As in the
// view, a new layout starts with nothing in focus (a focus arriving later is FocusArrives' case),
// and the ribbons are kept from the folder shown before, so their picture and buffers are of the
// view's size already.
void NewLayout(benchmark::State& state) {
    static const FileNode::Ptr root = randomTree(1'000'000);
    const FlowData data = FlowData::build(*root, 9);
    const auto before = std::find_if(root->children.begin(), root->children.end(),
                                     [](const FileNode::Ptr& child) { return !child->children.empty(); });
    const FlowData previous = FlowData::build(before != root->children.end() ? **before : *root, 9);
    const QSizeF size(1180, 760);
    const auto frame = FlowDrawing::Frame::make(size);
    FlowDrawing::Texts texts;
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    std::size_t links = 0;
    std::optional<FlowRibbons> kept;
    for (auto _ : state) {
        state.PauseTiming();
        FlowRibbons& ribbons = kept.emplace();
        {
            image.fill(Theme::background());
            QPainter painter(&image);
            const FlowLayout shown = FlowLayout::build(previous, FlowDrawing::Frame::layoutHeight(size), 9);
            FlowDrawing::draw(painter, previous, shown, frame, {1, std::nullopt, nullptr, &texts, &ribbons});
        }
        state.ResumeTiming();
        const FlowDrawing::Look look{FlowDrawing::reveal(0.02), std::nullopt, nullptr, &texts, &ribbons};
        const FlowLayout layout = FlowLayout::build(data, FlowDrawing::Frame::layoutHeight(size), 9);
        image.fill(Theme::background());
        QPainter painter(&image);
        FlowDrawing::draw(painter, data, layout, frame, look);
        painter.end();
        links = layout.links.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("root of a tree of 1,000,000, the first frame of a new layout");
    state.counters["ribbons"] = static_cast<double>(links);
}

// Every frame of a new folder's reveal at 60 frames a second, the first included: the worst
// frame's and the mean frame's processor time (whole process), as counters. The reveal works
// out its ribbons slab by slab as its edge passes and joins them when done, so the frames that
// count are spread over the reveal, not only its first.
void WholeReveal(benchmark::State& state) {
    static const FileNode::Ptr root = randomTree(1'000'000);
    const FlowData data = FlowData::build(*root, 9);
    const auto before = std::find_if(root->children.begin(), root->children.end(),
                                     [](const FileNode::Ptr& child) { return !child->children.empty(); });
    const FlowData previous = FlowData::build(before != root->children.end() ? **before : *root, 9);
    const QSizeF size(1180, 760);
    const auto frame = FlowDrawing::Frame::make(size);
    FlowDrawing::Texts texts;
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    std::optional<FlowRibbons> kept;
    const auto processSeconds = [] {
        timespec now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    };
    double worst = 0, total = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FlowRibbons& ribbons = kept.emplace();
        {
            image.fill(Theme::background());
            QPainter painter(&image);
            const FlowLayout shown = FlowLayout::build(previous, FlowDrawing::Frame::layoutHeight(size), 9);
            FlowDrawing::draw(painter, previous, shown, frame, {1, std::nullopt, nullptr, &texts, &ribbons});
        }
        state.ResumeTiming();
        const FlowLayout layout = FlowLayout::build(data, FlowDrawing::Frame::layoutHeight(size), 9);
        for (int step = 0; step * (1.0 / 60) <= FlowDrawing::revealLength + 1.0 / 60; ++step) {
            const double start = processSeconds();
            const FlowDrawing::Look look{FlowDrawing::reveal(step * (1.0 / 60)), std::nullopt, nullptr, &texts,
                                         &ribbons};
            image.fill(Theme::background());
            QPainter painter(&image);
            FlowDrawing::draw(painter, data, layout, frame, look);
            painter.end();
            benchmark::DoNotOptimize(image.constBits());
            const double spent = processSeconds() - start;
            worst = std::max(worst, spent);
            total += spent;
            ++frames;
        }
    }
    state.SetLabel("root of a tree of 1,000,000, every frame of a new layout's reveal");
    state.counters["worst_ms"] = worst * 1000;
    state.counters["mean_ms"] = frames ? total / static_cast<double>(frames) * 1000 : 0;
}

} // namespace

// "CPU" is the whole process's, the toolkit's pool threads included; "Time" is the wall clock's.
BENCHMARK(Frame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FocusMoves)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FocusArrives)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WholeReveal)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(NewLayout)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
