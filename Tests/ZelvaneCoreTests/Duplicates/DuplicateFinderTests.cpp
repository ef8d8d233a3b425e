#include "ZelvaneCore/Duplicates/DuplicateFinder.h"
#include "Fixtures/DiskFixture.h"
#include "Fixtures/PathTree.h"
#include "Fixtures/TreeBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <thread>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

constexpr std::size_t KiB = 1024;

// Each set as the paths of its files relative to the searched folder, sets in result order.
using Sets = std::vector<std::vector<std::string>>;

Sets relativeSets(const std::vector<DuplicateFinder::Group>& groups, const std::string& base) {
    Sets sets;
    for (const auto& group : groups) {
        std::vector<std::string> files;
        for (const auto& file : group.files) files.push_back(file->path().value_or("?").substr(base.size() + 1));
        sets.push_back(files);
    }
    return sets;
}

struct ProgressLog {
    std::mutex lock;
    std::vector<double> values;
    void operator()(double value) {
        std::lock_guard guard(lock);
        values.push_back(value);
    }
};

// How often each file of one folder was opened and read, as the kernel tells it: reads come
// from any thread of the finder, and no counting of our own could miss one.
class ReadLog {
public:
    struct Count {
        int opens = 0;
        int reads = 0; // reads that returned data; two in a row of one file may count as one
        bool operator==(const Count&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Count& count) {
            return out << count.opens << " opens, " << count.reads << " reads";
        }
    };

    explicit ReadLog(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE) < 0)
            throw std::runtime_error("cannot watch " + folder);
    }
    ~ReadLog() { ::close(fd_); }
    ReadLog(const ReadLog&) = delete;
    ReadLog& operator=(const ReadLog&) = delete;

    // Every event since the last call, by file name.
    std::map<std::string, Count> take() {
        std::map<std::string, Count> counts;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (const char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0) {
                    auto& count = counts[event->name];
                    if (event->mask & IN_OPEN) ++count.opens;
                    if (event->mask & IN_ACCESS) ++count.reads;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        return counts;
    }

private:
    int fd_;
};

Sets findIn(const ScratchTree& folder, FileNode::Ptr tree = nullptr) {
    if (!tree) tree = scanLike(folder.path());
    DuplicateFinder finder(1);
    return relativeSets(finder.find(*tree, [](double) {}), folder.path());
}

} // namespace

TEST(DuplicateFinder, FindsSetsByContentAndOrdersThem) {
    const std::string middle = noise(300 * KiB, 1);
    std::string changedMiddle = middle;
    changedMiddle[150 * KiB] ^= 0x5a;
    const std::string small = noise(24 * KiB, 2);
    const std::string large = noise(40 * KiB, 3);

    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        Sets expected;
    };
    const std::vector<Case> cases = {
        {"same size, different middle: same head and tail, no set",
         {{"a.bin", middle}, {"b.bin", changedMiddle}},
         {}},
        {"same allocated size, different length: no set",
         {{"a.txt", small}, {"b.txt", small.substr(0, 23 * KiB)}},
         {}},
        {"same size, only the last byte differs",
         {{"a.bin", middle}, {"b.bin", middle.substr(0, middle.size() - 1) + "!"}},
         {}},
        {"same head, tail and allocated size, different length",
         {{"a.bin", middle}, {"b.bin", middle.substr(0, 100 * KiB) + middle.substr(100 * KiB + 100)}},
         {}},
        {"identical files in different folders, paths in order",
         {{"z/copy.bin", middle}, {"a/orig.bin", middle}, {"m.bin", middle}},
         {{"a/orig.bin", "m.bin", "z/copy.bin"}}},
        {"three small copies free more than two large ones and come first",
         {{"s1", small}, {"s2", small}, {"s3", small}, {"l1", large}, {"l2", large}},
         {{"s1", "s2", "s3"}, {"l1", "l2"}}},
        {"equal space to free: the set whose first path sorts first",
         {{"q/1", noise(24 * KiB, 7)}, {"q/2", noise(24 * KiB, 7)}, {"b/1", small}, {"b/2", small}},
         {{"b/1", "b/2"}, {"q/1", "q/2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchTree folder;
        for (const auto& [path, content] : c.files) folder.write(path, content);
        EXPECT_EQ(findIn(folder), c.expected);
    }
}

TEST(DuplicateFinder, GroupSizeAndKeyAreAllocatedBytes) {
    ScratchTree folder;
    folder.write("a", noise(10 * KiB, 4));
    folder.write("b", noise(10 * KiB, 4));
    auto tree = scanLike(folder.path());
    DuplicateFinder finder(1);
    const auto groups = finder.find(*tree, [](double) {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].size, tree->children[0]->size);
    EXPECT_GE(groups[0].size, static_cast<std::int64_t>(10 * KiB));

    DuplicateFinder tooSmall(groups[0].size + 1);
    EXPECT_TRUE(tooSmall.find(*tree, [](double) {}).empty());
}

TEST(DuplicateFinder, CopiesMeetByLengthWhateverTheirAllocatedSize) {
    // A large copy may need one more block of extent bookkeeping than its twin, or still be
    // waiting for its allocation; the tree then gives the two different sizes.
    ScratchTree disk;
    const std::string content = noise(100 * KiB, 12);
    disk.write("a.bin", content);
    disk.write("b.bin", content);
    auto first = file("a.bin", 106'496);
    auto tree = root(disk.path(), {first, file("b.bin", 102'400)});
    DuplicateFinder finder(1);
    const auto groups = finder.find(*tree, [](double) {});
    ASSERT_EQ(relativeSets(groups, disk.path()), (Sets{{"a.bin", "b.bin"}}));
    EXPECT_EQ(groups[0].size, first->size);
}

TEST(DuplicateFinder, FilesTheQuickFingerprintTookInWholeAreReadOnce) {
    ScratchTree folder;
    const std::string small = noise(10 * KiB, 13);
    const std::string edge = noise(64 * KiB, 14);
    const std::string over = noise(64 * KiB + 1, 15);
    const std::string large = noise(200 * KiB, 16);
    for (const char* copy : {"1", "2"}) {
        folder.write(std::string("small-") + copy, small);
        folder.write(std::string("edge-") + copy, edge);
        folder.write(std::string("over-") + copy, over);
        folder.write(std::string("large-") + copy, large);
    }
    folder.write("small-other", noise(10 * KiB, 17)); // same length, no copy
    auto tree = scanLike(folder.path());

    ReadLog log(folder.path());
    EXPECT_EQ(findIn(folder, tree),
              (Sets{{"large-1", "large-2"}, {"over-1", "over-2"}, {"edge-1", "edge-2"}, {"small-1", "small-2"}}));
    const auto counts = log.take();
    const ReadLog::Count once{1, 1};
    for (const char* name : {"small-1", "small-2", "small-other", "edge-1", "edge-2"}) {
        ASSERT_TRUE(counts.contains(name)) << name;
        EXPECT_EQ(counts.at(name), once) << name << " is read by the quick stage alone";
    }
    for (const char* name : {"over-1", "over-2", "large-1", "large-2"}) {
        ASSERT_TRUE(counts.contains(name)) << name;
        EXPECT_EQ(counts.at(name).opens, 2) << name << " is opened again for what the quick stage left";
        EXPECT_GE(counts.at(name).reads, 2) << name;
    }
}

// Bytes this process has read so far, from any thread, as the kernel counts them.
std::int64_t bytesReadByThisProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

TEST(DuplicateFinder, NoByteOfAFileIsReadTwice) {
    ScratchTree folder;
    const std::string big = noise(1024 * KiB + 5, 21); // head, middle and tail
    std::string otherMiddle = big;
    otherMiddle[512 * KiB] ^= 0x5a;
    const std::string mid = noise(100 * KiB, 22); // longer than the head, no separate tail
    std::string otherEnd = mid;
    otherEnd.back() ^= 0x5a;
    const std::map<std::string, std::string> files = {
        {"big-1", big}, {"big-2", big}, {"big-other", otherMiddle}, {"mid-1", mid}, {"mid-2", mid}, {"mid-other", otherEnd}};
    std::int64_t total = 0;
    for (const auto& [name, content] : files) {
        folder.write(name, content);
        total += static_cast<std::int64_t>(content.size());
    }
    auto tree = scanLike(folder.path());
    const Sets expected{{"big-1", "big-2"}, {"mid-1", "mid-2"}};
    EXPECT_EQ(findIn(folder, tree), expected); // once first: the hashing reads its own settings on first use

    const std::int64_t before = bytesReadByThisProcess();
    ASSERT_GE(before, 0) << "the kernel tells no read counts";
    EXPECT_EQ(findIn(folder, tree), expected);
    const std::int64_t read = bytesReadByThisProcess() - before;
    // Each file's length is shared and so is its quick fingerprint: every byte is needed.
    EXPECT_GE(read, total) << "the count sees every read";
    // The count's own read of /proc is a few hundred bytes; a head read again would be 64 KiB.
    EXPECT_LE(read, total + 4096) << "no byte is read twice";
}

TEST(DuplicateFinder, FilesChangedOnDiskSinceTheScanDropOut) {
    const std::string content = noise(200 * KiB, 5);
    struct Case {
        const char* name;
        void (*change)(const ScratchTree&);
    };
    const std::vector<Case> cases = {
        {"removed", [](const ScratchTree& f) { f.remove("sub/b.bin"); }},
        {"replaced by a FIFO", [](const ScratchTree& f) { f.remove("sub/b.bin"); f.fifo("sub/b.bin"); }},
        {"replaced by a link to its twin", [](const ScratchTree& f) { f.remove("sub/b.bin"); f.symlink("sub/b.bin", f.at("a.bin")); }},
        {"replaced by a folder", [](const ScratchTree& f) { f.remove("sub/b.bin"); f.write("sub/b.bin/inner", "x"); }},
        {"its folder removed", [](const ScratchTree& f) { f.remove("sub"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchTree folder;
        folder.write("a.bin", content);
        folder.write("sub/b.bin", content);
        auto tree = scanLike(folder.path());
        c.change(folder);
        EXPECT_EQ(findIn(folder, tree), Sets{});
    }
}

TEST(DuplicateFinder, AFileSwappedDuringTheSearchDropsOut) {
    // Every stage reads the file the first look saw, not whatever bears its name by then: a
    // copy moved over it later is another file, even with the same content.
    const std::string content = noise(200 * KiB, 18);
    ScratchTree folder;
    folder.write("a.bin", content);
    folder.write("sub/b.bin", content);
    auto tree = scanLike(folder.path());
    std::once_flag swap;
    DuplicateFinder finder(1);
    const auto groups = finder.find(*tree, [&](double) {
        std::call_once(swap, [&] {
            folder.write("sub/new.bin", content);
            ASSERT_EQ(::rename(folder.at("sub/new.bin").c_str(), folder.at("sub/b.bin").c_str()), 0);
        });
    });
    EXPECT_EQ(relativeSets(groups, folder.path()), Sets{});
}

namespace {

// Writes `bytes` over the file at `offset`, in place, as a database or a disk image is written.
void writeInPlace(const std::string& path, off_t offset, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

} // namespace

TEST(DuplicateFinder, AFileWrittenInPlaceDuringTheSearchLeavesItsSet) {
    // The whole content's stage reads only what the quick one left out, so a write at the head
    // or the tail after the quick stage went unseen: the two files still made a set, and
    // removing the "copy" lost the only copy of the new bytes. An untouched pair stays a set.
    constexpr off_t length = 4 * 1024 * KiB;
    const std::string content = noise(length, 31);
    struct Case {
        const char* name;
        double after; // the write comes with the first progress value above this
        off_t offset;
        bool keepModificationTime; // put back after the write: only the change time tells
    };
    const std::vector<Case> cases = {
        {"at the head after the quick stage", 0.15 - 1e-9, 0, false},
        {"at the tail after the quick stage", 0.15 - 1e-9, length - 100, false},
        {"with its modification time put back", 0.15 - 1e-9, 10, true},
        {"while the whole contents are read", 0.15 + 1e-9, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchTree folder;
        folder.write("a.bin", content);
        folder.write("sub/b.bin", content);
        const std::string other = noise(2 * 1024 * KiB, 32);
        folder.write("c.bin", other);
        folder.write("d.bin", other);
        // An old modification time, so that a write now surely gives another.
        const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.at("sub/b.bin").c_str(), old, 0), 0);
        auto tree = scanLike(folder.path());
        std::atomic<bool> written{false};
        DuplicateFinder finder(1);
        const auto groups = finder.find(*tree, [&](double value) {
            if (value <= c.after || written.exchange(true)) return;
            // The change time moves with the system's coarse clock: past one tick of it (at
            // most 10 ms), the write surely gives the file another change time.
            if (c.keepModificationTime) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            writeInPlace(folder.at("sub/b.bin"), c.offset, "changed");
            if (c.keepModificationTime) ASSERT_EQ(::utimensat(AT_FDCWD, folder.at("sub/b.bin").c_str(), old, 0), 0);
        });
        ASSERT_TRUE(written);
        EXPECT_EQ(relativeSets(groups, folder.path()), (Sets{{"c.bin", "d.bin"}}));
    }
}

TEST(DuplicateFinder, SymbolicLinkNeverTakesPart) {
    ScratchTree folder;
    const std::string content = noise(100 * KiB, 6);
    folder.write("real.bin", content);
    folder.symlink("link.bin", folder.at("real.bin"));
    // A tree that gives the link the size of its target, so it reaches the hashing stages.
    auto tree = root(folder.path(), {file("real.bin", 4096), file("link.bin", 4096)});
    EXPECT_EQ(findIn(folder, tree), Sets{});
}

TEST(DuplicateFinder, HardLinksAreOneFile) {
    ScratchTree disk;
    const std::string content = noise(100 * KiB, 8);
    disk.write("a/original.bin", content);
    disk.hardLink("b/link.bin", "a/original.bin");

    SCOPED_TRACE("as scanned, the second link is not in the tree");
    EXPECT_EQ(findIn(disk), Sets{});

    // A tree holding both links, as after rescanning one folder: still no file is its own copy.
    auto both = root(disk.path(), {folder("a", {file("original.bin", 4096)}), folder("b", {file("link.bin", 4096)})});
    EXPECT_EQ(findIn(disk, both), Sets{});

    disk.write("c/copy.bin", content);
    both->adopt(folder("c", {file("copy.bin", 4096)}));
    EXPECT_EQ(findIn(disk, both), (Sets{{"a/original.bin", "c/copy.bin"}}));
}

TEST(DuplicateFinder, EligibilityFollowsKindCategoryAndFolders) {
    auto inHidden = file("x", 10);
    auto inModules = file("x", 10);
    auto inLibrary = file("x", 10);
    auto inProject = file("x", 10);
    auto inGit = file("x", 10);
    auto inVenvBelow = file("x", 10);
    auto app = file("x", 10, FileCategory::apps);
    auto systemFile = file("x", 10, FileCategory::system);
    auto cache = file("x", 10, FileCategory::caches);
    auto video = file("x", 10, FileCategory::video);
    auto plain = file("x", 10);
    auto nearlyManaged = file("x", 10);
    auto small = smallFiles(10, 3);
    auto tree = root("/home/al/.hidden-root",
                     {folder(".cache", {inHidden}), folder("node_modules", {inModules}), folder("Library", {inLibrary}),
                      folder("Project.xcodeproj", {inProject}), folder("src", {folder(".git", {inGit})}),
                      folder("py", {folder("venv", {folder("lib", {inVenvBelow})})}), app, systemFile, cache, video,
                      folder("docs", {plain, small}), folder("library", {nearlyManaged})});

    const std::vector<std::pair<const char*, FileNode::Ptr>> refused = {
        {"inside a hidden folder", inHidden}, {"inside node_modules", inModules}, {"inside Library", inLibrary},
        {"inside an Xcode project", inProject}, {"inside .git", inGit}, {"deep inside venv", inVenvBelow},
        {"an app", app}, {"a system file", systemFile}, {"a cache", cache}, {"folded small files", small},
        {"a folder", tree->node("/home/al/.hidden-root/docs")}};
    for (const auto& [why, node] : refused) EXPECT_FALSE(DuplicateFinder::isEligible(*node)) << why;

    const std::vector<std::pair<const char*, FileNode::Ptr>> accepted = {
        {"a video below a hidden root", video}, {"a plain file", plain}, {"names match exactly only", nearlyManaged}};
    for (const auto& [why, node] : accepted) EXPECT_TRUE(DuplicateFinder::isEligible(*node)) << why;

    const auto all = DuplicateFinder::candidates(*tree, 1);
    EXPECT_EQ(std::set<FileNode::Ptr>(all.begin(), all.end()), (std::set<FileNode::Ptr>{video, plain, nearlyManaged}));
    for (const auto& node : all) EXPECT_TRUE(DuplicateFinder::isEligible(*node));

    // A search scoped to a shielded folder finds nothing; the shield of a searched topmost
    // node does not count.
    EXPECT_TRUE(DuplicateFinder::candidates(*tree->node("/home/al/.hidden-root/node_modules"), 1).empty());
    EXPECT_TRUE(DuplicateFinder::candidates(*tree->node("/home/al/.hidden-root/py/venv/lib"), 1).empty());
    EXPECT_EQ(DuplicateFinder::candidates(*tree->node("/home/al/.hidden-root/docs"), 1), std::vector<FileNode::Ptr>{plain});
    EXPECT_TRUE(DuplicateFinder::candidates(*tree->node("/home/al/.hidden-root/docs"), 11).empty());
}

TEST(DuplicateFinder, ProgressIsWeightedByBytes) {
    ScratchTree folder;
    const std::string big = noise(1024 * KiB, 9);
    std::string bigOther = big;
    bigOther[512 * KiB] ^= 1; // reaches the full stage, then differs
    folder.write("big1", big);
    folder.write("big2", bigOther);
    folder.write("small1", noise(8 * KiB, 10));
    folder.write("small2", noise(8 * KiB, 10));
    auto tree = scanLike(folder.path());
    std::vector<std::int64_t> sizes;
    for (const auto& child : tree->children) sizes.push_back(child->size);

    ProgressLog log;
    DuplicateFinder finder(1);
    EXPECT_EQ(finder.find(*tree, std::ref(log)).size(), 1u);

    std::set<std::int64_t> subsetSums;
    for (unsigned mask = 1; mask < 16; ++mask) {
        std::int64_t sum = 0;
        for (unsigned i = 0; i < 4; ++i)
            if (mask & (1u << i)) sum += sizes[i];
        subsetSums.insert(sum);
    }
    const double total = static_cast<double>(tree->size);
    ASSERT_EQ(log.values.size(), 9u); // four quick, four full, one final
    for (std::size_t i = 0; i < 8; ++i) {
        const bool quick = i < 4;
        const double bytes = quick ? log.values[i] / 0.15 * total : (log.values[i] - 0.15) / 0.85 * total;
        EXPECT_TRUE(subsetSums.count(static_cast<std::int64_t>(bytes + 0.5))) << "value " << log.values[i];
    }
    EXPECT_DOUBLE_EQ(*std::max_element(log.values.begin(), log.values.begin() + 4), 0.15);
    EXPECT_DOUBLE_EQ(log.values.back(), 1.0);

    ProgressLog none;
    DuplicateFinder nothingToDo(1);
    auto lone = root("/nowhere", {file("a", 10), file("b", 20)});
    EXPECT_TRUE(nothingToDo.find(*lone, std::ref(none)).empty());
    EXPECT_EQ(none.values, std::vector<double>{1.0});
}

TEST(DuplicateFinder, CancellationInEachStage) {
    ScratchTree folder;
    for (int i = 0; i < 40; ++i) folder.write("f" + std::to_string(i), noise(200 * KiB, static_cast<std::uint32_t>(i % 2)));
    auto tree = scanLike(folder.path());

    struct Case {
        const char* name;
        bool cancelFirst;
        double cancelAbove; // cancel from the progress callback once a value passes this
        bool expectFinalOne;
    };
    const std::vector<Case> cases = {
        {"before the search", true, 2.0, true},
        {"during the quick stage", false, -1.0, true},
        {"during the full stage", false, 0.15 + 1e-9, false},
    };
    // After a cancel each worker reports at most the one file it was busy with.
    const std::size_t workers = std::max(2u, std::thread::hardware_concurrency());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DuplicateFinder finder(1);
        if (c.cancelFirst) finder.cancel();
        ProgressLog log;
        std::atomic<bool> cancelledHere{false};
        std::atomic<std::size_t> reportsAfterCancel{0};
        const auto groups = finder.find(*tree, [&](double value) {
            if (cancelledHere) ++reportsAfterCancel;
            if (value > c.cancelAbove && !cancelledHere.exchange(true)) finder.cancel();
            log(value);
        });
        EXPECT_TRUE(groups.empty());
        EXPECT_TRUE(finder.isCancelled());
        ASSERT_FALSE(log.values.empty());
        EXPECT_EQ(log.values.back() == 1.0, c.expectFinalOne);
        const auto quick = std::count_if(log.values.begin(), log.values.end(), [](double v) { return v <= 0.15; });
        const auto full = std::count_if(log.values.begin(), log.values.end(), [](double v) { return v > 0.15 && v < 1.0; });
        if (c.cancelFirst) {
            EXPECT_EQ(log.values, std::vector<double>{1.0}) << "no file is started";
        } else if (c.expectFinalOne) {
            EXPECT_EQ(full, 0) << "the full stage never starts";
            EXPECT_LE(reportsAfterCancel.load(), workers); // the final 1.0 comes on top
        } else {
            EXPECT_EQ(quick, 40);
            EXPECT_LT(reportsAfterCancel.load(), workers);
        }
    }
}

TEST(DuplicateFinder, PenaltyOfCopyNamesAndScratchFolders) {
    struct Case {
        const char* name;
        const char* folderName;
        int expected;
    };
    const std::vector<Case> cases = {
        {"a.txt", "docs", 0},
        {"a copy.txt", "docs", 100},
        {"report copy 2.pdf", "docs", 100},
        {"copy.txt", "docs", 0},        // the word needs a blank before it
        {"a copy 2b.txt", "docs", 0},
        {"a copy.txt.bak", "docs", 0},  // only the last extension goes
        {"photo (1).jpg", "Downloads", 150},
        {"photo_(12)", "docs", 100},
        {"photo-(3).png", "docs", 100},
        {"photo ().png", "docs", 0},
        {"notes (draft).txt", "docs", 0},
        {"a.txt", "tmp", 50},
        {"a.txt", ".Trash", 50},
        {"a.txt", "downloads", 0},      // exact names only
    };
    for (const auto& c : cases) {
        auto node = file(c.name, 10);
        auto tree = root("/home/al", {folder(c.folderName, {folder("inner", {node})})});
        EXPECT_EQ(DuplicateFinder::penalty(*node), c.expected) << c.name << " in " << c.folderName;
    }
    auto onTopmost = file("a.txt", 10);
    auto desktop = root("/home/al/Desktop", {onTopmost});
    EXPECT_EQ(DuplicateFinder::penalty(*onTopmost), 50);
}

TEST(DuplicateFinder, SuggestedKeep) {
    using Date = DuplicateFinder::Date;
    const Date older{std::chrono::seconds(1'000)};
    const Date newer{std::chrono::seconds(2'000)};
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::optional<Date>>> files; // path below /home/al, date
        std::size_t expected;
    };
    const std::vector<Case> cases = {
        {"no copy-like name wins", {{"docs/a copy.txt", older}, {"docs/a.txt", newer}}, 1},
        {"a scratch folder loses", {{"Downloads/a.txt", older}, {"docs/a.txt", newer}}, 1},
        {"the oldest wins", {{"docs/a.txt", newer}, {"docs/b.txt", older}}, 1},
        {"a missing date counts as the far future", {{"docs/a.txt", std::nullopt}, {"docs/b.txt", newer}}, 1},
        {"the shorter path wins", {{"docs/deeper/a.txt", older}, {"docs/ab.txt", older}}, 1},
        {"then the smaller path", {{"docs/b.txt", older}, {"docs/a.txt", older}}, 1},
        {"length counts characters, not bytes", {{"docs/e\xCC\x81.txt", older}, {"docs/ab.txt", older}}, 0},
        {"the first of equals", {{"docs/a.txt", older}, {"docs/b.txt", older}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PathTree home("/home/al");
        std::vector<FileNode::Ptr> files;
        std::map<const FileNode*, std::optional<Date>> dates;
        for (const auto& [path, date] : c.files) {
            files.push_back(home.file("/home/al/" + path, 10));
            dates[files.back().get()] = date;
        }
        EXPECT_EQ(DuplicateFinder::suggestedKeep(files, [&](const FileNode& f) { return dates.at(&f); }), c.expected);
    }
    EXPECT_EQ(DuplicateFinder::suggestedKeep({}, [](const FileNode&) { return std::optional<Date>{}; }), 0u);
}
