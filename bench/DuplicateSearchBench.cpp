// What the duplicate search model costs on top of the finder: one generated home-like tree
// (bench/DuplicateCorpus.h, 20,000 originals), scanned once, then searched by the finder alone
// and through DuplicateSearch with the event loop running, which adds copying the folder,
// forwarding progress to the main thread and reading each copy's date and private size.
// Arguments are the minimum size: 1 byte (every file) and the app's default of 1,000,000.
// The goal: the model adds at most 5 % to the finder's time. Each reports the process's
// processor time (every thread's) beside the wall time, and its page faults: on a virtual
// machine a fault costs microseconds, so memory a search touches afresh shows in its time.
#include "DuplicateCorpus.h"
#include "ProcessCpu.h"
#include "Zelvane/Models/DuplicateSearch.h"
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/DiskModel/ScanProgress.h"
#include "ZelvaneCore/Duplicates/DuplicateFinder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <memory>

using namespace zelvane;

namespace {

FileNode::Ptr& tree() {
    static QTemporaryDir folder;
    static FileNode::Ptr root = [] {
        const std::string base = folder.path().toStdString() + "/home";
        bench::DuplicateCorpus(base, 20'000).write();
        DiskScanner scanner(base, std::make_shared<ScanProgress>());
        return scanner.scan();
    }();
    return root;
}

void finderAlone(benchmark::State& run) {
    const auto root = tree();
    std::size_t sets = 0;
    const bench::CpuCounter cpu;
    for (auto _ : run) {
        DuplicateFinder finder(run.range(0));
        sets = finder.find(*root, [](double) {}).size();
    }
    cpu.report(run);
    run.counters["sets"] = double(sets);
}

void throughTheModel(benchmark::State& run) {
    const auto root = tree();
    DuplicateSearch search;
    search.setMinimumSize(run.range(0));
    std::size_t sets = 0;
    const bench::CpuCounter cpu;
    for (auto _ : run) {
        QEventLoop loop;
        const auto connection = QObject::connect(&search, &DuplicateSearch::changed, &loop, [&] {
            if (search.phase().step == DuplicateSearch::Phase::Step::done) loop.quit();
        });
        search.start(root, "home");
        loop.exec();
        QObject::disconnect(connection);
        sets = search.groups().size();
    }
    cpu.report(run);
    run.counters["sets"] = double(sets);
}

} // namespace

BENCHMARK(finderAlone)->Arg(1)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(throughTheModel)->Arg(1)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
