// Byte counts follow the file-size style: bytes, then KB, MB, GB, TB, PB by powers of 1,000,
// with more fraction digits as the unit grows (none for KB, one for MB, two from GB on),
// trailing zeros dropped.
#include "ZelvaneCore/DiskModel/Format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <langinfo.h>
#include <locale.h>

namespace zelvane::Format {
namespace {

struct Grouping {
    std::string separator;
    std::string sizes;
};

// The user's LC_NUMERIC, read once. The C and POSIX locales define no grouping; there we
// group as English does.
const Grouping& userGrouping() {
    static const Grouping grouping = [] {
        Grouping result{",", "\3"};
        locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
        if (user == static_cast<locale_t>(0)) return result;
        const char* separator = nl_langinfo_l(THOUSANDS_SEP, user);
        const char* sizes = nl_langinfo_l(GROUPING, user);
        if (separator && *separator && sizes && *sizes && *sizes != CHAR_MAX) {
            result.separator = separator;
            result.sizes = sizes;
        }
        freelocale(user);
        return result;
    }();
    return grouping;
}

// Always "." as the decimal point: printf would follow the process's locale, which the
// toolkit sets from the environment.
std::string fixed(double value, int fractionDigits) {
    char buffer[400]; // room for every finite double written out in full
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, fractionDigits);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string trimmedFraction(double value, int fractionDigits) {
    std::string text = fixed(value, fractionDigits);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

} // namespace

std::string groupDigits(std::int64_t value, std::string_view separator, std::string_view grouping) {
    const bool negative = value < 0;
    // Work on the magnitude as unsigned so the smallest 64-bit value does not overflow.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (grouping.empty() || grouping[0] <= 0 || grouping[0] == CHAR_MAX) {
        return negative ? "-" + digits : digits;
    }
    std::string result;
    std::size_t groupIndex = 0;
    std::size_t inGroup = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        const int size = grouping[groupIndex];
        if (size > 0 && size != CHAR_MAX && inGroup == static_cast<std::size_t>(size)) {
            result.insert(0, separator);
            inGroup = 0;
            if (groupIndex + 1 < grouping.size()) ++groupIndex;
        }
        result.insert(result.begin(), digits[i]);
        ++inGroup;
    }
    return negative ? "-" + result : result;
}

std::string bytes(std::int64_t byteCount) {
    if (byteCount < 1) byteCount = 0;
    if (byteCount < 1000) return std::to_string(byteCount) + (byteCount == 1 ? " byte" : " bytes");
    static constexpr std::array<std::string_view, 5> units{"KB", "MB", "GB", "TB", "PB"};
    static constexpr std::array<int, 5> fractionDigits{0, 1, 2, 2, 2};
    double value = static_cast<double>(byteCount) / 1000.0;
    std::size_t unit = 0;
    while (unit + 1 < units.size()) {
        // Promote when rounding at this unit's precision would reach 1,000.
        const double scale = std::pow(10.0, fractionDigits[unit]);
        if (std::round(value * scale) / scale < 1000.0) break;
        value /= 1000.0;
        ++unit;
    }
    return trimmedFraction(value, fractionDigits[unit]) + " " + std::string(units[unit]);
}

std::string count(std::int64_t value) {
    const auto& grouping = userGrouping();
    return groupDigits(value, grouping.separator, grouping.sizes);
}

std::string items(std::int64_t fileCount) {
    if (fileCount == 1) return "1 file";
    return count(fileCount) + " files";
}

std::string duration(double seconds) {
    if (std::isnan(seconds)) seconds = 0;
    if (seconds < 60) return fixed(seconds, 1) + " s";
    char buffer[64];
    // Clamped so a nonsensical input cannot overflow the conversion.
    const auto whole = static_cast<std::int64_t>(std::min(seconds, 9.0e18));
    std::snprintf(buffer, sizeof buffer, "%lld min %lld s", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60));
    return buffer;
}

} // namespace zelvane::Format
