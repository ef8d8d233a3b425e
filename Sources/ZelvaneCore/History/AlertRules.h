// Whether a recorded scan should warn the user that the disk is almost full or grew a lot
// since the previous recorded scan, and the words of that warning.
#pragma once

#include "ZelvaneCore/History/ScanSnapshot.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

struct AlertSettings {
    bool lowSpaceEnabled = true;
    double lowSpacePercent = 10.0;
    bool growthEnabled = true;
    std::int64_t growthBytes = 5'000'000'000;

    bool operator==(const AlertSettings&) const = default;
};

struct DiskAlert {
    enum class Kind : std::uint8_t { lowSpace, growth };

    Kind kind = Kind::growth;
    std::string title;
    std::string body;

    bool operator==(const DiskAlert&) const = default;
};

namespace AlertRules {

// Writes a moment, in seconds since 1970, as the date the alerts name: the user's medium date,
// which only the application knows how to write in the user's locale.
using DateWriter = std::function<std::string(double secondsSince1970)>;

// Zero, one or two alerts, the low-space one first. `previous` is the newest earlier snapshot
// of the same source; `home` is written as "~" in the paths the alerts name.
std::vector<DiskAlert> evaluate(const std::optional<ScanSnapshot>& previous, const ScanSnapshot& current,
                                std::string_view name, const AlertSettings& settings, std::string_view home,
                                const DateWriter& writeDate);
// The same with the current user's home folder.
std::vector<DiskAlert> evaluate(const std::optional<ScanSnapshot>& previous, const ScanSnapshot& current,
                                std::string_view name, const AlertSettings& settings, const DateWriter& writeDate);

} // namespace AlertRules
} // namespace zelvane
