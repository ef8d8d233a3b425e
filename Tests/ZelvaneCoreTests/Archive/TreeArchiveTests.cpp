/*
 * Checks that a tree of FileNode objects survives being written to a scan archive and read back,
 * and that damaged bytes, or trees no scan would make, are refused with the expected failure.
 * Tests typically build a small tree with the fixture helpers, turn it into bytes with encode, and
 * hand those, often changed at offsets worked out from the record layout, to TreeArchive::decode.
 * A refused archive must leave the root null and report notAnArchive for content that is not
 * acceptable, or truncated where the bytes run out after the magic. Later tests cover very deep
 * chains, chunked writing, system errors and the fuzzer's seeds.
 */
#include "ZelvaneCore/Archive/TreeArchive.h"
#include "Fixtures/TreeBuilder.h"
#include "Fixtures/TempFolder.h"
#include "Fixtures/TreeCompare.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <sys/stat.h>

using namespace zelvane;
using namespace zelvane::fixtures;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Copies the text into unsigned bytes, so that 0xff compares as 255 and not as a negative number
// where char is signed.
std::vector<std::uint8_t> bytesOf(const std::string& path) {
    const std::string bytes = fileContents(path);
    return {bytes.begin(), bytes.end()};
}

// Goes through a real file: the path overload of write fills it and the bytes are read back whole.
// The write is checked with EXPECT, so a failure is recorded without stopping the calling test.
std::vector<std::uint8_t> encode(const FileNode& root) {
    TempFolder folder;
    const auto path = folder / "tree.krscan";
    EXPECT_TRUE(TreeArchive::write(root, path).ok());
    return bytesOf(path);
}

// Folder, file, small-files and hidden nodes are all present, so each kind passes through the
// archive. The names include a comma, quotes, a line feed and bytes that are not UTF-8, which must
// come back unchanged because a name is stored as a length and plain bytes.
FileNode::Ptr everyKindTree() {
    auto small = smallFiles(700, 12);
    FileNode::Breakdown cells{};
    cells[FileClassifier::cell(FileCategory::images, AgeBucket::year)] = 500;
    cells[FileClassifier::cell(FileCategory::other, AgeBucket::older)] = 200;
    cells[0] = -1; // stored as given, whatever it means
    small->setBreakdown(cells);
    auto locked = folder("Private");
    locked->restricted = true;
    auto hidden = FileNode::make("Hidden space", FileNode::Kind::hidden, 1 << 30, 0);
    auto tree = root("/Volumes/Data",
                     {folder("Users", {file("movie.mov", 9000, FileCategory::video, AgeBucket::threeYears),
                                       file("a,b \"c\"\nd", 10, FileCategory::documents, AgeBucket::older),
                                       file("bad\xff\xfe name\x80"s, 3), small}),
                      locked, hidden, file("\xc3\xa9t\xc3\xa9", 0, FileCategory::archives)});
    return tree;
}

} // namespace

TEST(TreeArchive, RoundTripsEveryKindAndField) {
    const auto tree = everyKindTree();
    // Set after the tree is built, so the lookup on the next line has to follow the new base path
    // and not /Volumes/Data.
    tree->setBasePath("/Volumes/D\xe4ta"s); // Latin-1 bytes, not UTF-8
    auto& users = *tree->node("/Volumes/D\xe4ta/Users"s);
    users.size = 5; // a stored size that is not the sum of the children stays
    std::swap(users.children[0], users.children[1]); // nor is the order redone

    const auto read = TreeArchive::decode(encode(*tree));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(treeDifference(*tree, *read.root), "");
    ASSERT_NE(read.root->basePath(), nullptr);
    EXPECT_EQ(*read.root->basePath(), "/Volumes/D\xe4ta"s);
    // Looks the node up by its whole path, which works only if the base path and the names both
    // came back byte for byte.
    const auto odd = read.root->node("/Volumes/D\xe4ta/Users/bad\xff\xfe name\x80"s);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->size, 3);
}

TEST(TreeArchive, RootWithoutOrWithEmptyBasePathReadsBackWithout) {
    TempFolder folder;
    // An absent and an empty base path must both read back as absent: the archive has just a
    // length at that place, and zero cannot tell the two apart.
    for (const std::optional<std::string>& base : {std::optional<std::string>(), std::optional<std::string>("")}) {
        // The local TempFolder hides the helper of the same name, so the call is qualified; lookup
        // from the global scope finds the helper through the using directive.
        auto tree = ::folder("top", {file("x", 3)});
        tree->setBasePath(base);
        ASSERT_TRUE(TreeArchive::write(*tree, folder / "t").ok());
        const auto read = TreeArchive::read(folder / "t");
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read.root->basePath(), nullptr);
        EXPECT_EQ(treeDifference(*tree, *read.root), "");
    }
}

// Spells a whole archive out by hand, so a change of field order, width or byte order fails here
// even if write and decode still agree with each other.
TEST(TreeArchive, LaysOutBytesAsTheFormatSays) {
    auto tree = root("/r", {file("f", 0x0102)});
    auto small = smallFiles(7, 2);
    FileNode::Breakdown cells{};
    // Cell 39 is the last of the 40, so its value shows that the cells are written to the end and
    // in order.
    cells[39] = 0x55;
    small->setBreakdown(cells);
    // Adopting adds the child's totals to the root: 0x0102 + 7 = 0x0109 bytes and 1 + 2 = 3 files,
    // the numbers expected in the root's record below.
    tree->adopt(small);
    const auto bytes = encode(*tree);

    // Least significant byte first, so 0x0102 becomes 02 01 00 00.
    const auto u32 = [](std::uint32_t v) {
        return std::vector<std::uint8_t>{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    };
    const auto i64 = [&](std::int64_t v) {
        auto low = u32(std::uint32_t(v)), high = u32(std::uint32_t(std::uint64_t(v) >> 32));
        low.insert(low.end(), high.begin(), high.end());
        return low;
    };
    std::vector<std::uint8_t> expected{'K', 'R', 'S', 'C', 'A', 'N', '2', '\n'};
    const auto add = [&](const std::vector<std::uint8_t>& part) { expected.insert(expected.end(), part.begin(), part.end()); };
    // The base path follows the magic as a 4-byte length and its bytes, without a closing NUL.
    add(u32(2)); add({'/', 'r'});
    // A record opens with five single bytes: kind, restricted, category, age, and whether a
    // breakdown follows. Then come size, file count, name length, name and child count, and after
    // that the children's own records.
    add({0, 0, 9, 0, 0}); add(i64(0x0109)); add(i64(3)); add(u32(1)); add({'r'}); add(u32(2));
    add({1, 0, 9, 0, 0}); add(i64(0x0102)); add(i64(1)); add(u32(1)); add({'f'}); add(u32(0));
    // The fifth byte is 1 here, so 40 cells of eight bytes stand between the flags and the size.
    // The two records above have 0 there and leave those 320 bytes out.
    add({2, 0, 9, 0, 1});
    for (int cell = 0; cell < 40; ++cell) add(i64(cell == 39 ? 0x55 : 0));
    add(i64(7)); add(i64(2)); add(u32(13));
    for (const char c : std::string("smaller files")) expected.push_back(std::uint8_t(c));
    add(u32(0));
    EXPECT_EQ(bytes, expected);
}

// Damages one valid archive of 104 bytes, a 14-byte head and three records of 30, in one field at
// a time, so each failure can be put down to that field.
TEST(TreeArchive, CorruptArchivesFailWithTheirFailure) {
    const auto valid = encode(*root("/r", {folder("d", {file("f", 4)})}));
    // Offsets in `valid`: base path 8..13, root record from 14 (name "r"), its child count at 43.
    constexpr std::size_t root = 14, childCount = 14 + 5 + 16 + 4 + 1;
    // Overwrites bytes in place and keeps the length. childCount works out to 14 + 5 + 16 + 4 + 1
    // = 40, so writing 2 there changes the low byte of the root's child count from 1 to 2, and
    // childCount + 4 = 44 is the kind of the first child.
    const auto patched = [&](std::size_t at, std::vector<std::uint8_t> with) {
        auto bytes = valid;
        std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    // Enumeration values out of range give notAnArchive, while lengths and counts that lead past
    // the end give truncated. Setting the breakdown flag on the root, for example, asks for 320
    // bytes where 85 are left.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        TreeArchive::Failure failure;
    } cases[] = {
        {"empty file", {}, TreeArchive::Failure::notAnArchive},
        {"seven bytes of magic", {'K', 'R', 'S', 'C', 'A', 'N', '2'}, TreeArchive::Failure::notAnArchive},
        {"other magic", patched(6, {'1'}), TreeArchive::Failure::notAnArchive},
        {"kind 4", patched(root, {4}), TreeArchive::Failure::notAnArchive},
        {"kind 255", patched(root, {255}), TreeArchive::Failure::notAnArchive},
        {"category 10", patched(root + 2, {10}), TreeArchive::Failure::notAnArchive},
        {"age 4", patched(root + 3, {4}), TreeArchive::Failure::notAnArchive},
        {"bad kind in a child", patched(childCount + 4, {9}), TreeArchive::Failure::notAnArchive},
        {"base path longer than the file", patched(8, {0xff, 0xff, 0xff, 0x7f}), TreeArchive::Failure::truncated},
        {"name longer than the file", patched(childCount - 5, {0xff, 0xff, 0xff, 0xff}), TreeArchive::Failure::truncated},
        {"child count far beyond the file", patched(childCount, {0xff, 0xff, 0xff, 0xff}), TreeArchive::Failure::truncated},
        {"one child more than stored", patched(childCount, {2}), TreeArchive::Failure::truncated},
        {"breakdown flag with no room for cells", patched(root + 4, {1}), TreeArchive::Failure::truncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = TreeArchive::decode(c.bytes);
        EXPECT_EQ(read.root, nullptr);
        EXPECT_EQ(read.failure, c.failure);
    }

    // Tries each shorter prefix. Below 8 bytes the magic itself is incomplete, so the input is no
    // archive at all; from 8 on the magic has matched and whatever is missing counts as
    // truncation.
    for (std::size_t length = 0; length < valid.size(); ++length) {
        SCOPED_TRACE("cut after " + std::to_string(length) + " bytes");
        const auto read = TreeArchive::decode(std::span(valid).first(length));
        EXPECT_EQ(read.root, nullptr);
        EXPECT_EQ(read.failure, length < 8 ? TreeArchive::Failure::notAnArchive : TreeArchive::Failure::truncated);
    }
}

TEST(TreeArchive, RefusesTreesNoScanMakes) {
    // Each planted tree would put a path outside the scanned folder, or a node no scan makes,
    // under the live root of an administrator scan.
    const auto child = [](std::string name) { return root("/scanned", {folder(std::move(name), {file("f", 4)})}); };
    // Pushing straight into the list gives a file node a child while the sizes and counts above it
    // stay as they were.
    const auto fileWithChildren = [] {
        auto tree = root("/scanned", {file("f", 4)});
        tree->children.front()->children.push_back(file("g", 1));
        return tree;
    };
    // Changes the child after the tree is built, so the bad number sits in its record alone and
    // the root keeps its totals of 4 bytes and 1 file.
    const auto sized = [](std::int64_t size, std::int64_t count) {
        auto tree = root("/scanned", {file("f", 4)});
        tree->children.front()->size = size;
        tree->children.front()->fileCount = count;
        return tree;
    };
    const auto based = [](std::string base) {
        auto tree = root("/scanned", {file("f", 4)});
        tree->setBasePath(std::move(base));
        return tree;
    };
    const struct {
        const char* what;
        FileNode::Ptr tree;
    } cases[] = {
        {"a child named ..", child("..")},
        {"a child named .", child(".")},
        {"a child name with a slash", child("a/b")},
        {"an empty child name", child("")},
        {"a child name with NUL", child("a\0b"s)},
        {"a negative size", sized(-1, 1)},
        {"a negative file count", sized(4, -1)},
        {"a file with children", fileWithChildren()},
        {"a relative base path", based("scanned/elsewhere")},
        {"a base path with NUL", based("/scanned\0/x"s)},
    };
    // Writing these trees succeeds, which encode checks, so the refusal has to come from the
    // reader.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = TreeArchive::decode(encode(*c.tree));
        EXPECT_EQ(read.root, nullptr);
        EXPECT_EQ(read.failure, TreeArchive::Failure::notAnArchive);
    }
    // What a scan does make: the whole disk's root is named "/", names hold any other byte.
    auto disk = FileNode::make("/", FileNode::Kind::folder, 0, 0);
    disk->setBasePath("/");
    // The ban is on the exact names . and .. alone: a name that starts with dots, one that ends in
    // a dot, and one with a line feed or a byte outside UTF-8 must pass.
    disk->adopt(folder("..a", {file(" .", 1), file("\xff\n", 2)}));
    const auto read = TreeArchive::decode(encode(*disk));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(treeDifference(*disk, *read.root), "");
}

// A name no node could hold is a fault of the archive, reported as such: the root's name is
// a whole path, a child's a single name, and neither may pass the longest a node holds.
TEST(TreeArchive, RefusesNamesLongerThanANodeHolds) {
    const auto valid = encode(*root("/r", {file("f", 4)}));
    // Offsets in `valid`: the root's name length at 35 (name "r" at 39), the child's at 65
    // (name "f" at 69).
    const auto named = [&](std::size_t lengthAt, std::size_t length) {
        // Keeps what precedes the length field, writes the new length and that many n's, then
        // picks up the old bytes behind the 4-byte length and 1-byte name, hence lengthAt + 5. The
        // archive stays complete, so an over-long name cannot be mistaken for a truncated one.
        std::vector<std::uint8_t> bytes(valid.begin(), valid.begin() + std::ptrdiff_t(lengthAt));
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::uint8_t(length >> shift));
        bytes.insert(bytes.end(), length, 'n');
        bytes.insert(bytes.end(), valid.begin() + std::ptrdiff_t(lengthAt + 5), valid.end());
        return bytes;
    };
    const struct {
        const char* what;
        std::size_t lengthAt;
        std::size_t length;
        bool reads;
    } cases[] = {
        {"a root name as long as a node holds", 35, NodeName::longest, true},
        {"a root name one byte longer", 35, NodeName::longest + 1, false},
        {"a child name as long as a node holds", 65, NodeName::longest, true},
        {"a child name one byte longer", 65, NodeName::longest + 1, false},
    };
    // The limit is tried from both sides, so a reader that stops one byte early fails as surely as
    // one that lets an extra byte through.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = TreeArchive::decode(named(c.lengthAt, c.length));
        if (c.reads) {
            ASSERT_TRUE(read.ok());
            // 35 is the root's length field; the other offset belongs to its one child.
            const auto& node = c.lengthAt == 35 ? *read.root : *read.root->children.front();
            EXPECT_EQ(node.name, std::string(c.length, 'n'));
        } else {
            EXPECT_EQ(read.root, nullptr);
            EXPECT_EQ(read.failure, TreeArchive::Failure::notAnArchive);
        }
    }
}

TEST(TreeArchive, RefusesSizesThatOverflowWhenAddedUp) {
    // This is 2^63 - 1, so most / 2 + 1 is 2^62 and two of those make 2^63, one more than fits.
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // Built by hand: adopting would add the sizes up while building.
    const auto node = [](const char* name, FileNode::Kind kind, std::int64_t size, std::int64_t count,
                         std::vector<FileNode::Ptr> children = {}) {
        // Links by hand: each child gets a weak link to its parent and moves into the list, and no
        // total is touched, so a parent of size 0 can hold children whose sum would not fit.
        auto made = FileNode::make(name, kind, size, count);
        for (auto& child : children) {
            child->parent = made->weak_from_this();
            made->children.push_back(std::move(child));
        }
        return made;
    };
    const auto top = [&](std::vector<FileNode::Ptr> children, std::int64_t size = 0) {
        auto made = node("r", FileNode::Kind::folder, size, 0, std::move(children));
        made->setBasePath("/r");
        return made;
    };
    using Kind = FileNode::Kind;
    // Fills the first two cells and leaves the other 38 at zero. With -2^62 in each, the sum is
    // -2^63, which an int64 still holds, yet refusal is expected: that sum could not be negated
    // without overflow.
    const auto cells = [&](std::int64_t each) {
        auto small = node("s", Kind::smallFiles, 0, 0);
        small->setBreakdown(FileNode::Breakdown{{each, each}});
        return small;
    };
    const struct {
        const char* what;
        FileNode::Ptr tree;
    } refused[] = {
        // The two join the live root of an administrator scan.
        {"two children", top({node("a", Kind::file, most / 2 + 1, 1), node("b", Kind::file, most / 2 + 1, 1)})},
        // Collecting both subtracts them from the root.
        {"cousins", top({node("c", Kind::folder, 0, 0, {node("d", Kind::file, most, 1)}),
                         node("e", Kind::folder, 0, 0, {node("f", Kind::file, most, 1)})})},
        {"a folder and its child", top({node("g", Kind::folder, most, 0, {node("h", Kind::file, most, 1)})})},
        {"file counts", top({node("a", Kind::file, 1, most), node("b", Kind::file, 1, most)})},
        {"breakdown cells", top({cells(most)})},
        {"negative cells", top({cells(-(most / 2 + 1))})},
        {"the least cell", top({cells(std::numeric_limits<std::int64_t>::min())})},
    };
    // The cousins show that the check has to span the whole tree: each branch holds exactly most,
    // and it takes both together to pass the limit. The folder and its child show that a node's
    // own size counts on top of its children's.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const auto read = TreeArchive::decode(encode(*c.tree));
        EXPECT_EQ(read.root, nullptr);
        EXPECT_EQ(read.failure, TreeArchive::Failure::notAnArchive);
    }

    // Up to the limit the tree reads back, and the live root can take its children.
    const auto read = TreeArchive::decode(encode(*top({node("a", Kind::file, most / 2, most / 2)}, most / 2)));
    // The root's most / 2 and the child's most / 2 add up to most - 1, just inside the limit, so
    // this tree must not be refused.
    ASSERT_TRUE(read.ok());
    auto live = FileNode::make("r", Kind::folder, 0, 0);
    // The loop walks a copy of the list, so nothing that adopt does to the nodes can disturb it.
    // The live root started at zero and ends with the child's size alone.
    for (const auto& child : read.root->children.copy()) live->adopt(child);
    EXPECT_EQ(live->size, most / 2);
}

TEST(TreeArchive, ToleratesWhatTheFormatAllows) {
    const auto valid = encode(*root("/r", {file("f", 4)}));
    auto flags = valid;
    flags[14 + 1] = 2; // restricted

    // The flag byte is 2, neither 0 nor 1, and still counts as set, unlike a kind or category out
    // of range, which is refused.
    const auto restricted = TreeArchive::decode(flags);
    ASSERT_TRUE(restricted.ok());
    EXPECT_TRUE(restricted.root->restricted);
    auto small = smallFiles(8, 2);
    small->setBreakdown(FileNode::Breakdown{{8}});
    auto breakdownFlag = encode(*small);
    // With an empty base path the root's record starts at 8 + 4 = 12, and its fifth byte, at 16,
    // is the flag. The node really has a breakdown, so the cells that the flag announces are
    // there.
    breakdownFlag[8 + 4 + 4] = 7; // has-breakdown, after the empty base path

    const auto withBreakdown = TreeArchive::decode(breakdownFlag);
    ASSERT_TRUE(withBreakdown.ok());
    ASSERT_NE(withBreakdown.root->breakdown(), nullptr);
    EXPECT_EQ((*withBreakdown.root->breakdown())[0], 8);
}

TEST(TreeArchive, BytesAfterTheRootsRecordAreRefused) {
    const auto valid = encode(*root("/r", {file("f", 4)}));
    // A single zero byte is tried as well as a longer tail, so padding is no more acceptable than
    // other data.
    for (const std::vector<std::uint8_t>& extra : {std::vector<std::uint8_t>{0}, std::vector<std::uint8_t>{1, 2, 3, 4, 5}}) {
        auto withTrailing = valid;
        withTrailing.insert(withTrailing.end(), extra.begin(), extra.end());
        const auto read = TreeArchive::decode(withTrailing);
        EXPECT_EQ(read.root, nullptr);
        EXPECT_EQ(read.failure, TreeArchive::Failure::notAnArchive);
    }
    // Shows that the extra bytes alone caused the failures above.
    EXPECT_TRUE(TreeArchive::decode(valid).ok());
}

TEST(TreeArchive, NestingAsDeepAsTheBytesAllowNeedsNoDeepStack) {
    // A chain far deeper than a recursive walk could follow on a thread's stack.
    constexpr int depth = 200'000;
    auto top = FileNode::make("top", FileNode::Kind::folder, 1, 1);
    // A plain pointer is enough here, because each node is kept alive by its parent's list, up to
    // top.
    FileNode* tip = top.get();
    for (int level = 0; level < depth; ++level) {
        auto next = FileNode::make("d", FileNode::Kind::folder, 1, 1);
        next->parent = tip->weak_from_this();
        tip->children.push_back(next);
        tip = next.get();
    }
    const auto bytes = encode(*top);
    // 8 bytes of magic, 4 for the empty base path, and a record with a one-byte name for each of
    // the depth + 1 nodes; the last 2 are the rest of the name top. A nameless record is 5 + 16 +
    // 4 + 4 = 29 bytes, which makes 6,000,044 in all.
    EXPECT_EQ(bytes.size(), 8 + 4 + (depth + 1) * (TreeArchive::smallestRecord + 1) + 2);

    auto read = TreeArchive::decode(bytes);
    ASSERT_TRUE(read.ok());
    int levels = 0;
    // Counts in a loop, so the test needs no deep stack of its own. Both chains are destroyed when
    // the test ends, which puts tearing them down to the same depth.
    for (const FileNode* node = read.root.get(); !node->children.empty(); node = node->children[0].get()) ++levels;
    EXPECT_EQ(levels, depth);
    // Without its last byte the deepest node's child count is incomplete, so the shortage has to
    // be noticed at full depth.
    EXPECT_EQ(TreeArchive::decode(std::span(bytes).first(bytes.size() - 1)).failure, TreeArchive::Failure::truncated);
}

TEST(TreeArchive, WritesInChunksAndReportsFileErrors) {
    TempFolder folder;
    const auto big = wideRoot("/big", 40'000);
    {
        // The inner block ends the writer's life before the file is read back. 40,000 files have
        // to spill into further chunks, while the one-file tree further down must fit in a single
        // one.
        ChunkedFileWriter writer(folder / "big");
        ASSERT_TRUE(TreeArchive::write(*big, writer).ok());
        EXPECT_GT(writer.chunksWritten(), 1u);
    }
    const auto read = TreeArchive::read(folder / "big");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(treeDifference(*big, *read.root), "");

    {
        const auto small = root("/s", {file("x", 1)});
        ChunkedFileWriter writer(folder / "small");
        ASSERT_TRUE(TreeArchive::write(*small, writer).ok());
        EXPECT_EQ(writer.chunksWritten(), 1u);
    }
    // An existing file is replaced by the shorter archive, not overwritten in part.
    ASSERT_TRUE(TreeArchive::write(*root("/s"), folder / "big").ok());
    // Comparing with a fresh archive of the same tree would show any tail left over from the long
    // one.
    EXPECT_EQ(bytesOf(folder / "big"), encode(*root("/s")));

    EXPECT_EQ(TreeArchive::write(*big, folder / "missing/out").error, ENOENT);
    // Unlike the missing folder, /dev/full can be opened and then refuses the data, so errors met
    // while writing have to be reported too.
    EXPECT_EQ(TreeArchive::write(*big, "/dev/full").error, ENOSPC);
    EXPECT_EQ(TreeArchive::read(folder / "nothing").systemError, ENOENT);
    fs::create_directory(folder / "dir");
    EXPECT_EQ(TreeArchive::read(folder / "dir").systemError, EISDIR);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    // Nothing holds the other end of the pipe, so an ordinary blocking open would wait here for
    // good; the read has to come back with a failure.
    EXPECT_FALSE(TreeArchive::read(folder / "fifo").ok());
}

TEST(TreeArchive, FuzzSeedsAreValidArchives) {
    // The fuzzer starts from these; a seed the reader refuses would teach it nothing.
    const fs::path seeds = fs::path(ZELVANE_SOURCE_DIR) / "Tests/Fixtures/corpus/TreeArchiveFuzz";
    int count = 0;
    for (const auto& seed : fs::directory_iterator(seeds)) {
        SCOPED_TRACE(seed.path().string());
        EXPECT_TRUE(TreeArchive::read(seed.path().string()).ok());
        ++count;
    }
    // Makes an emptied seed folder fail the test, which would otherwise pass without having read a
    // single seed.
    EXPECT_GE(count, 5);
}
