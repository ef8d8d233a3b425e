#include "ZelvaneCore/History/AlertRules.h"

#include "ZelvaneCore/DiskModel/Format.h"
#include "ZelvaneCore/Text/PathText.h"
#include "ZelvaneCore/History/ScanComparison.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace zelvane::AlertRules {
namespace {

// Free space as a percentage of capacity, when the snapshot knows both numbers. The capacity
// is what df shares out, used and free, where the snapshot knows the used space: the blocks a
// file system keeps back for the administrator are the user's neither way, and the percentage
// then agrees with df and with the disk's bar.
std::optional<double> freePercent(const ScanSnapshot& snapshot) {
    if (!snapshot.volumeTotal || !snapshot.volumeFree || *snapshot.volumeTotal < 1) return std::nullopt;
    std::int64_t capacity = *snapshot.volumeTotal;
    if (snapshot.volumeUsed && *snapshot.volumeUsed + *snapshot.volumeFree >= 1) {
        capacity = *snapshot.volumeUsed + *snapshot.volumeFree;
    }
    return static_cast<double>(*snapshot.volumeFree) / static_cast<double>(capacity) * 100.0;
}

std::string wholePercent(double percent) {
    const double rounded = std::round(percent); // halves away from zero
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", rounded == 0 ? 0.0 : rounded);
    return buffer;
}

std::optional<DiskAlert> lowSpace(const std::optional<ScanSnapshot>& previous, const ScanSnapshot& current,
                                  std::string_view name, const AlertSettings& settings) {
    if (!settings.lowSpaceEnabled) return std::nullopt;
    const auto percent = freePercent(current);
    if (!percent || !(*percent < settings.lowSpacePercent)) return std::nullopt;
    // Raised when free space crosses the threshold, not on every scan below it.
    if (previous) {
        if (const auto before = freePercent(*previous); before && *before < settings.lowSpacePercent) return std::nullopt;
    }
    return DiskAlert{DiskAlert::Kind::lowSpace, std::string(name) + " is almost full",
                     Format::bytes(*current.volumeFree) + " free, " + wholePercent(*percent) + "% of the disk."};
}

std::optional<DiskAlert> growth(const std::optional<ScanSnapshot>& previous, const ScanSnapshot& current,
                                std::string_view name, const AlertSettings& settings, std::string_view home) {
    if (!settings.growthEnabled || !previous) return std::nullopt;
    const std::int64_t grown = clampedDifference(current.usedBytes(), previous->usedBytes());
    if (grown < settings.growthBytes) return std::nullopt;
    std::string body = "Since " + dateText(previous->date) + ".";
    for (const auto& change : ScanComparison::changes(*previous, current, ScanComparison::defaultMinimum, 40)) {
        if (change.delta() <= 0) continue;
        body += " Mostly " + PathText::abbreviatingWithTilde(change.path, home) + " (+" + Format::bytes(change.delta()) + ").";
        break;
    }
    return DiskAlert{DiskAlert::Kind::growth, std::string(name) + " grew by " + Format::bytes(grown), std::move(body)};
}

} // namespace

std::vector<DiskAlert> evaluate(const std::optional<ScanSnapshot>& previous, const ScanSnapshot& current,
                                std::string_view name, const AlertSettings& settings, std::string_view home) {
    std::vector<DiskAlert> alerts;
    if (auto alert = lowSpace(previous, current, name, settings)) alerts.push_back(std::move(*alert));
    if (auto alert = growth(previous, current, name, settings, home)) alerts.push_back(std::move(*alert));
    return alerts;
}

std::vector<DiskAlert> evaluate(const std::optional<ScanSnapshot>& previous, const ScanSnapshot& current,
                                std::string_view name, const AlertSettings& settings) {
    return evaluate(previous, current, name, settings, PathText::homeFolder());
}

std::string dateText(double secondsSince1970) {
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!std::isfinite(secondsSince1970) || std::fabs(secondsSince1970) > 1e15) return "?";
    const auto seconds = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return "?";
    return std::string(months[local.tm_mon]) + " " + std::to_string(local.tm_mday) + ", " +
           std::to_string(local.tm_year + 1900);
}

} // namespace zelvane::AlertRules
