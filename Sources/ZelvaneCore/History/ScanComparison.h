// What grew and what shrank between two snapshots of one source, explained top-down: each
// branch is reported once, at the deepest item that still accounts for a good part of its
// parent's change.
#pragma once

#include "ZelvaneCore/History/ScanSnapshot.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelvane {

struct ScanChange {
    std::string path;
    std::int64_t before = 0; // 0 when the older snapshot did not record the path
    std::int64_t after = 0;  // 0 when the newer one does not

    std::int64_t delta() const { return clampedDifference(after, before); }
    bool operator==(const ScanChange&) const = default;
};

namespace ScanComparison {

inline constexpr std::int64_t defaultMinimum = 50'000'000;

// Largest change first (ties by path), at most `limit` of them. A path that one snapshot does
// not hold because it left items out to keep within its bound takes no part.
std::vector<ScanChange> changes(const ScanSnapshot& from, const ScanSnapshot& to,
                                std::int64_t minDelta = defaultMinimum, std::size_t limit = 40);

} // namespace ScanComparison
} // namespace zelvane
