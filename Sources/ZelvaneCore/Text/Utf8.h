// File names are raw bytes; text that must be valid UTF-8 (exports, documents) gets them
// through here, with each ill-formed sequence replaced by U+FFFD or written as its bytes' values.
#pragma once

#include <string>
#include <string_view>

namespace zelvane::Utf8 {

bool isValid(std::string_view bytes);

// The length of the well-formed sequence starting at `at`, or 0 when it is ill-formed.
std::size_t wellFormedLength(std::string_view bytes, std::size_t at);

// The code point of the well-formed sequence of `length` bytes starting at `at`.
char32_t codePoint(std::string_view bytes, std::size_t at, std::size_t length);

// Replaces each maximal ill-formed subpart by one U+FFFD, as Unicode recommends, so the
// same bytes always give the same text.
std::string repaired(std::string_view bytes);

// Appends "\x" and the byte's two lowercase hex digits: a byte that text shows by its value.
void appendEscaped(std::string& text, unsigned char byte);

// The bytes as UTF-8 text that no other bytes give: each byte that is not part of a well-formed
// sequence written as its value (appendEscaped), and a backslash as "\\", so the text reads back
// to the very bytes. Well-formed text without a backslash stays as it is.
std::string escaped(std::string_view bytes);

} // namespace zelvane::Utf8
