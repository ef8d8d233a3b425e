/*
 * Compares sizes, counts and durations with the exact text expected for each, mostly from tables
 * that sit on the edges where rounding, unit or wording changes. The last test switches the
 * process to a locale with a decimal comma and has to put it back, because the setting is shared
 * by every test in the process.
 */
#include "ZelvaneCore/DiskModel/Format.h"
#include "Fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <fstream>

using namespace zelvane;

TEST(Format, BytesAtEachBoundary) {
    // Units step by 1000. KB are whole, MB have one decimal and larger units two, with trailing
    // zeros dropped. The unit follows the rounded value: 999,960,000 would read 1000.0 MB and so
    // becomes 1 GB.
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {-5, "0 bytes"},
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"}, // rounding would read 1,000 KB: the next unit takes over
        {1'000'000, "1 MB"},
        {1'260'000, "1.3 MB"},
        {999'960'000, "1 GB"},
        {1'234'567'890, "1.23 GB"},
        {1'000'000'000'000, "1 TB"},
        {2'500'000'000'000'000, "2.5 PB"},
        {INT64_MAX, "9223.37 PB"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format::bytes(c.bytes), c.text) << c.bytes;
}

TEST(Format, GroupsDigitsAsTheLocaleSays) {
    EXPECT_EQ(Format::groupDigits(0, ",", "\3"), "0");
    EXPECT_EQ(Format::groupDigits(999, ",", "\3"), "999");
    EXPECT_EQ(Format::groupDigits(1000, ",", "\3"), "1,000");
    EXPECT_EQ(Format::groupDigits(-1234567, ",", "\3"), "-1,234,567");
    EXPECT_EQ(Format::groupDigits(1234567, ".", "\3"), "1.234.567");
    // The bytes give group sizes from the right and the last one repeats: 678, then 45, 23 and 1.
    EXPECT_EQ(Format::groupDigits(12345678, ",", "\3\2"), "1,23,45,678"); // Indian grouping
    EXPECT_EQ(Format::groupDigits(1234567, "", ""), "1234567");
    // The lowest value has no positive counterpart in 64 bits, so plain negation before grouping
    // would overflow.
    EXPECT_EQ(Format::groupDigits(INT64_MIN, ",", "\3"), "-9,223,372,036,854,775,808");
}

TEST(Format, CountAndItems) {
    // Whatever the locale, small numbers carry no separator.
    EXPECT_EQ(Format::count(7), "7");
    EXPECT_EQ(Format::items(1), "1 file");
    EXPECT_EQ(Format::items(0), "0 files");
    EXPECT_EQ(Format::items(2), "2 files");
    EXPECT_EQ(Format::items(-1), "-1 files");
    EXPECT_EQ(Format::items(1234), Format::count(1234) + " files");
}

TEST(Format, Durations) {
    // From 60 on, seconds are cut, not rounded (125.9 gives 5 s), and minutes do not turn into
    // hours. The unrounded value decides, so 59.96 still reads 60.0 s.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0.0 s"},        {0.04, "0.0 s"},          {12.34, "12.3 s"},    {59.94, "59.9 s"},
        {59.96, "60.0 s"},   {60, "1 min 0 s"},        {125.9, "2 min 5 s"}, {3600, "60 min 0 s"},
        {7325, "122 min 5 s"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format::duration(c.seconds), c.text) << c.seconds;
}

// The toolkit sets the process's locale from the environment; a locale whose decimal point is
// a comma must not change the texts. The locale is made for the test in its own folder.
TEST(Format, DecimalPointStaysAFullStopWhateverTheProcessLocale) {
    zelvane::fixtures::TempFolder temp;
    std::ofstream(temp / "comma") << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                                     "grouping 3;3\nEND LC_NUMERIC\n";
    const std::string command = "localedef -c -i '" + (temp / "comma") + "' '" + (temp / "comma-numbers") +
                                "' >/dev/null 2>&1";
    (void)std::system(command.c_str()); // warns (and says so in its status) of the categories left out
    ::setenv("LOCPATH", temp.path().c_str(), 1);
    const bool made = std::setlocale(LC_NUMERIC, "comma-numbers") != nullptr;
    ::unsetenv("LOCPATH");
    if (!made) GTEST_SKIP() << "localedef could not make a test locale";
    // A failed assertion returns from the test early; the destructor resets the locale on that way
    // out too.
    struct Restore {
        ~Restore() { std::setlocale(LC_NUMERIC, "C"); }
    } restore;
    char probe[16];
    // Plain formatting must show the comma first, otherwise the expectations below would pass
    // without testing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the test locale is in effect";

    EXPECT_EQ(Format::bytes(1'260'000), "1.3 MB");
    EXPECT_EQ(Format::bytes(1'234'567'890), "1.23 GB");
    EXPECT_EQ(Format::duration(12.34), "12.3 s");
}
