#include "ZelvaneCore/Text/PathText.h"

#include <gtest/gtest.h>

using namespace zelvane;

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

TEST(PathText, EscapesControlCharactersOnly) {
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
        {"bad \xff\xfe and lone \x9b", "bad \xff\xfe and lone \\x9b"},
        {"latin1 \x9b stray \xe9", "latin1 \\x9b stray \xe9"},
        {"ends in \xc2", "ends in \xc2"},
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const auto& c : cases) EXPECT_EQ(PathText::printable(c.text), c.expected) << c.text;
}

TEST(PathText, LastComponentIgnoresTrailingSlashes) {
    const std::pair<std::string, std::string> cases[] = {
        {"/", "/"}, {"/srv/data", "data"}, {"/srv/data/", "data"}, {"rel", "rel"}, {"/srv//", "srv"}};
    for (const auto& [path, name] : cases) EXPECT_EQ(PathText::lastPathComponent(path), name) << path;
}
