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

} // namespace zelvane::UnicodeText
