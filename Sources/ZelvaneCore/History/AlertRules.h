// Whether a recorded scan should warn the user that the disk is almost full or grew a lot
// since the previous recorded scan, and the words of that warning.
#pragma once

#include "ZelvaneCore/History/ScanSnapshot.h"

#include <cstdint>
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

// Zero, one or two alerts, the low-space one first. `previous` is the newest earlier snapshot
// of the same source; `home` is written as "~" in the paths the alerts name.
std::vector<DiskAlert> evaluate(const std::optional<ScanSnapshot>& previous, const ScanSnapshot& current,
                                std::string_view name, const AlertSettings& settings, std::string_view home);
// The same with the current user's home folder.
std::vector<DiskAlert> evaluate(const std::optional<ScanSnapshot>& previous, const ScanSnapshot& current,
                                std::string_view name, const AlertSettings& settings);

// A date as the alerts write it, in local time: "Dec 16, 2026".
std::string dateText(double secondsSince1970);

} // namespace AlertRules
} // namespace zelvane
