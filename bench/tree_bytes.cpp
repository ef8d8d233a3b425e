// What a tree costs an entry in memory: the resident size a tree adds while it is held, over
// its entries, for a folder scanned with every file kept as a node of its own (the first
// argument, else /usr), the same folder as the window scans it (small files folded), and for a
// generated tree of two million entries. Each is built RUNS times (the second argument, else 5) in a process
// that held nothing of the kind before; the median is printed, with the heap's share.
// Usage: tree_bytes [FOLDER] [RUNS]
#include "GeneratedTrees.h"
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/DiskModel/NodeMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

using namespace zelvane;

namespace {

double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    double total = 0, resident = 0;
    statm >> total >> resident;
    return resident * double(::sysconf(_SC_PAGESIZE));
}

double heapBytes() {
#if defined(__GLIBC__)
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks + info.hblkhd);
#else
    return 0;
#endif
}

std::int64_t entries(const FileNode& root) {
    std::int64_t count = 1;
    root.walkDescendants([&](const FileNode::Ptr&, const FileNode&) {
        ++count;
        return FileNode::Visit::descend;
    });
    return count;
}

struct Measure {
    double perEntry;
    double heapPerEntry;
    std::int64_t entries;
};

template <typename Build> Measure measure(Build build) {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
    const double resident = residentBytes();
    const double heap = heapBytes();
    FileNode::Ptr tree = build();
    if (!tree) return {0, 0, 0};
    const auto count = entries(*tree);
    const Measure result{(residentBytes() - resident) / double(count), (heapBytes() - heap) / double(count), count};
    tree.reset();
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

template <typename Build> void report(const char* what, int runs, Build build) {
    std::vector<double> perEntry, heapPerEntry;
    std::int64_t count = 0;
    for (int i = 0; i < runs; ++i) {
        const Measure m = measure(build);
        if (m.entries == 0) {
            std::printf("%s: cannot build the tree\n", what);
            return;
        }
        perEntry.push_back(m.perEntry);
        heapPerEntry.push_back(m.heapPerEntry);
        count = m.entries;
    }
    std::printf("%-40s %10lld entries  %6.1f bytes/entry resident (median of %d)  %5.1f of them heap  (runs:", what,
                static_cast<long long>(count), median(perEntry), runs, median(heapPerEntry));
    for (const double value : perEntry) std::printf(" %.1f", value);
    std::printf(")\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/usr";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::printf("node %zu bytes, reference %zu bytes\n", sizeof(FileNode), sizeof(FileNode::Ptr));
    DiskScannerSettings everyFile;
    everyFile.filesKeptPerFolder = std::numeric_limits<std::int64_t>::max();
    report(("scan of " + folder + ", nothing folded").c_str(), runs,
           [&] { return DiskScanner(folder, std::make_shared<ScanProgress>(), everyFile).scan(); });
    report(("scan of " + folder + ", small files folded").c_str(), runs,
           [&] { return DiskScanner(folder, std::make_shared<ScanProgress>()).scan(); });
    report("generated, 2,000,000 entries", runs, [] {
        // Built as a scan builds its tree: in memory of its own.
        const NodeMemory::Scope scope;
        return bench::randomTree(2'000'000);
    });
    return 0;
}
