#include "ZelvaneCore/History/ScanSnapshot.h"

#include "Fixtures/TreeBuilder.h"

#include <gtest/gtest.h>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {
constexpr std::int64_t MB = 1'000'000, GB = 1'000'000'000;

FileNode::Ptr deepChain(const std::string& leafName, int levels, std::int64_t size) {
    FileNode::Ptr node = file(leafName, size);
    for (int level = levels; level > 0; --level) node = folder("d" + std::to_string(level), {node});
    return node;
}
} // namespace

TEST(ScanSnapshot, CaptureRecordsLargeItemsDownToTheDepthLimit) {
    auto hidden = FileNode::make("hidden", FileNode::Kind::hidden, 900 * GB, 0);
    const auto tree = root("/Volumes/Data", {
        folder("Users", {
            folder("a", {file("big.mov", 30 * GB), file("exact", 20 * MB), file("under", 20 * MB - 1)}),
            folder("tiny", {file("inside-small-folder", 19 * MB)}),
        }),
        file("edge", 20 * MB),
        folder("small", {file("x", 19'999'999)}), // below the threshold: not recorded, not visited
        smallFiles(7 * MB, 300),
        hidden,
        deepChain("leaf", 4, 30 * GB), // d1/d2/d3/d4/leaf: d4 is depth 4, its child is not recorded
    });
    const auto snapshot = ScanSnapshot::capture(*tree, std::nullopt, 1234.5);

    const std::map<std::string, std::int64_t> expected = {
        {"/Volumes/Data/Users", 30 * GB + 40 * MB - 1 + 19 * MB},
        {"/Volumes/Data/Users/a", 30 * GB + 40 * MB - 1},
        {"/Volumes/Data/Users/a/big.mov", 30 * GB},
        {"/Volumes/Data/Users/a/exact", 20 * MB},
        {"/Volumes/Data/edge", 20 * MB},
        {"/Volumes/Data/d1", 30 * GB},
        {"/Volumes/Data/d1/d2", 30 * GB},
        {"/Volumes/Data/d1/d2/d3", 30 * GB},
        {"/Volumes/Data/d1/d2/d3/d4", 30 * GB},
    };
    EXPECT_EQ(snapshot.entries, expected);
    EXPECT_EQ(snapshot.sourcePath, "/Volumes/Data");
    EXPECT_EQ(snapshot.date, 1234.5);
    // Every real child counts whatever its size, and the folded small files too; the hidden node never.
    EXPECT_EQ(snapshot.scannedBytes, tree->size - 900 * GB);
    EXPECT_FALSE(snapshot.volumeTotal.has_value());
    EXPECT_EQ(snapshot.usedBytes(), snapshot.scannedBytes);

    // The root's children are always looked at; the depth limit only stops the descent.
    for (const int shallow : {0, 1}) {
        const auto top = ScanSnapshot::capture(*tree, std::nullopt, 0, shallow);
        EXPECT_EQ(top.entries, (std::map<std::string, std::int64_t>{{"/Volumes/Data/Users", 30 * GB + 40 * MB - 1 + 19 * MB},
                                                                   {"/Volumes/Data/edge", 20 * MB},
                                                                   {"/Volumes/Data/d1", 30 * GB}}))
            << "depth limit " << shallow;
    }
}

TEST(ScanSnapshot, UsedBytesAndSourcePathOfEmptyRoots) {
    const auto bare = FileNode::make("x", FileNode::Kind::folder, 0, 0); // no base path
    const auto folderSnapshot = ScanSnapshot::capture(*bare, std::nullopt, 0);
    EXPECT_EQ(folderSnapshot.sourcePath, "/");
    EXPECT_TRUE(folderSnapshot.entries.empty());
    EXPECT_EQ(folderSnapshot.usedBytes(), 0);

    VolumeInfo volume;
    volume.total = 500 * GB;
    volume.free = 120 * GB;
    const auto volumeSnapshot = ScanSnapshot::capture(*root("/", {file("f", 5 * GB)}), volume, 0);
    EXPECT_EQ(volumeSnapshot.scannedBytes, 5 * GB);
    EXPECT_EQ(volumeSnapshot.volumeTotal, 500 * GB);
    EXPECT_EQ(volumeSnapshot.volumeFree, 120 * GB);
    EXPECT_EQ(volumeSnapshot.usedBytes(), 380 * GB); // the volume's use, not what the scan saw
    EXPECT_EQ(volumeSnapshot.entries.begin()->first, "/f");

    // Blocks kept back for the administrator are neither free nor used: what the file system
    // counts as used is recorded, kept through the file, and wins over total - free.
    volume.usedSpace = 300 * GB;
    const auto reserved = ScanSnapshot::capture(*root("/", {file("f", 5 * GB)}), volume, 0);
    EXPECT_EQ(reserved.usedBytes(), 300 * GB);
    const auto readBack = ScanSnapshot::fromJson(reserved.json());
    ASSERT_TRUE(readBack);
    EXPECT_EQ(readBack->volumeUsed, 300 * GB);
    EXPECT_EQ(readBack->usedBytes(), 300 * GB);
}

TEST(ScanSnapshot, JsonIsCompactWithEscapedSlashesAndOmitsMissingVolumeNumbers) {
    ScanSnapshot snapshot{999.75, "/a", 42, std::nullopt, std::nullopt, {{"/a/b", 7}}};
    const std::string text = snapshot.json();
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find(R"("sourcePath":"\/a")"), std::string::npos);
    EXPECT_EQ(text.find("volumeTotal"), std::string::npos);
    EXPECT_EQ(text.find("volumeFree"), std::string::npos);
    EXPECT_EQ(ScanSnapshot::fromJson(text), snapshot);

    snapshot.volumeTotal = ScanSnapshot::largestByteCount;
    snapshot.volumeFree = 0;
    EXPECT_EQ(ScanSnapshot::fromJson(snapshot.json()), snapshot);
}

// A byte figure no disk can show (negative, or beyond 2^60 bytes) makes the file no snapshot, in
// whichever place it stands: a growth of petabytes is never announced from it.
TEST(ScanSnapshot, ReadingRefusesByteFiguresNoDiskHolds) {
    const struct {
        const char* figure;
        bool isSnapshot;
    } figures[] = {
        {"0", true},
        {"1152921504606846976", true}, // 2^60
        {"1152921504606846977", false},
        {"9223372036854775807", false},
        {"18446744073709551615", false},
        {"-1", false},
        {"-9223372036854775808", false},
    };
    for (const auto& f : figures) {
        const std::string n = f.figure;
        const std::string places[] = {
            R"({"date":1,"sourcePath":"/","scannedBytes":)" + n + R"(,"entries":{}})",
            R"({"date":1,"sourcePath":"/","scannedBytes":0,"volumeTotal":)" + n + R"(,"entries":{}})",
            R"({"date":1,"sourcePath":"/","scannedBytes":0,"volumeFree":)" + n + R"(,"entries":{}})",
            R"({"date":1,"sourcePath":"/","scannedBytes":0,"volumeUsed":)" + n + R"(,"entries":{}})",
            R"({"date":1,"sourcePath":"/","scannedBytes":0,"entries":{"/a":)" + n + "}}",
        };
        for (const std::string& text : places) {
            EXPECT_EQ(ScanSnapshot::fromJson(text).has_value(), f.isSnapshot) << text;
            EXPECT_EQ(ScanSnapshot::withoutEntriesFromJson(text).has_value(), f.isSnapshot) << text;
        }
    }
    // Read without its entries, a snapshot is the same but for them.
    const ScanSnapshot whole{1, "/", 5, 10, 4, {{"/a", 3}}, 6};
    ScanSnapshot bare = whole;
    bare.entries.clear();
    EXPECT_EQ(ScanSnapshot::withoutEntriesFromJson(whole.json()), bare);
}

TEST(ScanSnapshot, ReadingAcceptsPlainSlashesAndRejectsWhatIsNoSnapshot) {
    const struct {
        const char* text;
        bool isSnapshot;
    } cases[] = {
        {R"({"date":1,"sourcePath":"/","scannedBytes":0,"entries":{}})", true},
        {R"({"date":1,"sourcePath":"\/","scannedBytes":0,"entries":{},"extra":[1]})", true},
        {R"({"date":1,"sourcePath":"/","scannedBytes":0,"entries":{},"volumeTotal":null})", true},
        {R"({"date":1.5e9,"sourcePath":"/","scannedBytes":0,"entries":{"/a":1}})", true},
        {R"({"date":1,"sourcePath":"/","scannedBytes":0.5,"entries":{}})", false},
        {R"({"date":1,"sourcePath":"/","scannedBytes":1,"entries":{"/a":2.5}})", false},
        {R"({"date":1,"sourcePath":"/","scannedBytes":1,"entries":{},"volumeFree":"9"})", false},
        {R"({"date":1,"sourcePath":"/","scannedBytes":1,"entries":{},"volumeUsed":"9"})", false},
        {R"({"date":1,"sourcePath":"/","scannedBytes":18446744073709551615,"entries":{}})", false},
        {R"({"date":"1","sourcePath":"/","scannedBytes":0,"entries":{}})", false},
        {R"({"sourcePath":"/","scannedBytes":0,"entries":{}})", false},
        {R"({"date":1,"sourcePath":"/","scannedBytes":0})", false},
        {R"({"date":1,"sourcePath":7,"scannedBytes":0,"entries":{}})", false},
        {R"({"date":1e999,"sourcePath":"/","scannedBytes":0,"entries":{}})", false},
        // Keys may repeat; the last one counts, as in a parsed document.
        {R"({"date":1,"sourcePath":"/","scannedBytes":0.5,"scannedBytes":0,"entries":{}})", true},
        {R"({"date":1,"sourcePath":"/","scannedBytes":0,"entries":{},"scannedBytes":"0"})", false},
        {R"({"date":1,"sourcePath":"/","scannedBytes":0,"entries":{"/a":0.5},"entries":{"/a":1}})", true},
        {R"({"date":1,"sourcePath":"/","scannedBytes":0,"entries":{"/a":1},"entries":[]})", false},
        {R"({"date":1,"sourcePath":"/","scannedBytes":0,"entries":{"/a":{"b":1}}})", false},
        {R"({"date":1,"sourcePath":"/","scannedBytes":0,"entries":{},"volumeTotal":{}})", false},
        {R"({"date":[1],"sourcePath":"/","scannedBytes":0,"entries":{}})", false},
        {R"({"date":1,"sourcePath":"/","scannedBytes":0,"entries":{},"other":{"a":[{"b":[]}]}})", true},
        {R"({"date":1,"sourcePath":"/","scannedBytes":0,"entries":{}} {})", false},
        {R"("just text")", false},
        {R"([1,2])", false},
        {R"({"date":1,"sourcePath":"/","scann)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ScanSnapshot::fromJson(c.text).has_value(), c.isSnapshot) << c.text;
}

TEST(ScanSnapshot, ReadingRefusesTextNoSnapshotNeedsBeforeItCostsMuch) {
    const std::string valid = R"({"date":1,"sourcePath":"/","scannedBytes":0,"entries":{"/a":1}})";
    const auto nestedIn = [&](int levels) {
        return valid.substr(0, valid.size() - 1) + R"(,"other":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
    };
    // Keys of other writers may nest a little, never as deep as a hostile file.
    EXPECT_TRUE(ScanSnapshot::fromJson(nestedIn(20)));
    EXPECT_FALSE(ScanSnapshot::fromJson(nestedIn(100)));
    EXPECT_FALSE(ScanSnapshot::fromJson(std::string(1'000'000, '[')));

    // Longer than any snapshot is, even when the rest is only spaces: refused unread.
    std::string padded = valid;
    padded.resize(ScanSnapshot::largestJson + 1, ' ');
    EXPECT_FALSE(ScanSnapshot::fromJson(padded));
}

// Two folders whose names differ only in a byte that is not UTF-8 were once one entry with the
// first one's size. Each keeps its own, and reads back in its own bytes; the source's path is
// written as it always was, and a history written before reads as it did.
TEST(ScanSnapshot, NamesThatAreNotUtf8KeepTheirBytesAndTheirSizes) {
    const auto tree = root("/home/al", {folder("sub\xe9", {file("a", 21 * MB)}), folder("sub\xe8", {file("b", 23 * MB)}),
                                        folder("100%\xff", {file("c", 22 * MB)}), folder("caf\xc3\xa9", {file("d", 24 * MB)})});
    const auto captured = ScanSnapshot::capture(*tree, std::nullopt, 1);
    EXPECT_EQ(captured.entries.at("/home/al/sub\xe9"), 21 * MB);
    EXPECT_EQ(captured.entries.at("/home/al/sub\xe8"), 23 * MB);

    const ScanSnapshot snapshot{1, "/d\xff", 1, std::nullopt, std::nullopt, captured.entries};
    const std::string json = snapshot.json();
    EXPECT_NE(json.find(R"("\/home\/al\/100%25%FF\/c":22000000)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("entries":{"\/home\/al\/café")"), std::string::npos) << json;
    const auto read = ScanSnapshot::fromJson(json);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sourcePath, "/d\xef\xbf\xbd");
    EXPECT_EQ(read->sourcePath, validUtf8(snapshot.sourcePath));
    EXPECT_EQ(read->entries, captured.entries);
    EXPECT_EQ(ScanSnapshot::withoutEntriesFromJson(json)->sourcePath, read->sourcePath);

    const auto earlier = ScanSnapshot::fromJson(R"({"date":1,"sourcePath":"\/d\ufffd","scannedBytes":1,)"
                                                R"("entries":{"\/d\ufffd\/x\ufffd":5}})");
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->entries, (std::map<std::string, std::int64_t>{{"/d\xef\xbf\xbd/x\xef\xbf\xbd", 5}}));

    const struct {
        const char* byteEntries;
        bool isSnapshot;
    } cases[] = {
        {R"({"\/a%E9":1})", true},
        {R"(null)", true},
        {R"({"\/a%E":1})", false},
        {R"({"\/a%G0":1})", false},
        {R"({"\/a%E9":"1"})", false},
        {R"([])", false},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"date":1,"sourcePath":"/","scannedBytes":0,"entries":{},"byteEntries":)") +
                                 c.byteEntries + "}";
        EXPECT_EQ(ScanSnapshot::fromJson(text).has_value(), c.isSnapshot) << text;
        EXPECT_EQ(ScanSnapshot::withoutEntriesFromJson(text).has_value(), c.isSnapshot) << text;
    }
}

// A photo library of thousands of large files, or fewer with long names, once made snapshots that
// no reader takes: its history stopped and its alerts with it. The snapshot keeps the largest
// items, parents before what they hold, within a bound that leaves the reader's limit far off.
TEST(ScanSnapshot, ALargeDiskKeepsItsLargestItemsWellWithinWhatIsRead) {
    const struct {
        const char* what;
        int files;
        std::string stem;
    } libraries[] = {
        {"thousands of photos", 9000, "IMG_holiday-by-the-sea_"},
        {"long names", 2200, std::string(240, 'n')},
    };
    for (const auto& library : libraries) {
        SCOPED_TRACE(library.what);
        const auto tree = root("/Volumes/Photos", {
            folder("Library", {wideFolder("Originals", library.files, 20 * MB, library.stem)}),
            folder("Videos", {file("trip.mov", 50 * GB)}),
            file("notes", 40 * MB),
        });
        const auto snapshot = ScanSnapshot::capture(*tree, std::nullopt, 5);
        const std::string text = snapshot.json();
        EXPECT_LE(text.size(), ScanSnapshot::largestJson / 2);
        EXPECT_EQ(ScanSnapshot::fromJson(text), snapshot);

        ASSERT_TRUE(snapshot.entriesCutAt);
        const std::int64_t cut = *snapshot.entriesCutAt;
        EXPECT_GT(snapshot.entries.size(), std::size_t(300));
        for (const char* kept : {"/Volumes/Photos/Videos/trip.mov", "/Volumes/Photos/Library",
                                 "/Volumes/Photos/Library/Originals", "/Volumes/Photos/notes"}) {
            EXPECT_TRUE(snapshot.entries.contains(kept)) << kept;
        }
        // What is kept is the largest: nothing left out is larger than anything kept.
        const auto originals = tree->node("/Volumes/Photos/Library/Originals");
        ASSERT_TRUE(originals);
        for (const auto& photo : originals->children) {
            const bool kept = snapshot.entries.contains(*photo->path());
            EXPECT_EQ(kept, photo->size > cut) << photo->name.view();
        }
        for (const auto& [path, size] : snapshot.entries) {
            EXPECT_GE(size, cut) << path;
            const std::string parent = path.substr(0, path.rfind('/'));
            EXPECT_TRUE(parent == snapshot.sourcePath || snapshot.entries.contains(parent)) << path;
        }
    }
    // A disk whose large items all fit leaves nothing out, and says so.
    const auto small = ScanSnapshot::capture(*root("/Volumes/Photos", {wideFolder("Originals", 50, 20 * MB)}), std::nullopt, 5);
    EXPECT_EQ(small.entries.size(), std::size_t(51));
    EXPECT_FALSE(small.entriesCutAt);
    EXPECT_EQ(small.json().find("entriesCutAt"), std::string::npos);
}
