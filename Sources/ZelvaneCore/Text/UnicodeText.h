// Comparing names as people read them: canonically equivalent forms are the same text, and
// case-insensitive comparison folds case the Unicode way. Invalid UTF-8 is compared as bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvane::UnicodeText {

std::string nfc(std::string_view text);
bool equalIgnoringCase(std::string_view a, std::string_view b);
// Whether `fragment` occurs in `text`, case folded the same way.
bool containsIgnoringCase(std::string_view text, std::string_view fragment);
std::size_t characterCount(std::string_view text);

// The invisible characters that change the order in which the text around them is shown
// (embeddings, overrides, isolates and the directional marks): a name holding one can show as
// another name, so wherever names are printed or shown they are written out visibly.
constexpr bool isBidiControl(char32_t c) {
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace zelvane::UnicodeText
