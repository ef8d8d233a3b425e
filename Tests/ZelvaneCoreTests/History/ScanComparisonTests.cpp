/*
 * Checks how the difference between two snapshots is boiled down to the few paths that explain it.
 * ScanComparison::changes takes the older and the newer snapshot, a minimum change in bytes and a
 * limit on the number of results. The expected lists show a walk down from the source path: a
 * folder gives way to children that account for enough of its change, and otherwise stands for
 * itself. Results come largest change first, whichever its direction, with ties ordered by path.
 */
#include "ZelvaneCore/History/ScanComparison.h"

#include <gtest/gtest.h>

using namespace zelvane;

namespace {
constexpr std::int64_t MB = 1'000'000, GB = 1'000'000'000;

// Only entries and source vary between snapshots; the date and scanned bytes stay 0 and the volume
// numbers empty, so the expected changes rest on the entries alone.
ScanSnapshot snapshotOf(std::map<std::string, std::int64_t> entries, std::string source = "/") {
    return ScanSnapshot{0, std::move(source), 0, std::nullopt, std::nullopt, std::move(entries)};
}
} // namespace

TEST(ScanComparison, ExplainsGrowthWhereItHappened) {
    const auto old = snapshotOf({{"/Users", 100 * GB}, {"/Users/a", 60 * GB}, {"/Users/a/Movies", 30 * GB},
                                 {"/Users/a/Code", 20 * GB}, {"/Applications", 30 * GB}});
    const auto now = snapshotOf({{"/Users", 112 * GB}, {"/Users/a", 71 * GB}, {"/Users/a/Movies", 40 * GB},
                                 {"/Users/a/Code", 20'500 * MB}, {"/Applications", 30'040 * MB}, {"/opt", 60 * MB}});
    // Movies grew by 10 of the 11 GB of /Users/a, so both folders above it drop out. Code's 500 MB
    // is under a fifth of that change, and the 40 MB of /Applications is below the 50 MB minimum.
    // /opt is new and counts from 0.
    const std::vector<ScanChange> expected = {{"/Users/a/Movies", 30 * GB, 40 * GB}, {"/opt", 0, 60 * MB}};
    EXPECT_EQ(ScanComparison::changes(old, now, 50 * MB, 40), expected);
}

// A folder growing by 10 GB needs a child with a change of at least 2 GB to explain it. With
// children at +1.9 and +1 GB the folder is reported; with +3 and +1 GB only the first child is,
// and the rest goes unmentioned.
TEST(ScanComparison, ReportsByTheFifthOfTheParentsChange) {
    const struct {
        const char* what;
        std::map<std::string, std::int64_t> before, after;
        std::vector<ScanChange> expected;
    } cases[] = {
        {"identical snapshots", {{"/a", 5 * GB}}, {{"/a", 5 * GB}}, {}},
        {"children all under a fifth: the folder itself",
         {{"/f", 10 * GB}, {"/f/x", 1 * GB}, {"/f/y", 1 * GB}},
         {{"/f", 20 * GB}, {"/f/x", 2'900 * MB}, {"/f/y", 2 * GB}},
         {{"/f", 10 * GB, 20 * GB}}},
        {"only the child above a fifth is explained",
         {{"/f", 10 * GB}, {"/f/x", 1 * GB}, {"/f/y", 1 * GB}},
         {{"/f", 20 * GB}, {"/f/x", 4 * GB}, {"/f/y", 2 * GB}},
         {{"/f/x", 1 * GB, 4 * GB}}},
        {"exactly the minimum at the top is reported", {{"/a", 1 * GB}}, {{"/a", 1 * GB + 50 * MB}},
         {{"/a", 1 * GB, 1 * GB + 50 * MB}}},
        {"one byte less is not", {{"/a", 1 * GB}}, {{"/a", 1 * GB + 50 * MB - 1}}, {}},
        {"gone and new paths", {{"/gone", 3 * GB}}, {{"/new", 1 * GB}},
         {{"/gone", 3 * GB, 0}, {"/new", 0, 1 * GB}}},
        {"equal magnitudes ordered by path", {{"/b", 2 * GB}, {"/a", 1 * GB}}, {{"/b", 1 * GB}, {"/a", 2 * GB}},
         {{"/a", 1 * GB, 2 * GB}, {"/b", 2 * GB, 1 * GB}}},
        {"changes inside an unchanged folder stay unseen",
         {{"/f", 10 * GB}, {"/f/x", 5 * GB}, {"/f/y", 5 * GB}},
         {{"/f", 10 * GB}, {"/f/x", 6 * GB}, {"/f/y", 4 * GB}}, {}},
        {"paths outside the source are never reached", {{"/elsewhere/x", 1 * GB}}, {{"/elsewhere/x", 9 * GB}}, {}},
        {"the source itself as an entry neither loops nor reports",
         {{"/", 1 * GB}, {"/a", 1 * GB}}, {{"/", 5 * GB}, {"/a", 5 * GB}}, {{"/a", 1 * GB, 5 * GB}}},
    };
    for (const auto& c : cases) {
        // Each pair uses the default source "/", so an entry counts only if the walk from there
        // reaches it: /elsewhere/x has no /elsewhere entry to lead to it.
        EXPECT_EQ(ScanComparison::changes(snapshotOf(c.before), snapshotOf(c.after), 50 * MB, 40), c.expected) << c.what;
    }
}

TEST(ScanComparison, ExplainsBelowAFolderSourceAndHonoursTheLimit) {
    const auto old = snapshotOf({{"/home/al/a", 1 * GB}, {"/home/al/b", 1 * GB}, {"/home/al/c", 1 * GB}}, "/home/al");
    const auto now = snapshotOf({{"/home/al/a", 4 * GB}, {"/home/al/b", 3 * GB}, {"/home/al/c", 2 * GB}}, "/home/al");
    EXPECT_TRUE(ScanComparison::changes(old, now, 50 * MB, 0).empty());
    // The changes are 3, 2 and 1 GB, so a limit of 2 must drop c, the smallest. Cutting before
    // sorting could lose a larger one.
    const auto two = ScanComparison::changes(old, now, 50 * MB, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].path, "/home/al/a");
    EXPECT_EQ(two[1].path, "/home/al/b");
    EXPECT_EQ(ScanComparison::changes(old, now, 50 * MB, 99).size(), 3u);
}

TEST(ScanComparison, ExtremeSizesFromForeignFilesDoNotOverflow) {
    // The true differences do not fit in 64 bits, so delta() has to stop at the end of the range.
    // The child shrinks while its parent grows and still explains it: sizes of change are compared
    // without their sign, which INT64_MIN cannot simply be negated for.
    const auto old = snapshotOf({{"/a", INT64_MIN}, {"/a/b", INT64_MAX}});
    const auto now = snapshotOf({{"/a", INT64_MAX}, {"/a/b", INT64_MIN}});
    const auto result = ScanComparison::changes(old, now, 50 * MB, 40);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].path, "/a/b");
    EXPECT_EQ(result[0].delta(), INT64_MIN);
}

// A snapshot that kept only its largest items says where it cut: an item it does not hold may
// only have been left out, so it is neither gone nor new, and its folder's change is told whole.
TEST(ScanComparison, ItemsLeftOutByTheBoundAreNeitherGoneNorNew) {
    const auto whole = snapshotOf({{"/p", 10 * GB}, {"/p/a", 5 * GB}, {"/p/small", 300 * MB}, {"/q", 2 * GB}, {"/q/x", 1 * GB}});
    auto cut = snapshotOf({{"/p", 10'500 * MB}, {"/p/a", 5 * GB}, {"/q", 3 * GB}, {"/q/x", 2 * GB}, {"/r", 1 * GB}});
    // Only this snapshot has a bound, so a path missing from it is uncertain, while one missing
    // from the other is really absent.
    cut.entriesCutAt = 400 * MB;

    // /p grew by 500 MB. Were /p/small taken as gone, its 300 MB would exceed the fifth, 100 MB,
    // and be reported in place of /p. /r is new because the older snapshot left nothing out.
    const std::vector<ScanChange> forwards = {{"/q/x", 1 * GB, 2 * GB}, {"/r", 0, 1 * GB}, {"/p", 10 * GB, 10'500 * MB}};
    EXPECT_EQ(ScanComparison::changes(whole, cut, 50 * MB, 40), forwards);
    // The other way round: what the whole snapshot lacks is still gone.
    const std::vector<ScanChange> backwards = {{"/q/x", 2 * GB, 1 * GB}, {"/r", 1 * GB, 0}, {"/p", 10'500 * MB, 10 * GB}};
    EXPECT_EQ(ScanComparison::changes(cut, whole, 50 * MB, 40), backwards);
}
