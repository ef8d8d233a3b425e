// The three chart layouts over generated trees of 10,000, 100,000 and 1,000,000 nodes and
// over one flat folder of 100,000 files. The sunburst and the treemap run on every change of
// the shown folder and must stay far below one display frame whatever the tree's size.
#include "ZelvaneCore/Layout/FlowData.h"
#include "ZelvaneCore/Layout/FlowLayout.h"
#include "ZelvaneCore/Layout/TreemapLayout.h"

#include "GeneratedTrees.h"

#include <benchmark/benchmark.h>

#include <array>

using namespace zelvane;
using namespace zelvane::bench;

namespace {

// One benchmark input. The label and node count only annotate the results, while the layouts read
// just the tree.
struct Fixture {
    const char* label;
    FileNode::Ptr root;
    // Written by hand rather than counted from the tree, so it must change with the generator's
    // argument. It includes the root: 100,000 files in one flat folder make 100,001.
    std::int64_t nodes;
};

// The first call builds all five trees, even if a filter selects a single benchmark. Callers fetch
// the fixture before their timed loop, so that cost stays out of the results. The index must be 0
// to 4, as the lookup has no bounds check.
const Fixture& fixture(std::int64_t which) {
    static const std::array<Fixture, 5> all{
        Fixture{"tree of 10,000", randomTree(10'000), 10'000},
        Fixture{"tree of 100,000", randomTree(100'000), 100'000},
        Fixture{"tree of 1,000,000", randomTree(1'000'000), 1'000'000},
        Fixture{"flat folder of 100,000 files", flatFolder(100'000), 100'001},
        Fixture{"five full rings over 1,000,000", fullRings(998'370), 1'000'021},
    };
    return all[static_cast<std::size_t>(which)];
}

void describe(benchmark::State& state, const Fixture& f, std::size_t segments) {
    state.SetLabel(f.label);
    state.counters["nodes"] = static_cast<double>(f.nodes);
    state.counters["segments"] = static_cast<double>(segments);
}

void Sunburst(benchmark::State& state) {
    const auto& f = fixture(state.range(0));
    std::size_t segments = 0;
    for (auto _ : state) {
        // The result dies at the end of each pass, so freeing it is timed along with building it.
        auto laidOut = SunburstLayout::build(f.root);
        segments = laidOut.size();
        benchmark::DoNotOptimize(laidOut.data());
    }
    describe(state, f, segments);
}

void Treemap(benchmark::State& state) {
    const auto& f = fixture(state.range(0));
    // Built once outside the loop, so only the step from segments to rectangles is timed.
    const auto segments = SunburstLayout::build(f.root);
    for (auto _ : state) {
        auto rects = TreemapLayout::rects(segments, Rect{0, 0, 1180, 760}, 2);
        benchmark::DoNotOptimize(rects.data());
    }
    describe(state, f, segments.size());
}

void FlowDataBuild(benchmark::State& state) {
    const auto& f = fixture(state.range(0));
    for (auto _ : state) {
        auto data = FlowData::build(*f.root, 9);
        benchmark::DoNotOptimize(data.total);
    }
    // Zero here means that no segments were counted, not that the result was empty.
    describe(state, f, 0);
}

void FlowLayoutBuild(benchmark::State& state) {
    const auto& f = fixture(state.range(0));
    // Prepared untimed, since FlowDataBuild measures this step by itself.
    const FlowData data = FlowData::build(*f.root, 9);
    for (auto _ : state) {
        auto layout = FlowLayout::build(data, 676, 9);
        benchmark::DoNotOptimize(layout.links.data());
    }
    describe(state, f, 0);
}

} // namespace

// DenseRange includes both ends, giving one run per fixture; a sixth fixture needs 5 as the upper
// bound in all four registrations.
BENCHMARK(Sunburst)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(Treemap)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(FlowDataBuild)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(FlowLayoutBuild)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
