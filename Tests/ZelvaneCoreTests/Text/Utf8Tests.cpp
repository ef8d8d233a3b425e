#include "ZelvaneCore/Text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelvane;

TEST(Utf8, ReplacesEachIllFormedSubpartOnce) {
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"caf\u00e9 \U0001F600", "caf\u00e9 \U0001F600"},
        {"\xff", "\uFFFD"},
        {"a\x80z", "a\uFFFDz"},
        {"\xe2\x82" "A", "\uFFFD" "A"},              // a cut-short sequence is one subpart
        {"\xf0\x9f\x98", "\uFFFD"},                   // also at the very end
        {"\xc0\xaf", "\uFFFD\uFFFD"},                 // overlong: the lead is never valid
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},       // a surrogate
        {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\xe9t\xe9", "\uFFFDt\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8::repaired(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(Utf8::isValid(c.bytes), c.bytes == c.text) << c.bytes;
    }
}
