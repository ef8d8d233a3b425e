// utf8proc does the Unicode work: canonical composition and case folding.
#include "ZelvaneCore/Text/UnicodeText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <utf8proc.h>

namespace zelvane::UnicodeText {
namespace {

// Most names are plain ASCII, which is its own composed form; it needs no table lookups.
bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string mapped(std::string_view text, int options) {
    utf8proc_uint8_t* out = nullptr;
    const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                     static_cast<utf8proc_ssize_t>(text.size()), &out,
                                     static_cast<utf8proc_option_t>(options));
    if (length < 0) return std::string(text);
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
}

} // namespace

std::string nfc(std::string_view text) {
    if (isASCII(text)) return std::string(text);
    return mapped(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (isASCII(a) && isASCII(b)) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }
    const int options = UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD;
    return mapped(a, options) == mapped(b, options);
}

bool containsIgnoringCase(std::string_view text, std::string_view fragment) {
    if (isASCII(text) && isASCII(fragment)) {
        const auto lowered = [](std::string_view ascii) {
            std::string result(ascii);
            for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return result;
        };
        return lowered(text).find(lowered(fragment)) != std::string::npos;
    }
    const int options = UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD;
    return mapped(text, options).find(mapped(fragment, options)) != std::string::npos;
}

bool isUnseen(char32_t c) {
    if (c < 0xad || c > 0x10ffff) return false;
    // The whole block of tags, its unassigned code points too: any of them is shown as nothing.
    if (c >= 0xe0000 && c <= 0xe007f) return true;
    const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    return category == UTF8PROC_CATEGORY_CF || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

std::size_t characterCount(std::string_view text) {
    if (isASCII(text)) return text.size();
    // Characters as the user sees them: a letter and its combining marks count once; a byte
    // that is not UTF-8 counts as one.
    std::size_t count = 0;
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t state = 0;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    for (utf8proc_ssize_t at = 0; at < size;) {
        utf8proc_int32_t codepoint = 0;
        const auto step = utf8proc_iterate(bytes + at, size - at, &codepoint);
        if (step < 1) {
            ++count;
            previous = -1;
            ++at;
            continue;
        }
        if (previous < 0 || utf8proc_grapheme_break_stateful(previous, codepoint, &state)) ++count;
        previous = codepoint;
        at += step;
    }
    return count;
}

} // namespace zelvane::UnicodeText
