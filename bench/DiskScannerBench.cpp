// Scans one tree (ZELVANE_BENCH_TREE, else /usr) with the scanner alone, and reports the
// entries per second and the exact total, which the scan script checks against du.
#include "ZelvaneCore/DiskModel/DiskScanner.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void scanTree(benchmark::State& state) {
    const char* tree = std::getenv("ZELVANE_BENCH_TREE");
    const std::string path = tree && *tree ? tree : "/usr";
    zelvane::ScanProgress::Snapshot snapshot;
    std::int64_t total = 0;
    for (auto _ : state) {
        auto progress = std::make_shared<zelvane::ScanProgress>();
        auto root = zelvane::DiskScanner(path, progress).scan();
        if (!root) {
            state.SkipWithError("cannot scan the tree");
            return;
        }
        total = root->size;
        snapshot = progress->current();
        state.PauseTiming();
        root.reset(); // freeing the tree is not part of the walk
        state.ResumeTiming();
    }
    const double entries = static_cast<double>(snapshot.files + snapshot.folders);
    state.counters["entries"] = entries;
    state.counters["entries_per_second"] = benchmark::Counter(entries, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["total_bytes"] = static_cast<double>(total);
}

} // namespace

BENCHMARK(scanTree)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_MAIN();
