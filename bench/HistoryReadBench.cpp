// Reads history files as the window and "--auto-scan" do: a real snapshot of a few thousand
// entries, one as long as a snapshot may be, and hostile text of nested brackets. Reports the
// time per file and the process's peak memory.
#include "ZelvaneCore/History/ScanSnapshot.h"

#include <benchmark/benchmark.h>

#include <string>
#include <sys/resource.h>

namespace {

std::string snapshotOf(std::size_t entries) {
    zelvane::ScanSnapshot snapshot;
    snapshot.date = 1'700'000'000;
    snapshot.sourcePath = "/";
    snapshot.scannedBytes = 500'000'000'000;
    for (std::size_t i = 0; i < entries; ++i) {
        snapshot.entries["/home/al/Pictures/2026/shoot-" + std::to_string(i / 100) + "/" + std::to_string(i) + ".cr3"] = 25'000'000;
    }
    return snapshot.json();
}

void reportPeak(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void read(benchmark::State& state, const std::string& text, bool isSnapshot) {
    for (auto _ : state) {
        const auto snapshot = zelvane::ScanSnapshot::fromJson(text);
        if (snapshot.has_value() != isSnapshot) state.SkipWithError("read the wrong way");
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    reportPeak(state);
}

void realSnapshot(benchmark::State& state) { read(state, snapshotOf(2'000), true); }
void longestSnapshot(benchmark::State& state) {
    std::size_t entries = zelvane::ScanSnapshot::largestJson / 50;
    std::string text = snapshotOf(entries);
    while (text.size() > zelvane::ScanSnapshot::largestJson) text = snapshotOf(entries = entries * 9 / 10);
    read(state, text, true);
}
void nestedBrackets(benchmark::State& state) {
    read(state, std::string(zelvane::ScanSnapshot::largestJson, '['), false);
}
void nestedBracketsTooLong(benchmark::State& state) { read(state, std::string(40'000'000, '['), false); }

} // namespace

BENCHMARK(realSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(longestSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(nestedBrackets)->Unit(benchmark::kMillisecond);
BENCHMARK(nestedBracketsTooLong)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
