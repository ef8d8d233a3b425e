#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/DiskModel/NodeMemory.h"
#include "Fixtures/FakeDirectoryReader.h"
#include "Fixtures/TempFolder.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZELVANE_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVANE_HEAP_FROM_SANITIZER 1
#endif
#endif
#if defined(ZELVANE_HEAP_FROM_SANITIZER)
// The sanitizer's own count of the heap and its word on every block handed out; not every
// compiler ships the header that declares them.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#else
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fcntl.h>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

constexpr std::uintptr_t pageSize = 4096;

// Appending keeps GCC 12's -Wrestrict false alarm about `"a" + std::to_string(n)` away.
std::string numbered(std::string prefix, int n, std::string_view suffix = {}) {
    prefix += std::to_string(n);
    prefix += suffix;
    return prefix;
}

// Some 40 folders of 150 files each, with enough listing work between the nodes that the heap
// would leave holes among them.
std::shared_ptr<FakeDirectoryReader> sampleDisk() {
    std::vector<FakeEntry> folders;
    for (int f = 0; f < 40; ++f) {
        std::vector<FakeEntry> files;
        for (int n = 0; n < 150; ++n) {
            files.push_back(fakeFile(numbered("file-with-a-longer-name-", n, ".dat"), 1000 + n));
        }
        folders.push_back(fakeFolder(numbered("folder-", f), std::move(files)));
    }
    return std::make_shared<FakeDirectoryReader>(
        std::map<std::string, FakeEntry>{{"/disk", fakeFolder("disk", std::move(folders))}});
}

FileNode::Ptr scanSample() {
    DiskScanner scanner("/disk", std::make_shared<ScanProgress>(), {}, sampleDisk(), 1'800'000'000);
    return scanner.scan();
}

std::set<std::uintptr_t> pagesOf(const FileNode::Ptr& root) {
    std::set<std::uintptr_t> pages{reinterpret_cast<std::uintptr_t>(root.get()) / pageSize};
    root->walkDescendants([&](const FileNode::Ptr& node, const FileNode&) {
        pages.insert(reinterpret_cast<std::uintptr_t>(node.get()) / pageSize);
        return FileNode::Visit::descend;
    });
    return pages;
}

// Bytes the program holds on the heap now.
std::size_t heapInUse() {
#if defined(ZELVANE_HEAP_FROM_SANITIZER)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

#if defined(ZELVANE_HEAP_FROM_SANITIZER)
// The largest heap block any thread asked for while watched.
std::atomic<bool> watchingBlocks{false};
std::atomic<std::size_t> largestBlock{0};

void noteBlock(const volatile void*, std::size_t bytes) {
    if (!watchingBlocks.load(std::memory_order_relaxed)) return;
    std::size_t seen = largestBlock.load(std::memory_order_relaxed);
    while (bytes > seen && !largestBlock.compare_exchange_weak(seen, bytes, std::memory_order_relaxed)) {
    }
}

void noteFree(const volatile void*) {}
#endif

} // namespace

// A rescan builds its tree while the old one lives. Had a node of the new tree landed in a
// page of the old one, that page would stay with the program after the old tree is gone.
TEST(NodeMemory, ARescanSharesNoPageWithTheTreeItReplaces) {
    const FileNode::Ptr first = scanSample();
    ASSERT_TRUE(first);
    const FileNode::Ptr second = scanSample();
    ASSERT_TRUE(second);
    ASSERT_EQ(second->fileCount, 40 * 150);

    const auto oldPages = pagesOf(first);
    std::size_t shared = 0;
    for (const auto page : pagesOf(second)) shared += oldPages.count(page);
    EXPECT_EQ(shared, 0u);
}

TEST(NodeMemory, AScannedTreeGivesItsMemoryBackWhenItGoes) {
    const std::size_t before = NodeMemory::piecesHeld();
    FileNode::Ptr tree = scanSample();
    ASSERT_TRUE(tree);
    EXPECT_GT(NodeMemory::piecesHeld(), before);

    // A node that outlives its tree (a collected item, say) keeps only its own piece.
    const FileNode::Ptr kept = tree->children.front()->children.back();
    tree.reset();
    EXPECT_EQ(NodeMemory::piecesHeld(), before + 1);
    EXPECT_EQ(kept->name.rfind("file-with-a-longer-name-", 0), 0u);
    EXPECT_TRUE(kept->parent.expired());
}

TEST(NodeMemory, NodesMadeOnOneThreadCanGoOnAnother) {
    const std::size_t before = NodeMemory::piecesHeld();
    std::vector<FileNode::Ptr> made;
    std::thread maker([&] {
        const NodeMemory::Scope scope;
        for (int i = 0; i < 20'000; ++i) made.push_back(FileNode::make(numbered("n", i), FileNode::Kind::file, i, 1));
    });
    maker.join();
    EXPECT_GT(NodeMemory::piecesHeld(), before + 1) << "twenty thousand nodes fill more than one piece";
    for (int i = 0; i < 20'000; i += 997) EXPECT_EQ(made[static_cast<std::size_t>(i)]->size, i);
    made.clear();
    EXPECT_EQ(NodeMemory::piecesHeld(), before);
}

TEST(NodeMemory, OutsideAScopeNodesComeFromTheHeap) {
    const std::size_t before = NodeMemory::piecesHeld();
    EXPECT_FALSE(NodeMemory::inScope());
    {
        const NodeMemory::Scope outer;
        {
            const NodeMemory::Scope inner;
        }
        EXPECT_TRUE(NodeMemory::inScope()) << "an inner scope leaves the outer one open";
    }
    const auto node = FileNode::make("plain", FileNode::Kind::folder, 0, 0);
    EXPECT_EQ(NodeMemory::piecesHeld(), before);
}

// The names and lists of a scanned tree come from the scan's own pieces too: had they come from
// the heap, they would lie among the next scan's there and hold its pages after the tree went.
TEST(NodeMemory, AScannedTreeKeepsNothingOnTheHeap) {
    FileNode::Ptr tree = scanSample();
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->fileCount, 40 * 150);
    EXPECT_EQ(tree->children.front()->children.back()->name.rfind("file-with-a-longer-name-", 0), 0u);
    // What the heap gives back as the tree goes is what the tree held there. Measured on this
    // thread alone once the scan's threads are gone, while the whole heap may still change
    // under a scan that frees its own along the way.
    const std::size_t before = heapInUse();
    tree.reset();
    const std::size_t after = heapInUse();
    const std::size_t held = before > after ? before - after : 0;
    // Some six thousand names of thirty bytes and forty lists: well over 200 KB on the heap.
    EXPECT_LT(held, 20'000u) << "the tree held " << held << " bytes of heap";
}

// What a tree costs a node, names and lists included, built as a scan builds it: with names of
// fifteen bytes, the median on real disks, it stays within 80 bytes an entry.
TEST(NodeMemory, ATreeCostsAtMostEightyBytesAnEntry) {
    constexpr int folders = 400;
    constexpr int filesEach = 500;
    const std::size_t before = NodeMemory::piecesHeld();
    FileNode::Ptr root;
    {
        const NodeMemory::Scope scope;
        root = FileNode::make("root", FileNode::Kind::folder, 0, 0);
        std::vector<FileNode::Ptr> subfolders;
        for (int f = 0; f < folders; ++f) {
            auto folder = FileNode::make(numbered("folder-", 10000 + f, "-x"), FileNode::Kind::folder, 0, 0);
            std::vector<FileNode::Ptr> files;
            for (int n = 0; n < filesEach; ++n) {
                files.push_back(FileNode::make(numbered("file-", 100000 + n, ".dat"), FileNode::Kind::file, n, 1));
            }
            folder->adopt(files);
            subfolders.push_back(std::move(folder));
        }
        root->adopt(subfolders);
    }
    const double entries = folders * (filesEach + 1) + 1;
    const double bytes = double(NodeMemory::piecesHeld() - before) * double(NodeMemory::pieceSize);
    EXPECT_LE(bytes / entries, 80.0);
    EXPECT_EQ(root->fileCount, folders * filesEach);
    EXPECT_EQ(root->children.back()->children.front()->name, "file-100499.dat");
    root.reset();
    EXPECT_EQ(NodeMemory::piecesHeld(), before);
}

// A walking thread's heap grows to the most it ever held at once, and the C library keeps much
// of that resident after the thread is gone: a fixed cost on every scan that no tree accounts
// for. So the walk lists, sorts and gathers a large folder without any large block from the heap.
TEST(NodeMemory, AScanListsALargeFolderWithoutLargeHeapBlocks) {
#if !defined(ZELVANE_HEAP_FROM_SANITIZER)
    GTEST_SKIP() << "the heap's blocks are watched through the address sanitizer";
#else
    const TempFolder temp;
    for (const char* branch : {"a", "b", "c", "d"}) ASSERT_EQ(::mkdir((temp / branch).c_str(), 0755), 0);
    // Files and subfolders both by the thousand, with names too long to sit inside a string.
    for (int n = 0; n < 5000; ++n) {
        const int file = ::open((temp / numbered("b/a-file-with-a-long-name-", n)).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(file, 0);
        ::close(file);
    }
    for (int n = 0; n < 3000; ++n) {
        ASSERT_EQ(::mkdir((temp / numbered("c/a-folder-with-a-long-name-", n)).c_str(), 0755), 0);
    }

    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(noteBlock, noteFree) != 0;
    ASSERT_TRUE(hooked);
    DiskScannerSettings everyFile;
    everyFile.filesKeptPerFolder = 1'000'000;
    everyFile.helpers = 3;
    DiskScanner scanner(temp.path().string(), std::make_shared<ScanProgress>(), everyFile);
    largestBlock = 0;
    watchingBlocks = true;
    const FileNode::Ptr tree = scanner.scan();
    watchingBlocks = false;
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->fileCount, 5000);
    ASSERT_EQ(tree->children.size(), 4u);
    EXPECT_LT(largestBlock.load(), 16u * 1024) << "a walking thread took a block of " << largestBlock << " bytes";
#endif
}
