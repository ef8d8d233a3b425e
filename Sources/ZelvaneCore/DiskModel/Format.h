// The one place where byte counts, counts, item counts and durations become text.
// English conventions: "." as the decimal point, decimal units (1 KB = 1,000 bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelvane::Format {

std::string bytes(std::int64_t byteCount);
std::string count(std::int64_t value);
std::string items(std::int64_t fileCount);
std::string duration(double seconds);

// Digit grouping as a locale describes it (`grouping` as in localeconv: sizes from the
// right, the last repeating). Exposed so the grouping rule can be checked in any locale.
std::string groupDigits(std::int64_t value, std::string_view separator, std::string_view grouping);

} // namespace zelvane::Format
