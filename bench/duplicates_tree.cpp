// The duplicate finder against generated trees. With no arguments: a benchmark of the finder
// alone. With arguments, the helpers of duplicates.sh:
//   make DIR              write the comparison tree (see DuplicateCorpus.h)
//   find DIR MIN          scan DIR and find its duplicate sets among files of at least MIN
//                         allocated bytes, printed as paths with a blank line after each set;
//                         scan and find times, the bytes read and the CPU time of the search
//                         alone go to standard error
//   must-hash DIR MIN     the bytes that finding those sets has to hash at least: the quick
//                         fingerprint of every file whose length another file shares, and the
//                         whole of every file over 64 KiB whose length, head and tail another
//                         file shares (worked out by comparing bytes, not by the finder)
//   sets FORMAT FILE      a tool's sets (FORMAT lists: paths with blank lines between sets, as
//                         jdupes and fdupes print them; rdfind: its results file; rmlint: its
//                         JSON) as sets of distinct files (device and inode), each sorted, the
//                         sets sorted, one per line: hard links to one file count once
#include "DuplicateCorpus.h"
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/Duplicates/DuplicateFinder.h"
#include "ZelvaneCore/DiskModel/ScanProgress.h"
#include "Fixtures/DiskFixture.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

using namespace zelvane;

namespace {

constexpr std::size_t MB = 1'000'000;
constexpr std::int64_t edge = 65'536;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

FileNode::Ptr scanned(const std::string& base) {
    DiskScanner scanner(base, std::make_shared<ScanProgress>());
    auto root = scanner.scan();
    if (!root) std::fprintf(stderr, "cannot scan %s\n", base.c_str());
    return root;
}

// Bytes this process has read through read calls so far (the kernel's own count).
std::uint64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

// User and system time of every thread of this process so far.
double cpuSeconds() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int findIn(const std::string& base, std::int64_t minimumSize) {
    const auto start = std::chrono::steady_clock::now();
    const auto root = scanned(base);
    if (!root) return 1;
    const double scannedIn = secondsSince(start);
    const auto readBefore = bytesRead();
    const double cpuBefore = cpuSeconds();
    DuplicateFinder finder(minimumSize);
    const auto groups = finder.find(*root, [](double) {});
    const double searchCpu = cpuSeconds() - cpuBefore;
    const auto readDuring = bytesRead() - readBefore;
    const double foundIn = secondsSince(start) - scannedIn;
    std::string out;
    for (const auto& group : groups) {
        for (const auto& file : group.files) out += file->path().value_or("") + "\n";
        out += "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fprintf(stderr, "scan %.3f s, find %.3f s, %zu sets, %llu bytes read, search cpu %.2f s\n", scannedIn, foundIn,
                 groups.size(), static_cast<unsigned long long>(readDuring), searchCpu);
    return 0;
}

std::string readAt(int fd, std::int64_t offset, std::int64_t count) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), offset);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

int mustHash(const std::string& base, std::int64_t minimumSize) {
    const auto root = scanned(base);
    if (!root) return 1;
    std::map<std::int64_t, std::vector<std::string>> byLength;
    for (const auto& node : DuplicateFinder::candidates(*root, minimumSize)) {
        const auto path = node->path();
        struct stat info {};
        if (path && ::lstat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode)) byLength[info.st_size].push_back(*path);
    }
    std::uint64_t quick = 0, full = 0;
    std::size_t quickFiles = 0, fullFiles = 0;
    for (const auto& [length, paths] : byLength) {
        if (paths.size() < 2) continue;
        quick += paths.size() * static_cast<std::uint64_t>(8 + std::min(length, edge) + (length > 2 * edge ? edge : 0));
        quickFiles += paths.size();
        if (length <= edge) continue; // the quick fingerprint already covered every byte
        std::unordered_map<std::size_t, std::size_t> edges;
        std::vector<std::size_t> keys;
        for (const auto& path : paths) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            std::string bytes = readAt(fd, 0, edge);
            if (length > 2 * edge) bytes += readAt(fd, length - edge, edge);
            ::close(fd);
            keys.push_back(std::hash<std::string>{}(bytes));
            ++edges[keys.back()];
        }
        for (std::size_t key : keys) {
            if (edges[key] < 2) continue;
            full += static_cast<std::uint64_t>(length);
            ++fullFiles;
        }
    }
    std::fprintf(stderr, "quick %zu files %llu bytes, full %zu files %llu bytes\n", quickFiles,
                 static_cast<unsigned long long>(quick), fullFiles, static_cast<unsigned long long>(full));
    std::printf("%llu\n", static_cast<unsigned long long>(quick + full));
    return 0;
}

// Paths in sets, from the three kinds of output the peers write.
std::vector<std::vector<std::string>> pathSets(const std::string& format, const std::string& file) {
    std::vector<std::vector<std::string>> sets;
    std::ifstream in(file);
    if (format == "lists") {
        sets.emplace_back();
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) {
                if (!sets.back().empty()) sets.emplace_back();
            } else {
                sets.back().push_back(line);
            }
        }
    } else if (format == "rdfind") {
        // "duptype id depth size device inode priority name"; the copies of a first
        // occurrence with id N carry id -N.
        std::map<long long, std::vector<std::string>> byId;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string type, depth, size, device, inode, priority;
            long long id = 0;
            fields >> type >> id >> depth >> size >> device >> inode >> priority;
            std::string name;
            std::getline(fields >> std::ws, name);
            byId[id < 0 ? -id : id].push_back(name);
        }
        for (auto& [id, paths] : byId) sets.push_back(std::move(paths));
    } else if (format == "rmlint") {
        // A set made only of hard links to one file carries no checksum; its links share the inode.
        std::map<std::pair<std::string, std::int64_t>, std::vector<std::string>> byDigest;
        for (const auto& entry : nlohmann::json::parse(in)) {
            if (entry.value("type", "") != "duplicate_file") continue;
            const std::string digest = entry.contains("checksum")
                                           ? entry.at("checksum").get<std::string>()
                                           : "links to " + std::to_string(entry.at("inode").get<std::uint64_t>());
            byDigest[{digest, entry.at("size").get<std::int64_t>()}].push_back(entry.at("path").get<std::string>());
        }
        for (auto& [digest, paths] : byDigest) sets.push_back(std::move(paths));
    } else {
        throw std::invalid_argument("unknown format " + format);
    }
    return sets;
}

int identify(const std::string& format, const std::string& file) {
    std::set<std::vector<std::string>> sets;
    for (const auto& paths : pathSets(format, file)) {
        std::set<std::string> files;
        for (const auto& path : paths) {
            struct stat info {};
            if (::stat(path.c_str(), &info) != 0) {
                std::fprintf(stderr, "not found: %s\n", path.c_str());
                return 1;
            }
            files.insert(std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino));
        }
        if (files.size() >= 2) sets.insert(std::vector<std::string>(files.begin(), files.end()));
    }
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
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (argc == 3 && mode == "make") {
            const auto summary = bench::DuplicateCorpus(argv[2]).write();
            std::fprintf(stderr, "wrote %zu files, %.1f MB: %zu copies, %zu near-copies, %zu hard links\n",
                         summary.files, static_cast<double>(summary.bytes) / MB, summary.copies, summary.nearCopies,
                         summary.hardLinks);
            return 0;
        }
        if (argc == 4 && mode == "find") return findIn(argv[2], std::stoll(argv[3]));
        if (argc == 4 && mode == "must-hash") return mustHash(argv[2], std::stoll(argv[3]));
        if (argc == 4 && mode == "sets") return identify(argv[2], argv[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "duplicates_tree %s: %s\n", mode.c_str(), error.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
