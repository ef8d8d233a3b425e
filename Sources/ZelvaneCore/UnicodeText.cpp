/*
 * Composes, compares and counts text through utf8proc. Comparison and counting both work on
 * composed text, so an accented letter matches whether it is stored as one code point or two. Text
 * that utf8proc rejects passes through unchanged instead of failing.
 */
#include "ZelvaneCore/UnicodeText.h"

#include <cstdlib>
#include <memory>
#include <utf8proc.h>

namespace zelvane::UnicodeText {
namespace {

std::string mapped(std::string_view text, int options) {
    utf8proc_uint8_t* out = nullptr;
    const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                     static_cast<utf8proc_ssize_t>(text.size()), &out,
                                     static_cast<utf8proc_option_t>(options));
    if (length < 0) return std::string(text);
    // utf8proc_map allocates the result with malloc, so it must go back through free.
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
}

} // namespace

std::string nfc(std::string_view text) {
    return mapped(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    const int options = UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD;
    return mapped(a, options) == mapped(b, options);
}

std::size_t characterCount(std::string_view text) {
    // "e" followed by U+0301 composes to one code point and counts once; marks with no composed
    // form still count separately.
    const std::string composed = nfc(text);
    std::size_t count = 0;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(composed.data());
    utf8proc_ssize_t at = 0;
    const auto size = static_cast<utf8proc_ssize_t>(composed.size());
    while (at < size) {
        utf8proc_int32_t codepoint = 0;
        const auto step = utf8proc_iterate(bytes + at, size - at, &codepoint);
        // An invalid byte gives a negative step; moving on by one counts it and keeps the loop
        // from stalling.
        at += step > 0 ? step : 1;
        ++count;
    }
    return count;
}

} // namespace zelvane::UnicodeText
