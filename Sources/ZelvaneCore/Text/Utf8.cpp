/*
 * Checks, decodes and rewrites bytes that may not be UTF-8. One scanner judges the sequence at a
 * position, and the functions here that validate, repair or escape walk the text by the length it
 * returns. Where it returns 0 they part ways: validation stops, repair skips the whole ill-formed
 * part, and escaping goes on byte by byte.
 */
#include "ZelvaneCore/Text/Utf8.h"

#include <cstdint>

namespace zelvane::Utf8 {

namespace {

// Length of the well-formed sequence starting at `at`, or 0 when it is ill-formed; in that
// case `subpart` is how many bytes the ill-formed part covers (at least one).
std::size_t sequenceLength(std::string_view bytes, std::size_t at, std::size_t& subpart) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    subpart = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xbf; // allowed range of the second byte
    // 0xc0 and 0xc1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // A smaller second byte would spell a code point that fits in two bytes; 0xf0 below has
        // the same rule for three.
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f; // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f; // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        // A sequence cut off by the end of the text is ill-formed, with `subpart` covering the
        // bytes that were there.
        if (at + i >= bytes.size()) return 0;
        const std::uint8_t next = byte(at + i);
        const std::uint8_t lo = i == 1 ? low : 0x80;
        const std::uint8_t hi = i == 1 ? high : 0xbf;
        if (next < lo || next > hi) return 0;
        // Grows only over bytes that fit: for e2 82 41 it ends at 2, so the 41 is read afresh as
        // "A".
        subpart = i + 1;
    }
    return length;
}

} // namespace

std::size_t wellFormedLength(std::string_view bytes, std::size_t at) {
    std::size_t subpart = 0;
    return sequenceLength(bytes, at, subpart);
}

char32_t codePoint(std::string_view bytes, std::size_t at, std::size_t length) {
    const auto byte = [&](std::size_t i) { return char32_t(static_cast<std::uint8_t>(bytes[at + i])); };
    // Indexed by length, 1 to 4; the masks strip the length marker from the lead byte. For e2 82
    // ac the value goes 0x2, 0x82, 0x20ac.
    constexpr std::uint8_t leadBits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    char32_t c = byte(0) & leadBits[length];
    for (std::size_t i = 1; i < length; ++i) c = c << 6 | (byte(i) & 0x3f);
    return c;
}

bool isValid(std::string_view bytes) {
    std::size_t subpart = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, at, subpart);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string repaired(std::string_view bytes) {
    if (isValid(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() + 8);
    std::size_t subpart = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, at, subpart);
        if (length == 0) {
            text.append("\xEF\xBF\xBD");
            // `subpart` is at least 1, so the loop always advances.
            at += subpart;
        } else {
            text.append(bytes.substr(at, length));
            at += length;
        }
    }
    return text;
}

void appendEscaped(std::string& text, unsigned char byte) {
    static const char digits[] = "0123456789abcdef";
    text += "\\x";
    text += digits[byte >> 4];
    text += digits[byte & 0xf];
}

std::string escaped(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t subpart = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, at, subpart);
        if (length == 0) {
            appendEscaped(text, static_cast<unsigned char>(bytes[at]));
            // Steps one byte, not `subpart`: the continuation bytes left over cannot start a
            // sequence, so they are escaped in turn.
            ++at;
            continue;
        }
        // Written doubled, a backslash never starts what reads as an escaped byte.
        if (bytes[at] == '\\') text += '\\';
        text.append(bytes.substr(at, length));
        at += length;
    }
    return text;
}

} // namespace zelvane::Utf8
