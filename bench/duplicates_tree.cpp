// The duplicate finder against a generated tree. With no arguments: a benchmark of the finder
// alone. With arguments, the helpers of duplicates.sh:
//   make DIR       write the comparison tree (every file at least 1,000,000 bytes)
//   find DIR       scan DIR and find its duplicate sets, printed as paths with a blank line
//                  after each set; scan and find times go to standard error
//   identify FILE  sets of paths (blank-line separated) as sets of distinct files (device
//                  and inode), each sorted, sets sorted, one per line: hard links aside
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/Duplicates/DuplicateFinder.h"
#include "ZelvaneCore/DiskModel/ScanProgress.h"
#include "Fixtures/DiskFixture.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

using namespace zelvane;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t MB = 1'000'000;

class TreeWriter {
public:
    explicit TreeWriter(std::string base) : base_(std::move(base)) {}

    void write(const std::string& relative, const std::string& content) {
        const fs::path full = fs::path(base_) / relative;
        fs::create_directories(full.parent_path());
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        bytes_ += content.size();
    }
    void link(const std::string& relative, const std::string& existing) {
        const fs::path full = fs::path(base_) / relative;
        fs::create_directories(full.parent_path());
        fs::create_hard_link(fs::path(base_) / existing, full);
    }
    std::size_t bytes() const { return bytes_; }

private:
    std::string base_;
    std::size_t bytes_ = 0;
};

std::string name(const char* stem, int index, const char* suffix = ".bin") {
    char text[64];
    std::snprintf(text, sizeof text, "%s-%04d%s", stem, index, suffix);
    return text;
}

// Sizes are unique per kind of file (a distinct offset each), so only the intended files meet.
void makeTree(const std::string& base, int scale) {
    TreeWriter tree(base);
    std::uint32_t seed = 1;
    // Same size, same head and tail, different middle: only the full hash tells them apart.
    for (int i = 0; i < 60 * scale; ++i) {
        std::string content = fixtures::noise(2 * MB + static_cast<std::size_t>(i) * 4099, seed++);
        tree.write("middle/m" + std::to_string(i / 40) + "/" + name("a", i), content);
        content[content.size() / 2] ^= 0x01;
        tree.write("middle/n" + std::to_string(i / 40) + "/" + name("b", i), content);
    }
    // Same size, different last byte: the quick hash tells them apart.
    for (int i = 0; i < 150 * scale; ++i) {
        std::string content = fixtures::noise(MB + 300'000 + static_cast<std::size_t>(i) * 4111, seed++);
        tree.write("tail/t" + std::to_string(i / 50) + "/" + name("a", i), content);
        content.back() ^= 0x01;
        tree.write("tail/u" + std::to_string(i / 50) + "/" + name("b", i), content);
    }
    // Real duplicates: sets of two to five copies, 1 to 4 MB, spread over folders.
    for (int i = 0; i < 100 * scale; ++i) {
        const std::string content = fixtures::noise(MB + static_cast<std::size_t>(i % 4) * MB + static_cast<std::size_t>(i) * 4127, seed++);
        const int copies = 2 + i % 4;
        for (int c = 0; c < copies; ++c) tree.write("dups/c" + std::to_string(c) + "/d" + std::to_string(i / 50) + "/" + name("set", i), content);
    }
    // Hard links: a file linked from a second folder, some of them with a real copy as well.
    for (int i = 0; i < 40 * scale; ++i) {
        const std::string content = fixtures::noise(MB + 200'000 + static_cast<std::size_t>(i) * 4133, seed++);
        const std::string original = "links/own/" + name("file", i);
        tree.write(original, content);
        tree.link("links/other/" + name("link", i), original);
        if (i % 4 == 0) tree.write("links/copies/" + name("copy", i), content);
    }
    // A few large files: two identical, one of their size with another middle.
    {
        std::string content = fixtures::noise(200 * MB, seed++);
        tree.write("large/one.bin", content);
        tree.write("large/two.bin", content);
        content[content.size() / 2] ^= 0x01;
        tree.write("large/three.bin", content);
    }
    // Files alone in their size: the size stage drops them without reading.
    for (int i = 0; i < 300 * scale; ++i) {
        tree.write("unique/q" + std::to_string(i / 100) + "/" + name("u", i),
                   fixtures::noise(MB + 100'000 + static_cast<std::size_t>(i) * 4139, seed++));
    }
    std::fprintf(stderr, "wrote %.1f MB\n", static_cast<double>(tree.bytes()) / MB);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int findIn(const std::string& base) {
    const auto start = std::chrono::steady_clock::now();
    DiskScanner scanner(base, std::make_shared<ScanProgress>());
    const auto root = scanner.scan();
    if (!root) {
        std::fprintf(stderr, "cannot scan %s\n", base.c_str());
        return 1;
    }
    const double scanned = secondsSince(start);
    DuplicateFinder finder(1'000'000);
    const auto groups = finder.find(*root, [](double) {});
    const double found = secondsSince(start) - scanned;
    std::string out;
    for (const auto& group : groups) {
        for (const auto& file : group.files) out += file->path().value_or("") + "\n";
        out += "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fprintf(stderr, "scan %.3f s, find %.3f s, %zu sets\n", scanned, found, groups.size());
    return 0;
}

int identify(const std::string& listing) {
    std::ifstream in(listing);
    std::set<std::vector<std::string>> sets;
    std::set<std::string> current;
    const auto close = [&] {
        if (current.size() >= 2) sets.insert(std::vector<std::string>(current.begin(), current.end()));
        current.clear();
    };
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            close();
            continue;
        }
        struct stat info {};
        if (::stat(line.c_str(), &info) != 0) {
            std::fprintf(stderr, "not found: %s\n", line.c_str());
            return 1;
        }
        current.insert(std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino));
    }
    close();
    for (const auto& set : sets) {
        std::string row;
        for (const auto& file : set) row += file + " ";
        std::printf("%s\n", row.c_str());
    }
    return 0;
}

// The finder alone on a tree of real files: identical pairs, pairs that differ only in the
// middle (read whole), and pairs that differ only at the end (stopped by the quick stage).
void FindInGeneratedTree(benchmark::State& state) {
    fixtures::ScratchTree folder;
    for (int i = 0; i < 40; ++i) {
        const auto index = static_cast<std::size_t>(i);
        std::string content = fixtures::noise(MB + index * 4099, static_cast<std::uint32_t>(i));
        folder.write("same/a/" + std::to_string(i), content);
        folder.write("same/b/" + std::to_string(i), content);
        content = fixtures::noise(2 * MB + index * 4111, static_cast<std::uint32_t>(100 + i));
        folder.write("middle/a/" + std::to_string(i), content);
        content[content.size() / 2] ^= 1;
        folder.write("middle/b/" + std::to_string(i), content);
        content = fixtures::noise(MB + 500'000 + index * 4127, static_cast<std::uint32_t>(200 + i));
        folder.write("tail/a/" + std::to_string(i), content);
        content.back() ^= 1;
        folder.write("tail/b/" + std::to_string(i), content);
    }
    const auto root = fixtures::scanLike(folder.path());
    for (auto _ : state) {
        DuplicateFinder finder(1'000'000);
        benchmark::DoNotOptimize(finder.find(*root, [](double) {}));
    }
    state.SetBytesProcessed(state.iterations() * root->size);
}
BENCHMARK(FindInGeneratedTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "make") {
        makeTree(argv[2], 1);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "find") return findIn(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "identify") return identify(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
