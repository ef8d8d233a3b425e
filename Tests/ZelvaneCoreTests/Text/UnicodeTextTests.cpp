#include "ZelvaneCore/Text/UnicodeText.h"

#include <gtest/gtest.h>

using namespace zelvane;

TEST(UnicodeText, containmentIgnoresCaseTheUnicodeWay) {
    const struct {
        const char* text;
        const char* fragment;
        bool contains;
    } cases[] = {
        {"node_modules", "NODE_", true},
        {"Installer.DMG", ".dmg", true},
        {"ÉTÉ 2023.mov", "été", true},
        {"Straße.txt", "STRASSE", true},          // full folding: ß is ss
        {"Cafe\u0301.txt", "CAFÉ", true},          // a decomposed name matches the composed query
        {"cafe.txt", "café", false},               // accents still count
        {"ΣΟΦΙΑ", "σοφια", true},
        {"bad\xFF.bin", "BAD", true},               // a name that is not UTF-8 still matches its ASCII
        {"report", "", true},
        {"", "x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnicodeText::containsIgnoringCase(c.text, c.fragment), c.contains) << c.text << " / " << c.fragment;
    }
}
