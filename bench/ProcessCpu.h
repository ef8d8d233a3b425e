// The whole process's processor time, every thread's (pool threads included), user and
// kernel apart, for benchmarks to report beside wall time.
#pragma once

#include <sys/resource.h>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace bench {

struct ProcessCpu {
    double user = 0;
    double system = 0;
    double faults = 0;

    static ProcessCpu now() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return {seconds(usage.ru_utime), seconds(usage.ru_stime), double(usage.ru_minflt + usage.ru_majflt)};
    }
};

// Counts the process's processor time over a benchmark's loop: construct before it, call
// `report` after; the counters are milliseconds, and page faults, an iteration.
class CpuCounter {
public:
    CpuCounter() : start_(ProcessCpu::now()) {}
    void report(benchmark::State& state) const {
        const ProcessCpu end = ProcessCpu::now();
        const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["cpu_ms"] = (end.user - start_.user + end.system - start_.system) * 1000 / iterations;
        state.counters["sys_ms"] = (end.system - start_.system) * 1000 / iterations;
        state.counters["faults"] = (end.faults - start_.faults) / iterations;
    }

private:
    ProcessCpu start_;
};

} // namespace bench
