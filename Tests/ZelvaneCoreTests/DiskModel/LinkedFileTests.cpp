#include "ZelvaneCore/DiskModel/LinkedFile.h"

#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/Platform/ItemRemoval.h"
#include "Fixtures/DiskFixture.h"
#include "Fixtures/FakeDirectoryReader.h"
#include "Fixtures/TreeCompare.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

FileNode::Ptr scanned(const std::string& folder) {
    DiskScanner scanner(folder, std::make_shared<ScanProgress>());
    return scanner.scan();
}

FakeEntry linked(std::string name, std::int64_t size, std::uint64_t fileID) {
    auto file = fakeFile(std::move(name), size);
    file.fileID = 1000 + fileID;
    file.linkCount = 2;
    return file;
}

std::vector<FakeEntry> numberedFiles(const std::string& stem, int count, std::int64_t size) {
    std::vector<FakeEntry> files;
    for (int n = 0; n < count; ++n) files.push_back(fakeFile(stem + std::to_string(n), size + n));
    return files;
}

FakeEntry withFiles(FakeEntry folder, std::vector<FakeEntry> more) {
    folder.children.insert(folder.children.end(), more.begin(), more.end());
    return folder;
}

// Files of two names, each pair split over two folders of the home, so a walk meets one name
// or the other first as the home lists its folders. Every folder's size differs, so only where
// the bytes are counted decides the order of the home's folders.
std::vector<FakeEntry> homeFolders() {
    return {
        fakeFolder("Videos", {linked("film.mkv", 400'000'000, 1), fakeFile("trip.mkv", 100'000'000)}),
        fakeFolder("Downloads", {linked("film-link.mkv", 400'000'000, 1), fakeFile("setup.zip", 50'000'000)}),
        fakeFolder("Music", {linked("song.flac", 7'000'000, 2), fakeFile("other.flac", 3'000'000)}),
        fakeFolder(".local", {fakeFolder("share", {fakeFolder("Trash", {fakeFolder("files", {
                                  linked("song.flac", 7'000'000, 2)})})})}),
        // Folded among a hundred larger files in one folder, a node of its own in the other.
        withFiles(fakeFolder("Docs", {linked("report.pdf", 500, 3)}), numberedFiles("page-", 120, 1'000)),
        fakeFolder("Archive", {linked("report-copy.pdf", 500, 3), fakeFile("index.txt", 20)}),
        // The only file folded where it is not counted, and the only one folded where it is.
        withFiles(fakeFolder("Photos", {linked("pic.jpg", 100, 4)}), numberedFiles("img-", 100, 2'000)),
        fakeFolder("Albums", {linked("pic.jpg", 100, 4), fakeFile("cover.jpg", 30)}),
        withFiles(fakeFolder("Backup", {linked("notes.txt", 10, 5)}), numberedFiles("part-", 100, 5'000)),
        fakeFolder("Work", {linked("notes.txt", 10, 5), fakeFile("plan.txt", 40)}),
        // Equal sizes: files of one name, then those of several in listing order, then folders.
        fakeFolder("Same", {fakeFile("z.bin", 4096), linked("n.bin", 4096, 6), fakeFolder("sub", {fakeFile("s.bin", 4096)}),
                            fakeFile("a.bin", 4096), linked("m.bin", 4096, 7)}),
        fakeFolder("Tail", {linked("m.bin", 4096, 7), linked("n.bin", 4096, 6), fakeFile("t.bin", 7)}),
    };
}

std::shared_ptr<FakeDirectoryReader> homeDisk(bool reversed) {
    auto folders = homeFolders();
    if (reversed) std::reverse(folders.begin(), folders.end());
    std::map<std::string, FakeEntry> mounted{{"/home", fakeFolder("home", folders)}};
    for (const auto& folder : folders) mounted.emplace("/home/" + folder.name, folder);
    return std::make_shared<FakeDirectoryReader>(std::move(mounted));
}

// On one thread the walk meets the folders in listing order, so which name comes first is fixed.
FileNode::Ptr scannedOnOneThread(const std::shared_ptr<FakeDirectoryReader>& disk, const std::string& path,
                                 DiskScannerSettings settings = {}) {
    settings.helpers = 0;
    DiskScanner scanner(path, std::make_shared<ScanProgress>(), settings, disk, 1'800'000'000);
    return scanner.scan();
}

} // namespace

// A folder scanned again counts what it holds itself, a name of a file counted elsewhere
// included; the names it held before are forgotten, so a later deletion of the counted name
// moves nothing into the folder a second time.
TEST(LinkedFile, AFolderScannedAgainKeepsItsOwnNamesOnly) {
    const ScratchTree disk;
    disk.write("tree/big.iso", std::string(300'000, 'b')); // the tree's own files are met first
    disk.hardLink("tree/folder/big copy.iso", "tree/big.iso");
    disk.write("tree/folder/notes.txt", std::string(5'000, 'n'));
    const auto tree = scanned(disk.at("tree"));
    ASSERT_TRUE(tree);
    const auto folder = tree->node(disk.at("tree/folder"));
    const auto fresh = scanned(disk.at("tree/folder"));
    ASSERT_TRUE(folder && fresh);
    folder->replaceContents(*fresh);

    const auto counted = tree->node(disk.at("tree/big.iso"));
    ASSERT_TRUE(counted);
    ASSERT_TRUE(ItemRemoval::permanently(disk.at("tree/big.iso"), {}).ok);
    counted->detach();
    LinkedFile::itemRemoved(counted);
    const auto again = scanned(disk.at("tree"));
    ASSERT_TRUE(again);
    EXPECT_EQ(treeDifference(*again, *tree), "");
}

// Whichever name a walk meets first, the file is counted at the name whose path comes first in
// byte order, and the folders it moves between keep what a scan would give them.
TEST(LinkedFile, AFileOfSeveralNamesIsCountedAtItsFirstPathWhicheverNameIsMetFirst) {
    const auto inOrder = scannedOnOneThread(homeDisk(false), "/home");
    const auto reversed = scannedOnOneThread(homeDisk(true), "/home");
    ASSERT_TRUE(inOrder && reversed);
    EXPECT_EQ(treeDifference(*inOrder, *reversed), "");

    struct Case {
        const char* counted;
        const char* notCounted;
    };
    for (const auto& tree : {inOrder, reversed}) {
        for (const auto& [counted, notCounted] : {Case{"/home/Downloads/film-link.mkv", "/home/Videos/film.mkv"},
                                                  Case{"/home/.local/share/Trash/files/song.flac", "/home/Music/song.flac"},
                                                  Case{"/home/Archive/report-copy.pdf", "/home/Docs/report.pdf"},
                                                  Case{"/home/Albums/pic.jpg", "/home/Photos/pic.jpg"}}) {
            EXPECT_TRUE(tree->node(counted)) << counted;
            EXPECT_FALSE(tree->node(notCounted)) << notCounted;
        }
        EXPECT_EQ(tree->node("/home/Videos")->size, 100'000'000);
        EXPECT_EQ(tree->fileCount, 344 - 7) << "every name listed, less each second name";
        // Folded where it is counted, and no fold left where it is not.
        const auto backup = tree->node("/home/Backup");
        EXPECT_EQ(backup->children.back()->kind, FileNode::Kind::smallFiles);
        EXPECT_EQ(backup->children.back()->size, 10);
        EXPECT_EQ(tree->node("/home/Photos")->children.back()->kind, FileNode::Kind::file);
        std::vector<std::string> same;
        for (const auto& child : tree->node("/home/Same")->children) same.push_back(child->name);
        EXPECT_EQ(same, (std::vector<std::string>{"z.bin", "a.bin", "n.bin", "m.bin", "sub"}));
    }
}

// Paths are compared whole, "/" and all: a folder whose name begins a sibling's comes after it
// when the sibling's next byte sorts before "/", and before it otherwise, and a file whose name
// begins with a folder's name and a "." comes before what lies in the folder.
TEST(LinkedFile, APathComesFirstByItsBytesWhereOneNameBeginsAnother) {
    const auto disk = [](bool reversed) {
        std::vector<FakeEntry> folders{
            fakeFolder("Music", {linked("song.flac", 7'000'000, 1), fakeFile("a.flac", 1'000)}),
            fakeFolder("Music-old", {linked("song.flac", 7'000'000, 1), fakeFile("b.flac", 2'000)}),
            fakeFolder("Pics", {linked("a.jpg", 50'000, 2), fakeFile("c.jpg", 3'000)}),
            fakeFolder("Pics0", {linked("a.jpg", 50'000, 2), fakeFile("d.jpg", 4'000)}),
            fakeFolder("doc", {linked("x", 30'000, 3), fakeFile("e", 5'000)}),
        };
        if (reversed) std::reverse(folders.begin(), folders.end());
        std::map<std::string, FakeEntry> mounted;
        for (const auto& folder : folders) mounted.emplace("/home/" + folder.name, folder);
        auto all = folders;
        all.insert(reversed ? all.begin() : all.end(), linked("doc.txt", 30'000, 3));
        mounted.emplace("/home", fakeFolder("home", all));
        return std::make_shared<FakeDirectoryReader>(std::move(mounted));
    };
    const auto inOrder = scannedOnOneThread(disk(false), "/home");
    const auto reversed = scannedOnOneThread(disk(true), "/home");
    ASSERT_TRUE(inOrder && reversed);
    EXPECT_EQ(treeDifference(*inOrder, *reversed), "");
    for (const auto& tree : {inOrder, reversed}) {
        EXPECT_TRUE(tree->node("/home/Music-old/song.flac"));
        EXPECT_FALSE(tree->node("/home/Music/song.flac"));
        EXPECT_TRUE(tree->node("/home/Pics/a.jpg"));
        EXPECT_FALSE(tree->node("/home/Pics0/a.jpg"));
        EXPECT_TRUE(tree->node("/home/doc.txt"));
        EXPECT_FALSE(tree->node("/home/doc/x"));
        EXPECT_EQ(tree->node("/home/Music")->size, 1'000);
        EXPECT_EQ(tree->node("/home/doc")->size, 5'000);
        EXPECT_EQ(tree->size, 7'000'000 + 50'000 + 30'000 + 15'000);
    }
}

// A folder scanned again counts a file of several names only where a scan of the whole tree
// would: not a second time when the tree counts it at a name outside the folder, and again
// when the counted name lay inside.
TEST(LinkedFile, AFolderScannedAgainCountsNoFileTheTreeCountsOutsideIt) {
    const auto disk = homeDisk(false);
    const auto whole = scannedOnOneThread(disk, "/home");
    ASSERT_TRUE(whole);
    DiskScannerSettings settings;
    settings.keepsLinksMetOnce = true;
    for (const auto& folder : homeFolders()) {
        const auto tree = scannedOnOneThread(disk, "/home");
        const auto fresh = scannedOnOneThread(disk, "/home/" + folder.name, settings);
        ASSERT_TRUE(tree && fresh);
        tree->node("/home/" + folder.name)->replaceContents(*fresh);
        EXPECT_EQ(treeDifference(*whole, *tree), "") << folder.name << " scanned again";

        // The records of the tree and of the fresh scan are one: the bytes move on a deletion.
        const auto counted = tree->node("/home/Downloads/film-link.mkv");
        EXPECT_TRUE(counted) << folder.name << " scanned again";
        if (!counted) continue;
        counted->detach();
        LinkedFile::itemRemoved(counted);
        EXPECT_TRUE(tree->node("/home/Videos/film.mkv")) << folder.name << " scanned again";
    }
}
