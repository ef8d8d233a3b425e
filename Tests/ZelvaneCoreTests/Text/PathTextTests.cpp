#include "ZelvaneCore/Text/PathText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using namespace zelvane;
namespace fs = std::filesystem;

// The home as HOME writes it, cleaned as the window's toolkit cleans it, so every mode judges
// the home by one name.
TEST(PathText, TheHomeFolderIsCleanedAsTheWindowTakesIt) {
    const char* before = std::getenv("HOME");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    const struct {
        const char* written;
        const char* expected;
    } cases[] = {
        {"/home/al", "/home/al"},   {"/home//al", "/home/al"},     {"/home/al/", "/home/al"},
        {"//home/al//", "/home/al"}, {"/home/./al/.", "/home/al"}, {"/home/x/../al", "/home/al"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        ::setenv("HOME", c.written, 1);
        EXPECT_EQ(PathText::homeFolder(), c.expected) << c.written;
    }
    if (saved) ::setenv("HOME", saved->c_str(), 1);
    else ::unsetenv("HOME");
}

// A ".." in HOME goes back from where the folder before it really lies: with "sub" a link out
// of the home, "~/sub/.." is the folder holding the link's target, whatever the text says. A
// folder on the way that does not exist leaves the text to be cleaned.
TEST(PathText, AParentInTheHomeIsWhereTheFileSystemTakesIt) {
    char made[] = "/tmp/home-parent-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const fs::path root = fs::canonical(made);
    fs::create_directories(root / "al");
    fs::create_directories(root / "out" / "inner");
    fs::create_directory_symlink(root / "out" / "inner", root / "al" / "sub");
    const char* before = std::getenv("HOME");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    const std::string r = root.string();
    const struct {
        std::string written;
        std::string expected;
    } cases[] = {
        {r + "/al/sub/..", r + "/out"},
        {r + "//al/sub/../", r + "/out"},
        {r + "/al/sub/../inner/./", r + "/out/inner"},
        {r + "/al/sub/../../al", r + "/al"},
        {r + "/al/gone/../sub", r + "/al/sub"},
    };
    for (const auto& c : cases) {
        ::setenv("HOME", c.written.c_str(), 1);
        EXPECT_EQ(PathText::homeFolder(), c.expected) << c.written;
    }
    if (saved) ::setenv("HOME", saved->c_str(), 1);
    else ::unsetenv("HOME");
    fs::remove_all(root);
}

TEST(PathText, StandardizesWithoutTouchingTheDisk) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {".", "/home/al"},
        {"", "/home/al"},
        {"docs/./old/../new/", "/home/al/docs/new"},
        {"../../../..", "/"},
        {"/tmp/../var/", "/var"},
        {"//a///b//", "/a/b"},
        {"/", "/"},
        {"-x/..y", "/home/al/-x/..y"},
    };
    for (const auto& c : cases) EXPECT_EQ(PathText::standardized(c.path, "/home/al"), c.expected) << c.path;
}

TEST(PathText, EscapesControlCharactersAndBytesThatAreNotText) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"line\nbreak\ttab", "line\\x0abreak\\x09tab"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b csi", "c1 \\xc2\\x9b csi"},
        {"caf\xc3\xa9 \xc2\xa0nbsp", "caf\xc3\xa9 \xc2\xa0nbsp"},
        {"bad \xff\xfe and lone \x9b", "bad \\xff\\xfe and lone \\x9b"},
        {"latin1 \x9b stray \xe9", "latin1 \\x9b stray \\xe9"},
        {"sub\xe9 and sub\xe8", "sub\\xe9 and sub\\xe8"},
        {"ends in \xc2", "ends in \\xc2"},
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const auto& c : cases) EXPECT_EQ(PathText::printable(c.text), c.expected) << c.text;
}

// Each pair names two different files; the second member's text is what a careless escape would
// also give the first. A backslash is doubled, so no name reads as another's escaped byte.
TEST(PathText, NamesThatDifferReadApart) {
    const struct {
        std::string first, second;
        std::string firstPrinted, secondPrinted;
    } pairs[] = {
        {"a\xe9" "b", "a\\xe9b", "a\\xe9b", "a\\\\xe9b"},
        {"line\nbreak", "line\\x0abreak", "line\\x0abreak", "line\\\\x0abreak"},
        {"a\\b", "a\\\\b", "a\\\\b", "a\\\\\\\\b"},
        {"evil\u202Etxt", "evil\\xe2\\x80\\xaetxt", "evil\\xe2\\x80\\xaetxt", "evil\\\\xe2\\\\x80\\\\xaetxt"},
        {"sub\xe9", "sub\xe8", "sub\\xe9", "sub\\xe8"},
    };
    for (const auto& pair : pairs) {
        EXPECT_EQ(PathText::printable(pair.first), pair.firstPrinted) << pair.firstPrinted;
        EXPECT_EQ(PathText::printable(pair.second), pair.secondPrinted) << pair.secondPrinted;
        EXPECT_NE(pair.firstPrinted, pair.secondPrinted);
    }
}

// A name with a right-to-left override would print "evil\u202Etxt.exe" as "evilexe.txt".
TEST(PathText, EscapesEveryBidirectionalControlByteByByte) {
    const struct {
        const char* character;
        const char* expected;
    } controls[] = {
        {"\u061C", "\\xd8\\x9c"},         {"\u200E", "\\xe2\\x80\\x8e"}, {"\u200F", "\\xe2\\x80\\x8f"},
        {"\u202A", "\\xe2\\x80\\xaa"}, {"\u202B", "\\xe2\\x80\\xab"}, {"\u202C", "\\xe2\\x80\\xac"},
        {"\u202D", "\\xe2\\x80\\xad"}, {"\u202E", "\\xe2\\x80\\xae"}, {"\u2066", "\\xe2\\x81\\xa6"},
        {"\u2067", "\\xe2\\x81\\xa7"}, {"\u2068", "\\xe2\\x81\\xa8"}, {"\u2069", "\\xe2\\x81\\xa9"},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(PathText::printable(std::string("evil") + c.character + "txt.exe"),
                  std::string("evil") + c.expected + "txt.exe")
            << c.expected;
    }
    // Their neighbours are ordinary characters and stay as they are.
    for (const char* kept : {"\u061B", "\u202F", "\u2065", "\u05D0", "\u200A", "\u00A0", "\uFFFD", "\U0001F422"}) {
        EXPECT_EQ(PathText::printable(std::string("a") + kept + "b"), std::string("a") + kept + "b") << kept;
    }
}

// Characters that show as nothing or break the line: "a\u200Bb" would print as "ab", and a
// paragraph separator would end the entry's line.
TEST(PathText, EscapesFormatCharactersAndSeparatorsByteByByte) {
    const struct {
        const char* character;
        const char* expected;
    } unseen[] = {
        {"\u200B", "\\xe2\\x80\\x8b"},             {"\u200D", "\\xe2\\x80\\x8d"},
        {"\u2060", "\\xe2\\x81\\xa0"},             {"\uFEFF", "\\xef\\xbb\\xbf"},
        {"\u00AD", "\\xc2\\xad"},                   {"\u206A", "\\xe2\\x81\\xaa"},
        {"\u2028", "\\xe2\\x80\\xa8"},             {"\u2029", "\\xe2\\x80\\xa9"},
        {"\U000E0001", "\\xf3\\xa0\\x80\\x81"},    {"\U000E007F", "\\xf3\\xa0\\x81\\xbf"},
        {"\xf3\xa0\x80\x80", "\\xf3\\xa0\\x80\\x80"}, // U+E0000, unassigned in the block of tags
    };
    for (const auto& c : unseen) {
        EXPECT_EQ(PathText::printable(std::string("a") + c.character + "b"), std::string("a") + c.expected + "b")
            << c.expected;
    }
}

TEST(PathText, LastComponentIgnoresTrailingSlashes) {
    const std::pair<std::string, std::string> cases[] = {
        {"/", "/"}, {"/srv/data", "data"}, {"/srv/data/", "data"}, {"rel", "rel"}, {"/srv//", "srv"}};
    for (const auto& [path, name] : cases) EXPECT_EQ(PathText::lastPathComponent(path), name) << path;
}
