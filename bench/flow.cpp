// One frame of the flow chart of a 1,000,000-node tree's root at 1180 × 760: the layout for
// the view's height and the painting, halfway through the reveal with an age in focus (every
// ribbon then also paints its trace). The folder's data is built once per layout revision,
// not per frame. A frame must stay well inside a display refresh; the goal is 8 ms.
// FolderShown is the whole view's frames from showing that folder, its data's walk included.
#include "Zelvane/Platform/Admin.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/State/ScanSession.h"
#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/Visualization/FlowDrawing.h"
#include "Zelvane/Visualization/FlowView.h"
#include "ZelvaneCore/Layout/FlowData.h"
#include "ZelvaneCore/Layout/FlowLayout.h"

#include "Fixtures/AppFixtures.h"
#include "Fixtures/QtTestEnvironment.h"
#include "GeneratedTrees.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>

using namespace zelvane;
using namespace zelvane::bench;

namespace {

double processSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

const FileNode& root() {
    static const FileNode::Ptr tree = randomTree(1'000'000);
    return *tree;
}

// The folder shown before the root when a case opens a new one: its first with folders inside.
FlowData previousFolder() {
    const auto& children = root().children;
    const auto before = std::find_if(children.begin(), children.end(),
                                     [](const FileNode::Ptr& child) { return !child->children.empty(); });
    return FlowData::build(before != children.end() ? **before : root(), 9);
}

// The view's picture at 1180 x 760 and what it keeps from frame to frame besides the ribbons.
struct Canvas {
    QSizeF size{1180, 760};
    FlowDrawing::Frame frame = FlowDrawing::Frame::make(size);
    FlowDrawing::Texts texts;
    QImage image{size.toSize(), QImage::Format_ARGB32_Premultiplied};

    FlowLayout layOut(const FlowData& data) const {
        return FlowLayout::build(data, FlowDrawing::Frame::layoutHeight(size), 9);
    }
    // One frame, laid out anew as the view lays out every frame; gives the ribbons laid out.
    std::size_t draw(const FlowData& data, const FlowDrawing::Look& look) { return draw(data, layOut(data), look); }
    std::size_t draw(const FlowData& data, const FlowLayout& layout, const FlowDrawing::Look& look) {
        image.fill(Theme::background());
        QPainter painter(&image);
        FlowDrawing::draw(painter, data, layout, frame, look);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        return layout.links.size();
    }
    // Ribbons that have just shown `shown` whole with nothing in focus, made outside the timed part.
    FlowRibbons& shownBefore(std::optional<FlowRibbons>& kept, const FlowData& shown) {
        FlowRibbons& ribbons = kept.emplace();
        draw(shown, {1, std::nullopt, nullptr, &texts, &ribbons});
        return ribbons;
    }
};

void Frame(benchmark::State& state) {
    const FlowData data = FlowData::build(root(), 9);
    Canvas canvas;
    // Kept from frame to frame, as the view keeps them.
    FlowRibbons ribbons;
    FlowDrawing::Look look{0, FlowLayout::Identity::age(AgeBucket::year), nullptr, &canvas.texts, &ribbons};
    std::size_t links = 0;
    int n = 0;
    for (auto _ : state) {
        // The reveal's edge moves on every frame, between a third and two thirds of the way.
        look.progress = FlowDrawing::reveal(0.3 + (n++ % 12) / 60.0);
        links = canvas.draw(data, look);
    }
    state.SetLabel("root of a tree of 1,000,000, mid-reveal, an age in focus");
    state.counters["ribbons"] = static_cast<double>(links);
}

// A frame after the reveal in which the focus moves from one bar to another, as the pointer
// moving down the ages gives: every ribbon's opacity changes.
void FocusMoves(benchmark::State& state) {
    const FlowData data = FlowData::build(root(), 9);
    Canvas canvas;
    FlowRibbons ribbons;
    std::size_t links = 0;
    int n = 0;
    for (auto _ : state) {
        const auto age = (n++ % 2) ? AgeBucket::year : AgeBucket::older;
        links = canvas.draw(data, {1, FlowLayout::Identity::age(age), nullptr, &canvas.texts, &ribbons});
    }
    state.SetLabel("root of a tree of 1,000,000, the focus moving between two ages");
    state.counters["ribbons"] = static_cast<double>(links);
}

// A frame in which the focus comes to a bar for the first time: the ribbons are kept from the
// frame before, with nothing in focus, but the new focus's traces are not yet.
void FocusArrives(benchmark::State& state) {
    const FlowData data = FlowData::build(root(), 9);
    Canvas canvas;
    std::size_t links = 0;
    int n = 0;
    std::optional<FlowRibbons> kept; // made and let go outside the timed part
    for (auto _ : state) {
        state.PauseTiming();
        FlowRibbons& ribbons = canvas.shownBefore(kept, data);
        const auto age = (n++ % 2) ? AgeBucket::year : AgeBucket::older;
        state.ResumeTiming();
        links = canvas.draw(data, {1, FlowLayout::Identity::age(age), nullptr, &canvas.texts, &ribbons});
    }
    state.SetLabel("root of a tree of 1,000,000, an age in focus for the first time");
    state.counters["ribbons"] = static_cast<double>(links);
}

// Every frame of a new folder's reveal at 60 frames a second, the first included: the worst
// frame's and the mean frame's processor time (whole process), as counters. The reveal works
// out its ribbons slab by slab as its edge passes and joins them when done, so the frames that
// count are spread over the reveal, not only its first.
void WholeReveal(benchmark::State& state) {
    const FlowData data = FlowData::build(root(), 9);
    const FlowData previous = previousFolder();
    Canvas canvas;
    std::optional<FlowRibbons> kept;
    double worst = 0, total = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FlowRibbons& ribbons = canvas.shownBefore(kept, previous);
        state.ResumeTiming();
        const FlowLayout layout = canvas.layOut(data);
        for (int step = 0; step * (1.0 / 60) <= FlowDrawing::revealLength + 1.0 / 60; ++step) {
            const double start = processSeconds();
            canvas.draw(data, layout, {FlowDrawing::reveal(step * (1.0 / 60)), std::nullopt, nullptr, &canvas.texts, &ribbons});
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

// The first frame of a reveal after a new layout: no ribbon of it was seen before. As in the
// view, a new layout starts with nothing in focus (a focus arriving later is FocusArrives' case),
// and the ribbons are kept from the folder shown before, so their picture and buffers are of the
// view's size already.
void NewLayout(benchmark::State& state) {
    const FlowData data = FlowData::build(root(), 9);
    const FlowData previous = previousFolder();
    Canvas canvas;
    std::size_t links = 0;
    std::optional<FlowRibbons> kept;
    for (auto _ : state) {
        state.PauseTiming();
        FlowRibbons& ribbons = canvas.shownBefore(kept, previous);
        state.ResumeTiming();
        links = canvas.draw(data, {FlowDrawing::reveal(0.02), std::nullopt, nullptr, &canvas.texts, &ribbons});
    }
    state.SetLabel("root of a tree of 1,000,000, the first frame of a new layout");
    state.counters["ribbons"] = static_cast<double>(links);
}

// A generated tree of 1,000,000 nodes as the window holds it: the opened source of an
// application state. A tree that is not on disk comes in as an administrator's scan does, read
// from an archive: here the command that would write the archive does nothing, and reading it
// gives the generated tree.
struct OpenedMillion {
    fixtures::QtTestEnvironment environment;
    std::unique_ptr<AppState> state;

    OpenedMillion() {
        const QString folder = environment.home() + "/tree";
        QDir().mkpath(folder);
        state = std::make_unique<AppState>(fixtures::quietMachine(environment.home()));
        state->scanFolder(folder);
        settle();
        ScanSession* source = state->active();
        if (!source) return;
        Admin::setElevation({"/bin/sh", [](const QString&, const QString&) { return QStringList{"-c", "exit 0"}; }, 126});
        source->archiveReader = [](const std::string&) {
            TreeArchive::ReadResult read;
            read.root = randomTree(1'000'000);
            return read;
        };
        state->scan(source, true);
        settle();
    }
    void settle() {
        while (state->active() && state->active()->isScanning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

// Made on first use and dropped before the application object, whose threads the state's
// destructor waits for.
std::unique_ptr<OpenedMillion> opened;

// Every frame of the flow view itself, at 60 frames a second, from the moment it is asked to
// show the root of a 1,000,000-node tree (coming from one of its folders) until the reveal has
// run: the clock's step and the painting, with the folder's data worked out as the view does
// it. Gives the worst and the mean frame's processor time (whole process) and how many frames
// showed no data yet.
void FolderShown(benchmark::State& state) {
    if (!opened) opened = std::make_unique<OpenedMillion>();
    AppState& app = *opened->state;
    const FileNode::Ptr top = app.active() ? app.active()->root() : nullptr;
    if (!top || top->size < 1) {
        state.SkipWithError("the generated tree did not open");
        return;
    }
    const auto inside = std::find_if(top->children.begin(), top->children.end(),
                                     [](const FileNode::Ptr& child) { return child->children.size() > 1; });
    const FileNode::Ptr before = inside != top->children.end() ? *inside : top;
    app.setVisualization(AppState::Visualization::flow);
    FrameClock clock;
    clock.setManualTime(10);
    FlowView view(app, clock);
    view.resize(1180, 760);
    view.show();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    const auto frame = [&] {
        clock.advance(1.0 / 60);
        image.fill(Theme::background());
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    };
    double worst = 0, total = 0;
    std::int64_t frames = 0, waiting = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app.navigate(before);
        for (int i = 0; i < 600 && view.isRevealing(); ++i) frame();
        app.navigate(top); // lays out the sunburst too: the state's work, not the view's frame
        state.ResumeTiming();
        for (int i = 0; i < 600 && view.isRevealing(); ++i) {
            const double start = processSeconds();
            frame();
            const double spent = processSeconds() - start;
            worst = std::max(worst, spent);
            total += spent;
            ++frames;
            if (view.data().total == 0) ++waiting;
        }
    }
    state.SetLabel("the flow view showing the root of a tree of 1,000,000, every frame until its reveal ends");
    state.counters["worst_ms"] = worst * 1000;
    state.counters["mean_ms"] = frames ? total / static_cast<double>(frames) * 1000 : 0;
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["no_data_frames"] = static_cast<double>(waiting) / static_cast<double>(state.iterations());
}

} // namespace

// "CPU" is the whole process's, the toolkit's pool threads included; "Time" is the wall clock's.
BENCHMARK(Frame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FocusMoves)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FocusArrives)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WholeReveal)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(NewLayout)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FolderShown)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ZELVANE_SILENT", "1"); // the scan of the generated tree plays no sound
    // The flow view is a widget: the one case that shows it needs the widgets' application.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    opened.reset();
    return 0;
}
