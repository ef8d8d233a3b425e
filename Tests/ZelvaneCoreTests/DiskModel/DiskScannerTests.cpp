/*
 * Runs whole scans and checks the three things they leave behind: the returned tree, the progress
 * counters and the nodes handed over on the way. Most tests describe a folder tree in memory, with
 * errors, devices and link counts set per entry, and pass it through the two scan helpers, which
 * also check that no folder handle stays open. Two tests work on real temporary folders, where
 * deletion and permissions behave as the system makes them. Folders may be read by several threads
 * at once, so tests compare sorted names or sums wherever the finishing order could show.
 */
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "Fixtures/FakeDirectoryReader.h"
#include "Fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <span>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

// What one scan left behind. With deliversTopLevel the top-level nodes arrive in `delivered` and
// the root has no children; otherwise the tree hangs under `root`, which is null when the scan
// produced none.
struct Outcome {
    FileNode::Ptr root;
    ScanProgress::Snapshot snapshot;
    std::vector<FileNode::Ptr> delivered;
};

// A fixed clock in whole seconds, so that the ages of test files do not depend on the day the
// tests run.
constexpr double now = 1'800'000'000;
constexpr std::int64_t day = 86'400;

// The scan has finished when scan() returns, so the counters and nodes read afterwards are final.
// The reader is shared rather than owned, which lets a test scan twice with it or ask it later
// which paths were listed.
Outcome scan(const std::shared_ptr<FakeDirectoryReader>& reader, const std::string& path,
             DiskScanner::Settings settings = {}) {
    auto progress = std::make_shared<ScanProgress>();
    DiskScanner scanner(path, progress, settings, reader, now);
    Outcome outcome;
    outcome.root = scanner.scan();
    outcome.snapshot = progress->current();
    outcome.delivered = progress->takeNodes();
    EXPECT_EQ(reader->openHandles(), 0) << "every folder opened is closed again";
    return outcome;
}

Outcome scanFolder(FakeEntry folder, DiskScanner::Settings settings = {}) {
    // The path has to be built before the folder is moved into the map, because its name may be
    // empty afterwards. A folder "f" is scanned as "/scan/f".
    const std::string path = "/scan/" + folder.name;
    auto reader = std::make_shared<FakeDirectoryReader>(std::map<std::string, FakeEntry>{{path, std::move(folder)}});
    return scan(reader, path, settings);
}

// Keeps the order of the nodes, so comparing the result checks the sorting too, unless the test
// sorts the names first.
std::vector<std::string> names(std::span<const FileNode::Ptr> nodes) {
    std::vector<std::string> result;
    for (const auto& node : nodes) result.push_back(node->name);
    return result;
}

// "s7" and the like (appending, which also keeps GCC 12's -Wrestrict false alarm away).
std::string numbered(std::string prefix, int n) {
    prefix += std::to_string(n);
    return prefix;
}

// Looks at direct children only and gives nullptr when none has the name. The pointer is borrowed
// from the tree and is valid as long as the tree keeps that node.
const FileNode* child(const FileNode& node, const std::string& name) {
    for (const auto& c : node.children) {
        if (c->name == name) return c.get();
    }
    return nullptr;
}

} // namespace

// By default a folder keeps nodes for its 100 largest files and adds up the rest in one "smaller
// files" node. Files of a million bytes or more, as used here, keep their own node beyond that
// number: with 120 large and 130 small ones, 120 nodes remain and the 130 are folded.
TEST(DiskScanner, KeepsTheLargestFilesAndFoldsTheRest) {
    const struct {
        const char* what;
        int small;
        int large;
        std::size_t fileNodes;
        std::int64_t folded;
    } cases[] = {
        {"150 small files", 150, 0, 100, 50},
        {"120 large among 250", 130, 120, 120, 130},
        {"exactly 100", 100, 0, 100, 0},
        {"101 small files", 101, 0, 100, 1},
        {"none", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FakeEntry> files;
        std::int64_t total = 0, smallest = 0;
        for (int i = 0; i < c.small; ++i) {
            // Every size is different, so it is certain which files are folded. The largest small
            // file, s149, has 1000 + 149 × 4096 = 611'304 bytes and stays below the large ones.
            files.push_back(fakeFile(numbered("s", i), 1000 + i * 4096));
            total += 1000 + i * 4096;
        }
        for (int i = 0; i < c.large; ++i) {
            files.push_back(fakeFile(numbered("L", i), 1'000'000 + i));
            total += 1'000'000 + i;
        }
        // Small files grow with their number, so the folded ones are the first c.folded of them.
        // For 101 files that is s0 alone with 1000 bytes; for 150 it is s0 to s49 with 5'067'600
        // bytes.
        for (int i = 0; i < c.folded; ++i) smallest += 1000 + i * 4096;
        const auto out = scanFolder(fakeFolder("f", files));
        ASSERT_TRUE(out.root);
        const auto& root = *out.root;
        EXPECT_EQ(root.size, total);
        // Folding must not change the totals: files without a node of their own still count in the
        // root and in the progress.
        EXPECT_EQ(root.fileCount, c.small + c.large);
        EXPECT_EQ(out.snapshot.files, c.small + c.large);
        EXPECT_EQ(out.snapshot.bytes, total);
        EXPECT_EQ(out.snapshot.folders, 1);
        const auto fileNodes = std::count_if(root.children.begin(), root.children.end(),
                                             [](const auto& n) { return n->kind == FileNode::Kind::file; });
        EXPECT_EQ(static_cast<std::size_t>(fileNodes), c.fileNodes);
        const auto* folded = child(root, "smaller files");
        if (c.folded == 0) {
            EXPECT_EQ(folded, nullptr);
            continue;
        }
        ASSERT_NE(folded, nullptr);
        EXPECT_EQ(folded->kind, FileNode::Kind::smallFiles);
        EXPECT_EQ(folded->fileCount, c.folded);
        EXPECT_EQ(folded->size, smallest);
        ASSERT_NE(folded->breakdown(), nullptr);
        // The breakdown splits the folded bytes by category and age. Its cells have to add up to
        // the node's size, or bytes would be lost from any summary by category.
        std::int64_t cells = 0;
        for (auto b : *folded->breakdown()) cells += b;
        EXPECT_EQ(cells, smallest);
        // Strictly greater is the right order for is_sorted, as equal neighbours then pass. The
        // folded node is sorted by its total like the others: in the case of 150 files its
        // 5'067'600 bytes put it before the largest kept file.
        EXPECT_TRUE(std::is_sorted(root.children.begin(), root.children.end(),
                                   [](const auto& a, const auto& b) { return a->size > b->size; }));
    }
}

// Three files of 7 bytes and two of 5 compete for four places. The tie between x and y goes to x,
// which is listed first, so y alone is folded and its node has 5 bytes, the same as x and sub.
TEST(DiskScanner, EqualSizesKeepTheListingOrder) {
    auto sub = fakeFolder("sub", {fakeFile("inner", 5)});
    const auto out = scanFolder(fakeFolder("f", {fakeFile("p", 7), fakeFile("q", 7), fakeFile("x", 5),
                                                 sub, fakeFile("r", 7), fakeFile("y", 5)}),
                                {.filesKeptPerFolder = 4});
    ASSERT_TRUE(out.root);
    // The kept files come first, then "smaller files", then the subfolder, when sizes tie.
    EXPECT_EQ(names(out.root->children), (std::vector<std::string>{"p", "q", "r", "x", "smaller files", "sub"}));
    // The parent link is a weak pointer, so it has to be locked to compare it. It must still lead
    // to the root after the children have been sorted.
    EXPECT_EQ(out.root->children[2]->parent.lock(), out.root);
}

TEST(DiskScanner, FilesTakeTheirFolderCategoryAndTheirAgeFromTheScannersClock) {
    // The size also tells the age: a file of 400 days has 1400 bytes. Older files are therefore
    // larger, and with one file kept per folder the oldest stays while the others are folded.
    const auto old = [](const char* name, std::int64_t days) {
        return fakeFile(name, 1000 + days, static_cast<std::int64_t>(now) - days * day);
    };
    auto caches = fakeFolder("Caches", {old("a.mp4", 29), old("b", 40), fakeFolder("deep", {old("c.mp4", 400), old("d", 1100)})});
    const auto out = scanFolder(fakeFolder("home", {caches, old("movie.mp4", 29), old("e.mp4", 1100)}),
                                {.filesKeptPerFolder = 1});
    ASSERT_TRUE(out.root);
    const auto* cachesNode = child(*out.root, "Caches");
    ASSERT_NE(cachesNode, nullptr);
    // The category goes to the files below, down through "deep", and not to the folder nodes,
    // which stay `other`.
    EXPECT_EQ(cachesNode->category, FileCategory::other);
    const auto* kept = child(*cachesNode, "b");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->category, FileCategory::caches);
    // 40 days is past the limit of 30 and within 365, so the file belongs to `year`.
    EXPECT_EQ(kept->age, AgeBucket::year);

    const auto* deep = child(*cachesNode, "deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->category, FileCategory::other);
    EXPECT_EQ(child(*deep, "d")->age, AgeBucket::older);
    const auto* folded = child(*deep, "smaller files");
    ASSERT_NE(folded, nullptr);
    // c.mp4 is 400 days old, past 365 and within 1095 days, and counts as a cache file in spite of
    // its extension because it lies below Caches. Its 1400 bytes are the whole cell.
    EXPECT_EQ((*folded->breakdown())[FileClassifier::cell(FileCategory::caches, AgeBucket::threeYears)], 1400);
    // A folded node mixes files, so its own category and age are just the defaults; the real ones
    // are in the breakdown.
    EXPECT_EQ(folded->category, FileCategory::other);
    EXPECT_EQ(folded->age, AgeBucket::month);

    const auto* movie = child(*out.root, "e.mp4");
    ASSERT_NE(movie, nullptr);
    // No folder above this file sets a category, so the extension decides, for kept and folded
    // files alike.
    EXPECT_EQ(movie->category, FileClassifier::category("e.mp4"));
    EXPECT_EQ(movie->age, AgeBucket::older);
    const auto* rootFolded = child(*out.root, "smaller files");
    ASSERT_NE(rootFolded, nullptr);
    EXPECT_EQ((*rootFolded->breakdown())[FileClassifier::cell(FileClassifier::category("movie.mp4"), AgeBucket::month)], 1029);
}

// Errors come in four forms: a folder that cannot be examined, one that cannot be opened, one
// whose listing breaks off, and a file that cannot be examined. The folders stay visible and are
// marked; the file gets no node and marks its parent instead.
TEST(DiskScanner, UnreadableFoldersBecomeRestrictedNodes) {
    auto listedWithError = fakeFolder("locked", {fakeFile("never", 10)});
    listedWithError.error = EACCES;
    auto unopenable = fakeFolder("gone", {fakeFile("never", 10)});
    unopenable.opens = false;
    auto brokenOff = fakeFolder("broken", {fakeFile("first", 10), fakeFile("second", 20)});
    // The listing yields "first" and then fails. What was read up to then is kept, so the folder
    // is restricted and still has 10 bytes.
    brokenOff.failsAfter = 1;
    auto unlistable = fakeFile("unexaminable file", 99);
    unlistable.error = EIO;
    const auto out = scanFolder(fakeFolder("top", {listedWithError, unopenable, brokenOff, unlistable,
                                                   fakeFolder("fine", {fakeFile("x", 3)})}));
    ASSERT_TRUE(out.root);
    const struct {
        const char* name;
        bool restricted;
        std::int64_t size;
    } expected[] = {{"locked", true, 0}, {"gone", true, 0}, {"broken", true, 10}, {"fine", false, 3}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const auto* node = child(*out.root, e.name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->kind, FileNode::Kind::folder);
        EXPECT_EQ(node->restricted, e.restricted);
        EXPECT_EQ(node->size, e.size);
    }
    EXPECT_EQ(child(*out.root, "unexaminable file"), nullptr);
    // Entries it could not examine leave the folder itself read only in part.
    EXPECT_TRUE(out.root->restricted);
    // Every folder marked is counted: locked, gone, broken and the top itself.
    EXPECT_EQ(out.snapshot.restricted, 4);
    // "locked" counts as restricted and not as a folder read, which is why both counters are 4
    // with different members.
    EXPECT_EQ(out.snapshot.folders, 4); // top, gone, broken, fine
    EXPECT_EQ(out.snapshot.files, 2);
    // 10 bytes from "first" and 3 from "x"; nothing is estimated for entries that could not be
    // read.
    EXPECT_EQ(out.snapshot.bytes, 13);
}

namespace {
// The real file system, where the folders named "doomed" are removed the moment they are
// opened: their listing then fails the way a folder deleted during the scan fails.
class RemovingReader final : public DirectoryReader {
public:
    std::optional<std::uint64_t> device(const std::string& path) override { return real_->device(path); }
    std::optional<std::string> resolved(const std::string& path) override { return real_->resolved(path); }
    Handle open(const std::string& path) override { return real_->open(path); }
    // The folder is opened first and emptied and removed afterwards, so the scanner gets a valid
    // handle to a folder that no longer has a name. The contents go first because a folder must be
    // empty to be removed. A missing "b" makes unlinkat fail, which does no harm here.
    Handle openChild(Handle parent, const std::string& name, int& error) override {
        const Handle opened = real_->openChild(parent, name, error);
        if (opened != invalid && name == "doomed") {
            for (const char* inside : {"a", "b"}) ::unlinkat(opened, inside, 0);
            if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) ++removed;
        }
        return opened;
    }
    void close(Handle handle) override { real_->close(handle); }
    int read(Handle handle, const std::function<void(const DirectoryEntry&)>& each) override {
        return real_->read(handle, each);
    }
    // Atomic because folders may be opened on several scanning threads. It counts successful
    // removals only, so a test can tell that the deletion really took place.
    std::atomic<int> removed{0};

private:
    std::shared_ptr<DirectoryReader> real_ = DirectoryReader::system();
};
} // namespace

// A folder deleted while the scan lists it is left out, as a vanished file is: it is not
// shown, nor counted, as restricted.
TEST(DiskScanner, AFolderDeletedWhileItIsListedIsLeftOut) {
    const TempFolder temp;
    const std::string top = temp / "top";
    // One doomed folder lies at the top and one inside "kept", since the top level takes a
    // different path when it is delivered.
    for (const char* file : {"top/doomed/a", "top/doomed/b", "top/kept/doomed/a", "top/kept/k", "top/f"}) {
        std::filesystem::create_directories(std::filesystem::path(temp / file).parent_path());
        std::ofstream(temp / file) << "some bytes";
    }
    for (const bool delivers : {false, true}) {
        SCOPED_TRACE(delivers ? "delivered" : "whole");
        // The first round has deleted both doomed folders, so they are built again before the
        // second; "k" and "f" are still there.
        if (delivers) {
            for (const char* file : {"top/doomed/a", "top/doomed/b", "top/kept/doomed/a"}) {
                std::filesystem::create_directories(std::filesystem::path(temp / file).parent_path());
                std::ofstream(temp / file) << "some bytes";
            }
        }
        auto reader = std::make_shared<RemovingReader>();
        DiskScanner::Settings settings;
        settings.deliversTopLevel = delivers;
        auto progress = std::make_shared<ScanProgress>();
        DiskScanner scanner(top, progress, settings, reader, now);
        const auto root = scanner.scan();
        ASSERT_TRUE(root);
        // Both deletions must have happened, or the checks below would say nothing about vanishing
        // folders.
        ASSERT_EQ(reader->removed, 2);
        const auto snapshot = progress->current();
        const auto topLevel = delivers ? progress->takeNodes() : root->children.copy();
        auto topNames = names(topLevel);
        // Delivered folders come in the order they finish and children in order of size; sorting
        // lets one expectation serve both rounds.
        std::sort(topNames.begin(), topNames.end());
        EXPECT_EQ(topNames, (std::vector<std::string>{"f", "kept"}));
        const auto kept = std::find_if(topLevel.begin(), topLevel.end(), [](const auto& n) { return n->name == "kept"; });
        ASSERT_NE(kept, topLevel.end());
        EXPECT_EQ(names((*kept)->children), (std::vector<std::string>{"k"}));
        EXPECT_FALSE((*kept)->restricted);
        EXPECT_EQ(snapshot.restricted, 0);
        // The doomed folders were opened successfully and are still not counted.
        EXPECT_EQ(snapshot.folders, 2); // top and kept
    }
}

// A folder that vanishes between its parent's listing and its own opening held nothing back:
// it is left out, not shown as restricted, here and among the delivered top-level folders.
TEST(DiskScanner, AFolderThatVanishedDuringTheScanIsLeftOut) {
    // Three ways to vanish: ENOENT on opening, ELOOP when a link has taken the folder's place and
    // is not followed, and ENOENT already when the entry is examined. "removed" is used at two
    // depths.
    auto removed = fakeFolder("removed", {fakeFile("x", 10)});
    removed.opens = false;
    removed.openError = ENOENT;
    auto replaced = fakeFolder("replaced by a link");
    replaced.opens = false;
    replaced.openError = ELOOP;
    auto goneBeforeExamined = fakeFolder("gone before examined");
    goneBeforeExamined.error = ENOENT;
    auto tree = fakeFolder("top", {fakeFolder("kept", {fakeFile("k", 7), removed}), removed, replaced,
                                   goneBeforeExamined, fakeFile("f", 5)});

    for (const bool delivers : {false, true}) {
        SCOPED_TRACE(delivers ? "delivered" : "whole");
        DiskScanner::Settings settings;
        settings.deliversTopLevel = delivers;
        const auto out = scanFolder(tree, settings);
        ASSERT_TRUE(out.root);
        const auto top = delivers ? out.delivered : out.root->children.copy();
        auto topNames = names(top);
        std::sort(topNames.begin(), topNames.end());
        EXPECT_EQ(topNames, (std::vector<std::string>{"f", "kept"}));
        const auto kept = std::find_if(top.begin(), top.end(), [](const auto& n) { return n->name == "kept"; });
        ASSERT_NE(kept, top.end());
        EXPECT_EQ(names((*kept)->children), (std::vector<std::string>{"k"}));
        EXPECT_FALSE((*kept)->restricted);
        // Unlike EACCES or EIO on an entry, a vanished one does not mark its parent, as nothing
        // readable was missed.
        EXPECT_FALSE(out.root->restricted);
        EXPECT_EQ(out.snapshot.restricted, 0);
        EXPECT_EQ(out.snapshot.folders, 2); // top and kept
    }
}

// A folder that may be listed but not entered (read without search permission) gives names
// whose details cannot be looked at: it was not read completely.
TEST(DiskScanner, AFolderListedButNotEnteredIsRestricted) {
    // Works on a copy and leaves name and size in place, so a scanner that trusted the size of an
    // unexamined entry would show up in the totals.
    auto unsearchable = [](FakeEntry entry) {
        entry.error = EACCES;
        return entry;
    };
    const auto tree = fakeFolder("top", {fakeFolder("listed only", {unsearchable(fakeFile("a", 10)),
                                                                     unsearchable(fakeFile("b", 20))}),
                                         fakeFolder("plain", {fakeFile("c", 3)})});
    // Counted among the restricted like the folders that cannot be opened, also when the
    // scanner hands the top level over as it goes.
    for (const bool delivers : {false, true}) {
        SCOPED_TRACE(delivers ? "delivered" : "whole");
        const auto out = scanFolder(tree, {.deliversTopLevel = delivers});
        ASSERT_TRUE(out.root);
        const auto top = delivers ? out.delivered : out.root->children.copy();
        const auto listedOnly = std::find_if(top.begin(), top.end(), [](const auto& n) { return n->name == "listed only"; });
        ASSERT_NE(listedOnly, top.end());
        EXPECT_TRUE((*listedOnly)->restricted);
        EXPECT_EQ((*listedOnly)->size, 0);
        // The mark stays on the folder whose entries could not be examined and does not climb to
        // its parent.
        EXPECT_FALSE(out.root->restricted);
        EXPECT_EQ(out.snapshot.restricted, 1);

        // Its subfolders, which could not be examined either, are restricted folders of their own.
        auto nested = tree;
        // Index 0 is "listed only". The change goes into a copy, so the second round starts from
        // the unchanged tree. The count rises from 1 to 2 because "inner" is marked as well as its
        // parent.
        nested.children[0].children.push_back(unsearchable(fakeFolder("inner")));
        const auto deeper = scanFolder(nested, {.deliversTopLevel = delivers});
        ASSERT_TRUE(deeper.root);
        EXPECT_EQ(deeper.snapshot.restricted, 2);
    }
}

// Scans "/" once as a whole and "/mnt" once on its own, as the rules for other devices must hold
// below the root and directly at the top level.
TEST(DiskScanner, NeverEntersAnotherDeviceDatalessFoldersOrTheSkippedPlaces) {
    auto elsewhere = fakeFolder("usb", {fakeFile("big", 5000)});
    elsewhere.device = 9;
    auto placeholder = fakeFolder("cloud", {fakeFile("big", 5000)});
    placeholder.flags = 1u << 30;
    // Puts an entry and its direct children on device 5, the device of /System/Volumes/Data. Users
    // lies there too and is still entered from "/", while "usb" on device 9 is not.
    auto onData = [](FakeEntry entry) {
        entry.device = 5;
        for (auto& c : entry.children) c.device = 5;
        return entry;
    };
    auto dataVolume = onData(fakeFolder("Data", {fakeFile("twice", 700)}));
    auto slash = fakeFolder("/", {fakeFolder("Volumes", {fakeFile("v", 1)}), fakeFolder("dev", {fakeFile("d", 1)}),
                                  fakeFolder("System", {fakeFolder("Volumes", {dataVolume}), fakeFile("s", 2)}),
                                  onData(fakeFolder("Users", {fakeFile("u", 40)})),
                                  fakeFolder("mnt", {elsewhere, placeholder}), fakeFile("loose", 100)});
    // Index 4 is "mnt", so the second scan starts from the very folder that the first one passes
    // through.
    auto reader = std::make_shared<FakeDirectoryReader>(
        std::map<std::string, FakeEntry>{{"/", slash}, {"/System/Volumes/Data", dataVolume}, {"/mnt", slash.children[4]}});

    auto whole = scan(reader, "/");
    ASSERT_TRUE(whole.root);
    EXPECT_EQ(whole.root->name, "/");
    EXPECT_EQ(names(whole.root->children), (std::vector<std::string>{"loose", "Users", "System", "mnt"}));
    // 100 loose + 40 in Users + 2 in System. Entering /System/Volumes/Data would add 700, and
    // "usb" or "cloud" 5000 each.
    EXPECT_EQ(whole.root->size, 142);
    EXPECT_EQ(names(child(*whole.root, "System")->children), (std::vector<std::string>{"s"}));

    auto mnt = scan(reader, "/mnt");
    ASSERT_TRUE(mnt.root);
    EXPECT_TRUE(mnt.root->children.empty());
    // Skipped folders are not announced as top-level folders either, so nobody waits for them to
    // complete.
    EXPECT_EQ(mnt.snapshot.topLevelFolders, 0);
}

TEST(DiskScanner, CountsAFileWithSeveralLinksOnce) {
    // Identity is the pair of device and file number: "one" and "two" are the same file, while
    // "three" has the same number on device 2 and counts separately.
    auto linked = [](const char* name, std::uint64_t device) {
        auto entry = fakeFile(name, 4096);
        entry.fileID = 77;
        entry.linkCount = 2;
        entry.device = device;
        return entry;
    };
    auto single = fakeFile("single", 8);
    single.fileID = 77; // same number, one link: never looked up
    auto reader = std::make_shared<FakeDirectoryReader>(std::map<std::string, FakeEntry>{
        {"/t", fakeFolder("t", {fakeFolder("a", {linked("one", 1)}), fakeFolder("b", {linked("two", 1), single}),
                                fakeFolder("c", {linked("three", 2)})})}});
    const auto out = scan(reader, "/t");
    ASSERT_TRUE(out.root);
    EXPECT_EQ(out.root->size, 4096 + 8 + 4096);
    EXPECT_EQ(out.root->fileCount, 3);
    // Whichever of a and b is read first gets the shared file, and that may differ between runs.
    // Their sum is fixed: the shared file once and "single".
    EXPECT_EQ(child(*out.root, "a")->fileCount + child(*out.root, "b")->fileCount, 2);
}

// The delivery order has a fixed part and a free one: first the kept loose files, then their
// folded rest, then the folder that could not be examined, and after these the opened folders as
// each finishes.
TEST(DiskScanner, DeliversTheTopLevelAsItFinishes) {
    std::vector<FakeEntry> top;
    for (int i = 0; i < 102; ++i) top.push_back(fakeFile(numbered("loose", i), 100 + i));
    auto locked = fakeFolder("locked");
    locked.error = EACCES;
    auto gone = fakeFolder("gone");
    gone.opens = false;
    top.push_back(locked);
    top.push_back(gone);
    for (int i = 0; i < 6; ++i) {
        top.push_back(fakeFolder(numbered("dir", i), {fakeFolder("sub", {fakeFile("f", 1000 * (i + 1))})}));
    }
    const auto out = scanFolder(fakeFolder("top", top), {.deliversTopLevel = true});
    ASSERT_TRUE(out.root);
    EXPECT_TRUE(out.root->children.empty());
    EXPECT_EQ(out.root->size, 0);
    // Six dirs and "gone"; "locked" is not among them because it never gets as far as being
    // opened.
    EXPECT_EQ(out.snapshot.topLevelFolders, 7);
    std::int64_t loose = 0;
    for (int i = 0; i < 102; ++i) loose += 100 + i;
    // Covers all 102 loose files, folded ones included: 15'351 bytes, of which the folded loose0
    // and loose1 make up 201.
    EXPECT_EQ(out.snapshot.looseBytes, loose);

    ASSERT_EQ(out.delivered.size(), 100u + 1 + 1 + 7);
    EXPECT_EQ(out.delivered[0]->name, "loose101");
    EXPECT_EQ(out.delivered[100]->kind, FileNode::Kind::smallFiles);
    EXPECT_EQ(out.delivered[101]->name, "locked");
    std::vector<std::string> folders = names({out.delivered.begin() + 102, out.delivered.end()});
    std::vector<std::string> completed;
    // The finishing order is not fixed, so each completed entry is matched to its delivered node
    // by name and the two sizes are compared.
    for (const auto& c : out.snapshot.completed) {
        completed.push_back(c.name);
        const auto at = std::find(folders.begin(), folders.end(), c.name) - folders.begin();
        EXPECT_EQ(out.delivered[102 + static_cast<std::size_t>(at)]->size, c.bytes);
    }
    std::sort(folders.begin(), folders.end());
    std::sort(completed.begin(), completed.end());
    // "gone" is delivered so that it can be shown as restricted, but it is not reported as
    // completed.
    EXPECT_EQ(folders, (std::vector<std::string>{"dir0", "dir1", "dir2", "dir3", "dir4", "dir5", "gone"}));
    EXPECT_EQ(completed, (std::vector<std::string>{"dir0", "dir1", "dir2", "dir3", "dir4", "dir5"}));
    EXPECT_EQ(out.snapshot.restricted, 3); // locked, gone, and the top that could not examine locked
    EXPECT_EQ(out.snapshot.files, 102 + 6);
}

// Cancels from inside a running scan, at a known point: while /t/late/trigger is being read and
// "early" has been delivered. What was delivered before stays available, though no tree is
// returned.
TEST(DiskScanner, CancellingStopsTheWalkAndReturnsNoTree) {
    std::vector<FakeEntry> waiting;
    for (int i = 0; i < 5; ++i) waiting.push_back(fakeFolder(numbered("c", i), {fakeFile("f", 10)}));
    auto late = fakeFolder("late", {fakeFolder("trigger", waiting)});
    auto early = fakeFolder("early", {fakeFile("e", 10)});
    auto reader = std::make_shared<FakeDirectoryReader>(std::map<std::string, FakeEntry>{
        {"/t", fakeFolder("t", {late, early, fakeFile("loose", 5)})}});
    auto progress = std::make_shared<ScanProgress>();
    reader->onRead = [&](const std::string& path) {
        if (path != "/t/late/trigger") return;
        // Let the other top-level folder finish first, so it is delivered before the flag.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // "late" cannot complete while its subfolder is held up here, so the first completed entry
        // has to be "early", finished by another thread. The deadline keeps a broken scanner from
        // hanging the test.
        while (progress->current().completed.empty() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        progress->cancel();
    };
    DiskScanner scanner("/t", progress, {.deliversTopLevel = true}, reader, now);
    EXPECT_EQ(scanner.scan(), nullptr);
    EXPECT_EQ(reader->openHandles(), 0);
    EXPECT_TRUE(progress->isCancelled());
    EXPECT_EQ(names(progress->takeNodes()), (std::vector<std::string>{"loose", "early"}));
    EXPECT_EQ(progress->current().completed, (std::vector<ScanProgress::Completed>{{"early", 10}}));
    // The slash at the end lets the trigger folder itself be listed but none of the five folders
    // waiting inside it.
    for (const auto& path : reader->listedPaths()) EXPECT_EQ(path.find("/t/late/trigger/"), std::string::npos) << path;
}

TEST(DiskScanner, NoTreeWhenTheRootCannotBeOpened) {
    auto closed = fakeFolder("closed");
    closed.opens = false;
    auto reader = std::make_shared<FakeDirectoryReader>(
        std::map<std::string, FakeEntry>{{"/closed", closed}, {"/file", fakeFile("file", 10)}});
    // An unknown path, a folder that refuses to open and a plain file all end the same way: no
    // tree and no folder counted. Each path gets fresh progress so that one result cannot hide
    // another.
    for (const char* path : {"/missing", "/closed", "/file"}) {
        SCOPED_TRACE(path);
        auto progress = std::make_shared<ScanProgress>();
        EXPECT_EQ(DiskScanner(path, progress, {}, reader, now).scan(), nullptr);
        EXPECT_EQ(progress->current().folders, 0);
    }
}

// The same on disk, scanned as a user without special rights (root reads every folder).
TEST(DiskScanner, OnDiskAFolderThatCannotBeEnteredIsRestricted) {
    const TempFolder temp;
    const std::string top = temp / "top";
    ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((top + "/listed only").c_str(), 0755), 0);
    std::ofstream(top + "/listed only/a") << std::string(5000, 'a');
    ASSERT_EQ(::mkdir((top + "/listed only/inner").c_str(), 0755), 0);
    // 0444 allows reading the names but not entering, so neither "a" nor "inner" can be examined.
    ASSERT_EQ(::chmod((top + "/listed only").c_str(), 0444), 0);
    // The user switched to below has to be able to pass through the temporary folder to reach
    // "top".
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);

    // 0 when the folder is restricted and empty while its parent is not, and the count holds it
    // and the folder inside it.
    const auto scanAndJudge = [&top] {
        const auto progress = std::make_shared<ScanProgress>();
        const auto root = DiskScanner(top, progress).scan();
        if (!root) return 1;
        const auto* listedOnly = child(*root, "listed only");
        if (!listedOnly || !listedOnly->restricted || listedOnly->size != 0 || root->restricted) return 2;
        if (progress->current().restricted != 2) return 4;
        return 0;
    };
    if (::geteuid() != 0) {
        // The mode is set back afterwards because with 0444 an ordinary user could not delete what
        // is inside.
        EXPECT_EQ(scanAndJudge(), 0);
        ::chmod((top + "/listed only").c_str(), 0755);
        return;
    }
    // Rights are given up in a child process, since the test process could not get them back for
    // the tests that follow.
    const pid_t worker = ::fork();
    ASSERT_GE(worker, 0);
    if (worker == 0) {
        const gid_t nogroup = 65534;
        const uid_t nobody = 65534;
        // The order matters: after the user changes, the process may no longer change its groups.
        // Setting real, effective and saved ids together leaves no way back to root. Exit code 3
        // separates a failed switch from a failed scan, and _exit skips the exit handlers
        // inherited from the parent.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nogroup, nogroup, nogroup) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0) {
            ::_exit(3);
        }
        ::_exit(scanAndJudge());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(worker, &status, 0), worker);
    // The exit code means something only after a normal exit; a child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Scans the same tree once on the calling thread alone and once with the default settings, and
// expects equal results.
TEST(DiskScanner, WithoutHelpersWalksOnTheCallingThreadAloneAndFindsTheSameTree) {
    std::vector<FakeEntry> folders;
    for (int i = 0; i < 12; ++i) {
        folders.push_back(fakeFolder(numbered("d", i), {fakeFile("f", 100 + i), fakeFolder("inner", {fakeFile("g", 7)})}));
    }
    auto reader = std::make_shared<FakeDirectoryReader>(std::map<std::string, FakeEntry>{{"/t", fakeFolder("t", folders)}});
    std::mutex lock;
    std::set<std::thread::id> threads;
    reader->onRead = [&](const std::string&) {
        // The callback may be called from several threads if the scanner breaks the rule under
        // test, so the set is guarded even though one thread is expected.
        const std::lock_guard guard(lock);
        threads.insert(std::this_thread::get_id());
    };
    const auto alone = scan(reader, "/t", {.helpers = 0});
    EXPECT_EQ(threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
    ASSERT_TRUE(alone.root);
    // The top, 12 folders and 12 "inner" folders. This has to be checked before the second scan,
    // which uses the same reader.
    EXPECT_EQ(reader->listedPaths().size(), 25u);

    reader->onRead = nullptr;
    const auto shared = scan(reader, "/t");
    ASSERT_TRUE(shared.root);
    EXPECT_EQ(alone.root->size, shared.root->size);
    EXPECT_EQ(alone.root->fileCount, shared.root->fileCount);
    EXPECT_EQ(alone.snapshot.files, shared.snapshot.files);
    // The folders have 107 to 118 bytes, all different, so their order by size does not depend on
    // which thread finished first.
    EXPECT_EQ(names(alone.root->children), names(shared.root->children));
}
