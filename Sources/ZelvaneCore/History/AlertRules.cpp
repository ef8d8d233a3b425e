#include "ZelvaneCore/History/AlertRules.h"

#include "ZelvaneCore/DiskModel/Format.h"
#include "ZelvaneCore/Text/PathText.h"
#include "ZelvaneCore/History/ScanComparison.h"

#include <cmath>
#include <cstdio>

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
                                std::string_view name, const AlertSettings& settings, std::string_view home,
                                const DateWriter& writeDate) {
    if (!settings.growthEnabled || !previous) return std::nullopt;
    const std::int64_t grown = clampedDifference(current.usedBytes(), previous->usedBytes());
    if (grown < settings.growthBytes) return std::nullopt;
    std::string body = "Since " + writeDate(previous->date) + ".";
    for (const auto& change : ScanComparison::changes(*previous, current, ScanComparison::defaultMinimum, 40)) {
        if (change.delta() <= 0) continue;
        body += " Mostly " + PathText::abbreviatingWithTilde(change.path, home) + " (+" + Format::bytes(change.delta()) + ").";
        break;
    }
    return DiskAlert{DiskAlert::Kind::growth, std::string(name) + " grew by " + Format::bytes(grown), std::move(body)};
}

} // namespace

std::vector<DiskAlert> evaluate(const std::optional<ScanSnapshot>& previous, const ScanSnapshot& current,
                                std::string_view name, const AlertSettings& settings, std::string_view home,
                                const DateWriter& writeDate) {
    std::vector<DiskAlert> alerts;
    if (auto alert = lowSpace(previous, current, name, settings)) alerts.push_back(std::move(*alert));
    if (auto alert = growth(previous, current, name, settings, home, writeDate)) alerts.push_back(std::move(*alert));
    return alerts;
}

std::vector<DiskAlert> evaluate(const std::optional<ScanSnapshot>& previous, const ScanSnapshot& current,
                                std::string_view name, const AlertSettings& settings, const DateWriter& writeDate) {
    return evaluate(previous, current, name, settings, PathText::homeFolder(), writeDate);
}

} // namespace zelvane::AlertRules
