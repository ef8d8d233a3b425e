/*
 * Checks which alerts a scan raises when set beside the previous one, and the exact words they
 * carry. Small builders make snapshots of a volume or a folder and settings with one rule switched
 * on, so a case fails for one rule alone. Each test hands the previous snapshot, the current one,
 * a display name, settings, the home path and a date writer to AlertRules::evaluate, then compares
 * the returned alerts. Low space is tested first, then growth, then both at once.
 */
#include "ZelvaneCore/History/AlertRules.h"

#include <gtest/gtest.h>

using namespace zelvane;

namespace zelvane {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// DiskAlert; elsewhere a failed comparison would not use it.
void PrintTo(const DiskAlert& alert, std::ostream* out) {
    *out << (alert.kind == DiskAlert::Kind::growth ? "growth" : "lowSpace") << " \"" << alert.title << "\" \""
         << alert.body << "\"";
}
} // namespace zelvane

namespace {
constexpr std::int64_t MB = 1'000'000, GB = 1'000'000'000;

// Leaves volumeUsed unset, so the free share comes from free and total alone. The date is 0, which
// writtenDate turns into 1 Jan 1970.
ScanSnapshot volume(std::int64_t total, std::int64_t free) {
    return ScanSnapshot{0, "/", 0, total, free, {}};
}
// Without volume numbers the low-space rule has nothing to judge, and growth is measured by the
// scanned bytes.
ScanSnapshot folderOf(std::int64_t scanned, std::map<std::string, std::int64_t> entries = {}, double date = 0) {
    return ScanSnapshot{date, "/Users/a", scanned, std::nullopt, std::nullopt, std::move(entries)};
}
// The 10.0 is a percentage of the disk; the growth amount is filled in but its rule is off.
AlertSettings lowSpaceOnly() { return {true, 10.0, false, 5 * GB}; }
AlertSettings growthOnly(std::int64_t bytes = 5 * GB) { return {false, 10.0, true, bytes}; }

// Whole seconds of this size are exact in a double, so writtenDate can compare with ==.
constexpr double dec16 = 1'797'379'200; // 2026-12-16 00:00 UTC

// The application writes dates in the user's locale; here, a writer whose output is plain to see.
std::string writtenDate(double seconds) { return seconds == dec16 ? "16 Dec 2026" : "1 Jan 1970"; }
} // namespace

TEST(AlertRulesTest, LowSpaceAlertsWhenFreeSpaceCrossesTheThreshold) {
    const struct {
        const char* what;
        std::optional<ScanSnapshot> previous;
        ScanSnapshot current;
        bool alerts;
    } cases[] = {
        {"a folder has no volume numbers", std::nullopt, folderOf(1), false},
        {"a volume of capacity 0", std::nullopt, volume(0, 0), false},
        {"exactly at the threshold", std::nullopt, volume(100 * GB, 10 * GB), false},
        {"just below", std::nullopt, volume(100 * GB, 10 * GB - 1), true},
        {"still below after a scan below", volume(100 * GB, 9 * GB), volume(100 * GB, 8 * GB), false},
        {"below again after a scan above", volume(100 * GB, 11 * GB), volume(100 * GB, 8 * GB), true},
        {"a previous folder snapshot does not suppress", folderOf(1), volume(100 * GB, 8 * GB), true},
        {"a previous volume of capacity 0 does not suppress", volume(0, 0), volume(100 * GB, 8 * GB), true},
    };
    // The limit itself is still enough space: 10 GB free of 100 GB is quiet, one byte less alerts.
    // A previous volume already below the limit silences the alert, so it comes once per crossing
    // and not with each scan.
    for (const auto& c : cases) {
        EXPECT_EQ(AlertRules::evaluate(c.previous, c.current, "Disk", lowSpaceOnly(), "/Users/a", writtenDate).size(),
                  c.alerts ? 1u : 0u) << c.what;
    }
    // 5% free would alert under the 10% limit, so the empty result comes from the switch being
    // off.
    EXPECT_TRUE(AlertRules::evaluate(std::nullopt, volume(100 * GB, 5 * GB), "Disk",
                                     {false, 10.0, false, 0}, "/Users/a", writtenDate).empty());
}

TEST(AlertRulesTest, LowSpaceWordsRoundHalvesAwayFromZero) {
    // 19 GB of 200 GB is 9.5%: below the limit, yet written as 10%. The rule must therefore
    // compare the unrounded share.
    const auto alerts = AlertRules::evaluate(std::nullopt, volume(200 * GB, 19 * GB), "Macintosh HD", lowSpaceOnly(), "", writtenDate);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], (DiskAlert{DiskAlert::Kind::lowSpace, "Macintosh HD is almost full", "19 GB free, 10% of the disk."}));
}

// A file system that keeps blocks back for the administrator: the free share is of what df
// shares out, used and free, as the disk's bar shows it, not of the whole capacity.
TEST(AlertRulesTest, LowSpaceSharesOutUsedAndFreeAsDfDoes) {
    const auto withUsed = [](std::int64_t total, std::int64_t used, std::int64_t free) {
        ScanSnapshot snapshot = volume(total, free);
        snapshot.volumeUsed = used;
        return snapshot;
    };
    // 10 GB out of 150 + 10 GB is 6.25%, written as 6%; measured against the full 200 GB it would
    // be 5%.
    const auto alerts = AlertRules::evaluate(std::nullopt, withUsed(200 * GB, 150 * GB, 10 * GB), "Data", lowSpaceOnly(), "", writtenDate);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].body, "10 GB free, 6% of the disk.");
    // 9 GB of 100 GB, but df calls the disk 85 % used: not almost full.
    EXPECT_TRUE(AlertRules::evaluate(std::nullopt, withUsed(100 * GB, 50 * GB, 9 * GB), "Data", lowSpaceOnly(), "", writtenDate).empty());
    // Full for the user, whatever is kept back.
    EXPECT_EQ(AlertRules::evaluate(std::nullopt, withUsed(100 * GB, 95 * GB, 0), "Data", lowSpaceOnly(), "", writtenDate).at(0).body,
              "0 bytes free, 0% of the disk.");
}

// The threshold is inclusive, unlike the low-space one: from 10 to 15 GB alerts at 5 GB. In the
// Movies case the folder grows by 12 GB while Old shrinks by 20 GB; Old is the larger change, but
// only a growing one may be named.
TEST(AlertRulesTest, GrowthAlertsAtTheThresholdAndNamesTheLargestGrowingChange) {
    const struct {
        const char* what;
        std::optional<ScanSnapshot> previous;
        ScanSnapshot current;
        AlertSettings settings;
        std::vector<DiskAlert> expected;
    } cases[] = {
        {"no previous snapshot", std::nullopt, folderOf(50 * GB), growthOnly(), {}},
        {"one byte short", folderOf(10 * GB), folderOf(15 * GB - 1), growthOnly(), {}},
        {"exactly the threshold, no growing change", folderOf(10 * GB, {}, dec16), folderOf(15 * GB),
         growthOnly(), {{DiskAlert::Kind::growth, "Home grew by 5 GB", "Since 16 Dec 2026."}}},
        {"the shrinking largest change is passed over",
         folderOf(10 * GB, {{"/Users/a/Old", 30 * GB}, {"/Users/a/Movies", 2 * GB}}, dec16),
         folderOf(22 * GB, {{"/Users/a/Old", 10 * GB}, {"/Users/a/Movies", 14 * GB}}), growthOnly(),
         {{DiskAlert::Kind::growth, "Home grew by 12 GB", "Since 16 Dec 2026. Mostly ~/Movies (+12 GB)."}}},
        {"paths outside the home stay whole", folderOf(0, {}, dec16),
         ScanSnapshot{0, "/Users/a", 6 * GB, std::nullopt, std::nullopt, {}}, growthOnly(),
         {{DiskAlert::Kind::growth, "Home grew by 6 GB", "Since 16 Dec 2026."}}},
        {"volume numbers measure the growth, not the scan",
         ScanSnapshot{dec16, "/", 1 * GB, 500 * GB, 300 * GB, {}}, ScanSnapshot{0, "/", 1 * GB, 500 * GB, 290 * GB, {}},
         growthOnly(), {{DiskAlert::Kind::growth, "Home grew by 10 GB", "Since 16 Dec 2026."}}},
        {"a negative threshold shows shrinking as 0", folderOf(10 * GB, {}, dec16), folderOf(9 * GB), growthOnly(-5 * GB),
         {{DiskAlert::Kind::growth, "Home grew by 0 bytes", "Since 16 Dec 2026."}}},
    };
    for (const auto& c : cases) {
        // Whole lists are compared, so an alert too many fails as well as a wrong word. The home
        // path is what shortens /Users/a/Movies to ~/Movies.
        EXPECT_EQ(AlertRules::evaluate(c.previous, c.current, "Home", c.settings, "/Users/a", writtenDate), c.expected) << c.what;
    }
}

TEST(AlertRulesTest, BothRulesTogetherLowSpaceFirst) {
    // 30% free is above the limit, so the earlier scan does not silence the low-space alert.
    const ScanSnapshot before{0, "/", 0, 100 * GB, 30 * GB, {}};
    // Free space falls from 30 to 5 GB, so use grows by 25 GB although scannedBytes is 0 in both
    // snapshots. One step thus sets off both rules.
    const ScanSnapshot after{0, "/", 0, 100 * GB, 5 * GB, {{"/opt", 25 * GB}}};
    const auto alerts = AlertRules::evaluate(before, after, "Disk", AlertSettings{}, "/root", writtenDate);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].kind, DiskAlert::Kind::lowSpace);
    EXPECT_EQ(alerts[1].kind, DiskAlert::Kind::growth);
    EXPECT_EQ(alerts[1].body, "Since 1 Jan 1970. Mostly /opt (+25 GB).");
}
