// The scanner over the real file system: sizes as stat gives them, links, odd names.
#include "ZelvaneCore/DiskModel/DiskScanner.h"

#include "Fixtures/PrivateMounts.h"
#include "Fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvane;
namespace fs = std::filesystem;

namespace {


// Fills the file with real bytes, not a hole, so a non-empty one normally has blocks for the scan
// to count. The stream is a temporary: it closes at the end of the statement, before a later
// lstat.
void write(const fs::path& path, std::size_t bytes) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'z');
}

// st_blocks counts units of 512 bytes whatever the block size of the file system, so 8 blocks give
// 4096. lstat measures a link itself, not its target.
std::int64_t allocated(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

// Allocated bytes of every non-folder entry below `root`, each inode once: what the scan must total.
std::int64_t expectedTotal(const fs::path& root) {
    // Inode numbers are unique only within one device, so the key needs both.
    std::set<std::pair<dev_t, ino_t>> seen;
    std::int64_t total = 0;
    // By default this iterator lists a link to a folder without going into it, so "link to a" adds
    // its own blocks and nothing from below a.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat info {};
        ::lstat(it->path().c_str(), &info);
        if (S_ISDIR(info.st_mode)) continue;
        if (seen.insert({info.st_dev, info.st_ino}).second) total += info.st_blocks * 512;
    }
    return total;
}

// Looks at direct children only. The pointer belongs to the tree and is good only while the tree
// lives.
const FileNode* find(const FileNode& node, const std::string& name) {
    for (const auto& c : node.children) {
        if (c->name == name) return c.get();
    }
    return nullptr;
}

// The node at a relative path made of '/'-separated names.
const FileNode* at(const FileNode& root, const std::string& path) {
    const FileNode* node = &root;
    std::size_t from = 0;
    // For "a/b", from goes 0, 2, 4: the last name ends at size 3, and 4 > 3 stops the loop. A
    // missing name makes node null, which stops it too, so the caller gets null for any broken
    // path.
    while (node && from <= path.size()) {
        const auto slash = std::min(path.find('/', from), path.size());
        node = find(*node, path.substr(from, slash - from));
        from = slash + 1;
    }
    return node;
}

} // namespace

TEST(DirectoryReader, ScanMatchesStatForEveryKindOfEntry) {
    zelvane::fixtures::TempFolder temp;
    const auto& top = temp.path();
    fs::create_directories(top / "a" / "b" / "c");
    fs::create_directories(top / "empty");
    // The awkward names are a line break, a leading dash and bytes that are not valid UTF-8; each
    // must come back byte for byte, or the lookup by name below fails.
    const std::map<std::string, std::size_t> files{
        {"zero", 0}, {"one", 1}, {"page", 4096}, {"a/big", 300'000}, {"a/b/c/deep", 9000},
        {"a/line\nbreak", 12}, {"a/-dash", 5000}, {std::string("a/bad\xff\xfe utf8"), 7000}};
    for (const auto& [name, size] : files) write(top / name, size);
    // A second name for the inode of a/big: the tree may hold it under one name only, or its
    // blocks would count twice.
    fs::create_hard_link(top / "a" / "big", top / "a" / "b" / "big again");
    fs::create_directory_symlink(top / "a", top / "link to a");
    // The two links point at each other, so following either would end in ELOOP instead of a size.
    fs::create_symlink("loop2", top / "loop1");
    fs::create_symlink("loop1", top / "loop2");
    ::mkfifo((top / "fifo").c_str(), 0600);

    auto progress = std::make_shared<ScanProgress>();
    const auto root = DiskScanner(top.string(), progress).scan();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->size, expectedTotal(top));
    EXPECT_EQ(*root->basePath(), top.string());
    EXPECT_EQ(root->name, top.filename().string());

    for (const auto& [name, size] : files) {
        SCOPED_TRACE(name);
        // The linked file counts at the name whose path comes first in byte order ('/' < 'i').
        const auto* node = at(*root, name == "a/big" ? "a/b/big again" : name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->kind, FileNode::Kind::file);
        EXPECT_EQ(node->size, allocated(top / name));
    }
    // The folder c holds nothing but deep, so equality shows that the blocks of the folder itself
    // are left out.
    EXPECT_EQ(at(*root, "a/b/c")->size, allocated(top / "a/b/c/deep"));
    for (const char* name : {"link to a", "loop1", "fifo"}) {
        SCOPED_TRACE(name);
        const auto* node = find(*root, name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->kind, FileNode::Kind::file); // never followed
        EXPECT_EQ(node->size, allocated(top / name));
    }
    const auto* empty = find(*root, "empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->kind, FileNode::Kind::folder);
    EXPECT_EQ(empty->size, 0);

    // The linked file counts once, at its first path.
    EXPECT_FALSE(at(*root, "a/big"));

    const auto snapshot = progress->current();
    EXPECT_EQ(snapshot.folders, 5); // top, a, b, c, empty
    EXPECT_EQ(snapshot.bytes, root->size);
    EXPECT_EQ(snapshot.files, root->fileCount);
    EXPECT_EQ(snapshot.restricted, 0);
}

TEST(DirectoryReader, ARootGivenAsASymbolicLinkIsFollowed) {
    zelvane::fixtures::TempFolder temp;
    fs::create_directory(temp.path() / "real");
    write(temp.path() / "real" / "f", 10'000);
    fs::create_directory_symlink(temp.path() / "real", temp.path() / "alias");
    // The scan gets the link's path: the name shown keeps "alias", while the base path is
    // resolved.
    const auto root = DiskScanner((temp.path() / "alias").string(), std::make_shared<ScanProgress>()).scan();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "alias");
    EXPECT_EQ(root->size, allocated(temp.path() / "real" / "f"));
    // Every path of the tree leads to the folder itself, not through the link.
    ASSERT_NE(root->basePath(), nullptr);
    // canonical also resolves links above the temporary folder, which a plain join with "real"
    // would leave in.
    EXPECT_EQ(*root->basePath(), fs::canonical(temp.path() / "real").string());
    EXPECT_EQ(*root->children.front()->path(), fs::canonical(temp.path() / "real").string() + "/f");
    // A root that is a regular file gives no tree at all.
    EXPECT_EQ(DiskScanner((temp.path() / "real" / "f").string(), std::make_shared<ScanProgress>()).scan(), nullptr);
}

TEST(DirectoryReader, NeitherAnotherFileSystemNorABindMountIsEntered) {
    zelvane::fixtures::TempFolder temp;
    const std::string top = (temp.path() / "top").string();
    fs::create_directories(top + "/own");
    write(top + "/own/f", 10'000);
    fs::create_directories(temp.path() / "elsewhere");
    write(temp.path() / "elsewhere" / "g", 20'000);
    // The callback reports by text: "" is success, anything else says what went wrong. No answer
    // at all is a third outcome, which skips the test below.
    const auto answer = zelvane::fixtures::inPrivateMounts([&]() -> std::string {
        if (auto error = zelvane::fixtures::mountScratchVolume(top + "/usb"); !error.empty()) return error;
        write(top + "/usb/big", 50'000);
        // The same disk shown again inside the scanned folder: its bytes would count twice.
        if (auto error = zelvane::fixtures::bindMount((temp.path() / "elsewhere").string(), top + "/bound");
            !error.empty()) {
            return error;
        }
        const auto root = DiskScanner(top, std::make_shared<ScanProgress>()).scan();
        if (!root) return "no tree";
        std::set<std::string> names;
        for (const auto& child : root->children) names.insert(child->name);
        // A mount point must be missing from the children altogether; listing it with size 0 would
        // fail here too.
        if (names != std::set<std::string>{"own"}) return "entered a mount: " + std::to_string(names.size()) + " children";
        return root->size == allocated(top + "/own/f") ? "" : "counted bytes of a mount";
    });
    if (!answer) GTEST_SKIP() << "no user namespaces to mount a volume in";
    EXPECT_EQ(*answer, "");
}

TEST(DirectoryReader, AnEntryRemovedAfterTheListingCarriesItsError) {
    zelvane::fixtures::TempFolder temp;
    fs::create_directory(temp.path() / "going");
    write(temp.path() / "brief", 100);
    write(temp.path() / "stays", 100);
    // The reader is used without the scanner because its callback gives a moment between the
    // listing and the look at the later entries.
    const auto reader = DirectoryReader::system();
    const auto handle = reader->open(temp.path().string());
    ASSERT_NE(handle, DirectoryReader::invalid);
    std::vector<std::pair<std::string, DirectoryEntry>> seen;
    const int failure = reader->read(handle, [&](const DirectoryEntry& entry) {
        // Either removed entry may itself come first, since the order of a listing is not fixed.
        // It was examined while it still existed, so the checks below start at index 1.
        if (seen.empty()) { // the listing has named them all; only the first has been examined
            fs::remove(temp.path() / "going");
            fs::remove(temp.path() / "brief");
        }
        seen.emplace_back(std::string(entry.name), entry);
    });
    reader->close(handle);
    // An entry that vanished is reported in its own error field and does not fail the read as a
    // whole.
    EXPECT_EQ(failure, 0);
    ASSERT_EQ(seen.size(), 3u);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        const auto& [name, entry] = seen[i];
        SCOPED_TRACE(name);
        EXPECT_EQ(entry.error, name == "stays" ? 0 : ENOENT);
        // "going" can no longer be examined when its turn comes, yet it must still be known as a
        // folder, so its kind has to survive the failed look.
        EXPECT_EQ(entry.isDirectory, name == "going");
    }
}
