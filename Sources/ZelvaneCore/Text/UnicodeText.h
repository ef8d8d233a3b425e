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

// The characters that show as nothing, or as a line break: the format characters (category Cf:
// the bidirectional controls, zero-width spaces and joiners, the soft hyphen, the byte-order
// mark, the whole block of tags) and the line and paragraph separators (Zl, Zp). A name holding one reads like
// a name without it, or breaks its line, so wherever names are printed or shown they are
// written out visibly.
bool isUnseen(char32_t c);

} // namespace zelvane::UnicodeText
