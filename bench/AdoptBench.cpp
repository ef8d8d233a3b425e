// Adopting 200,000 finished folders into a live root, as a scan of one very wide folder
// delivers them: one at a time (a sorted insertion each), or in the deliveries of the poll
// (one sort and one merge each). Wall and processor time per whole adoption.
#include "ZelvaneCore/DiskModel/FileNode.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

using namespace zelvane;

namespace {

constexpr int arrivals = 200'000;

// Folders of 4 KB to 48 KB, in the order they finish, as their one file's blocks make them.
std::vector<FileNode::Ptr> finishedFolders() {
    std::mt19937_64 rng(200'000);
    std::vector<FileNode::Ptr> folders;
    folders.reserve(arrivals);
    for (int i = 0; i < arrivals; ++i) {
        auto folder = FileNode::make("d" + std::to_string(i), FileNode::Kind::folder, 4096 * (1 + rng() % 12), 1);
        folders.push_back(std::move(folder));
    }
    return folders;
}

FileNode::Ptr liveRoot() {
    auto root = FileNode::make("wide", FileNode::Kind::folder, 0, 0);
    root->setBasePath("/var/tmp/wide");
    return root;
}

void adoptOneByOne(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto folders = finishedFolders();
        auto root = liveRoot();
        state.ResumeTiming();
        for (const auto& folder : folders) root->adopt(folder);
        benchmark::DoNotOptimize(root->size);
        state.PauseTiming();
        root.reset();
        folders.clear();
        state.ResumeTiming();
    }
}

// `state.range(0)` deliveries of equal length: 37 is a 3.7-second scan polled every 0.1 s.
void adoptInDeliveries(benchmark::State& state) {
    const auto deliveries = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto folders = finishedFolders();
        auto root = liveRoot();
        state.ResumeTiming();
        const std::size_t step = (folders.size() + deliveries - 1) / deliveries;
        for (std::size_t from = 0; from < folders.size(); from += step) {
            const std::size_t count = std::min(step, folders.size() - from);
            root->adopt(std::span<const FileNode::Ptr>(folders.data() + from, count));
        }
        benchmark::DoNotOptimize(root->size);
        state.PauseTiming();
        root.reset();
        folders.clear();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(adoptOneByOne)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(adoptInDeliveries)->Arg(1)->Arg(37)->Arg(400)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_MAIN();
