#include "ZelvaneCore/DiskModel/ScanProgress.h"

#include <gtest/gtest.h>

using namespace zelvane;

namespace {

void expectSame(const ScanProgress::Snapshot& reading, const ScanProgress::Snapshot& truth) {
    EXPECT_EQ(reading.completed, truth.completed);
    EXPECT_EQ(reading.topLevelFolders, truth.topLevelFolders);
    EXPECT_EQ(reading.looseBytes, truth.looseBytes);
    EXPECT_EQ(reading.files, truth.files);
    EXPECT_EQ(reading.folders, truth.folders);
    EXPECT_EQ(reading.bytes, truth.bytes);
    EXPECT_EQ(reading.restricted, truth.restricted);
    EXPECT_EQ(reading.currentPath, truth.currentPath);
}

} // namespace

TEST(ScanProgress, AReadingCatchesUpInPlaceWithWhatFinishedSince) {
    ScanProgress progress;
    ScanProgress::Snapshot reading;
    progress.update(reading);
    expectSame(reading, progress.current());

    progress.setTopLevel(4, 300);
    progress.complete("alpha", 10);
    progress.addFolder(2, 10, 0, "/scan/alpha");
    progress.update(reading);
    expectSame(reading, progress.current());
    // Room for every folder the scan announced is taken at once: later polls append to the
    // same list instead of moving it into a larger one.
    const auto* held = reading.completed.data();
    EXPECT_GE(reading.completed.capacity(), 4u);

    progress.complete("beta", 20);
    progress.complete("gamma", 30);
    progress.addFolder(5, 50, 1, "/scan/gamma/deep");
    progress.addUnopenable("/scan/delta");
    progress.update(reading);
    expectSame(reading, progress.current());
    progress.complete("delta", 0);
    progress.update(reading);
    progress.update(reading); // nothing new: nothing added twice
    expectSame(reading, progress.current());
    EXPECT_EQ(reading.completed.data(), held);
}

TEST(ScanProgress, AReadingOfALongerScanStartsAgain) {
    ScanProgress earlier;
    for (const char* name : {"a", "b", "c"}) earlier.complete(name, 1);
    ScanProgress::Snapshot reading;
    earlier.update(reading);

    ScanProgress later;
    later.complete("z", 7);
    later.update(reading);
    expectSame(reading, later.current());
}

TEST(ScanProgress, NodesAreHandedOverInTheWatchersOwnList) {
    ScanProgress progress;
    std::vector<FileNode::Ptr> list;
    list.reserve(64);
    list.push_back(FileNode::make("taken before", FileNode::Kind::folder, 1, 0));
    const FileNode::Ptr* room = list.data();
    progress.deliver({FileNode::make("a", FileNode::Kind::folder, 3, 1), FileNode::make("b", FileNode::Kind::file, 2, 1)});
    progress.takeNodes(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->name, "a");
    EXPECT_EQ(list[1]->name, "b");
    // The scanner's next nodes go into the room the watcher handed over, emptied, so the
    // watcher never frees a list a scanning thread grew.
    progress.deliverUnlessCancelled(FileNode::make("c", FileNode::Kind::folder, 1, 1));
    std::vector<FileNode::Ptr> next;
    progress.takeNodes(next);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]->name, "c");
    EXPECT_EQ(next.data(), room);
    progress.takeNodes(next);
    EXPECT_TRUE(next.empty());
}
