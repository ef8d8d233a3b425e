// Writing and reading the scan archive, and exporting CSV, for a tree of about a million nodes
// (1,000 folders of 1,000 files): the administrator scan of a full disk passes a tree of that
// order through the archive, and the user waits for both sides.
#include "ZelvaneCore/Archive/CSVExport.h"
#include "ZelvaneCore/Archive/TreeArchive.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace zelvane;

namespace {

// Nodes are linked by hand, so each file's size and count must be added to its folder here, and
// each folder's to the root. A folder comes to 4096 × (1 + … + 1000) = 2,050,048,000 bytes in
// 1,000 files.
FileNode::Ptr millionNodes() {
    auto root = FileNode::make("data", FileNode::Kind::folder, 0, 0);
    root->setBasePath("/Volumes/Data");
    for (int f = 0; f < 1000; ++f) {
        auto folder = FileNode::make("folder-" + std::to_string(f), FileNode::Kind::folder, 0, 0);
        // Counting down puts the children in order of falling size, from 4,096,000 bytes to 4,096.
        for (int i = 1000; i > 0; --i) {
            auto file = FileNode::make("file-" + std::to_string(i) + ".dat", FileNode::Kind::file, i * 4096, 1);
            file->parent = folder;
            folder->children.push_back(file);
            folder->size += file->size;
            folder->fileCount += 1;
        }
        folder->parent = root;
        // The folder's totals are complete only once the loop over its files has ended.
        root->size += folder->size;
        root->fileCount += folder->fileCount;
        root->children.push_back(folder);
    }
    return root;
}

// A temporary folder of its own for each benchmark run, deleted with its contents when the run's
// function returns.
struct Scratch {
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvane-bench-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so it needs a writable string.
        folder = ::mkdtemp(pattern.data());
    }
    ~Scratch() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

const FileNode::Ptr& tree() {
    // Built on the first call and then shared by all three benchmarks, which only read it.
    static const FileNode::Ptr shared = millionNodes();
    return shared;
}

void ArchiveWrite(benchmark::State& state) {
    Scratch scratch;
    const auto path = (scratch.folder / "tree.krscan").string();
    for (auto _ : state) {
        if (!TreeArchive::write(*tree(), path).ok()) state.SkipWithError("write failed");
    }
    // One root, 1,000 folders and 1,000,000 files make 1,001,001 nodes.
    state.SetItemsProcessed(state.iterations() * 1'001'001);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void ArchiveRead(benchmark::State& state) {
    Scratch scratch;
    const auto path = (scratch.folder / "tree.krscan").string();
    // Written once, ahead of the loop, so that only reading is timed.
    TreeArchive::write(*tree(), path);
    for (auto _ : state) {
        auto read = TreeArchive::read(path);
        if (!read.ok()) state.SkipWithError("read failed");
        // The tree is let go while the clock is stopped; otherwise the end of each iteration would
        // count its teardown as reading.
        state.PauseTiming();
        read.root.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1'001'001);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void CSVWrite(benchmark::State& state) {
    Scratch scratch;
    const auto path = (scratch.folder / "scan.csv").string();
    for (auto _ : state) {
        if (!CSVExport::write(*tree(), path).ok()) state.SkipWithError("export failed");
    }
    state.SetItemsProcessed(state.iterations() * 1'001'001);
    // Each iteration writes to the same path, so the size left at the end stands for one export.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

} // namespace

BENCHMARK(ArchiveWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveRead)->Unit(benchmark::kMillisecond);
BENCHMARK(CSVWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
