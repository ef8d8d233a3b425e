#include "ZelvaneCore/History/ScanComparison.h"

#include "ZelvaneCore/Text/PathText.h"

#include <algorithm>
#include <limits>
#include <map>

namespace zelvane::ScanComparison {
namespace {

std::int64_t magnitude(std::int64_t value) {
    if (value == std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::max();
    return value < 0 ? -value : value;
}

std::int64_t sizeIn(const ScanSnapshot& snapshot, const std::string& path) {
    const auto found = snapshot.entries.find(path);
    return found == snapshot.entries.end() ? 0 : found->second;
}

} // namespace

std::vector<ScanChange> changes(const ScanSnapshot& from, const ScanSnapshot& to, std::int64_t minDelta,
                                std::size_t limit) {
    std::map<std::string, std::int64_t> deltas;
    for (const auto* entries : {&from.entries, &to.entries}) {
        for (const auto& [path, size] : *entries) {
            if (deltas.contains(path)) continue;
            // Missing from a snapshot that left items out to keep within its bound, a path may
            // only have been left out: its size there is not known, so it is neither gone nor
            // new. Its change is explained, if at all, at a folder both snapshots hold.
            if (!from.entries.contains(path) && from.entriesCutAt) continue;
            if (!to.entries.contains(path) && to.entriesCutAt) continue;
            const std::int64_t before = sizeIn(from, path), after = sizeIn(to, path);
            if (before != after) deltas[path] = clampedDifference(after, before);
        }
    }

    std::map<std::string, std::vector<const std::string*>> changedChildren;
    for (const auto& [path, delta] : deltas) {
        std::string parent = PathText::deletingLastPathComponent(path);
        // A path that is its own parent ("/" in a foreign file) would explain itself forever.
        if (parent != path) changedChildren[std::move(parent)].push_back(&path);
    }

    // Explained with a work list rather than recursion: a foreign file may nest arbitrarily deep.
    std::vector<ScanChange> reported;
    struct Step {
        const std::string* path;
        std::int64_t delta;
        bool isRoot;
    };
    std::vector<Step> pending{{&to.sourcePath, 0, true}};
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        const std::int64_t threshold = step.isRoot ? minDelta : std::max(minDelta, magnitude(step.delta) / 5);
        bool explained = false;
        if (const auto children = changedChildren.find(*step.path); children != changedChildren.end()) {
            for (const std::string* child : children->second) {
                const std::int64_t delta = deltas.at(*child);
                if (magnitude(delta) < threshold) continue;
                explained = true;
                pending.push_back({child, delta, false});
            }
        }
        if (!explained && !step.isRoot && magnitude(step.delta) >= minDelta) {
            reported.push_back({*step.path, sizeIn(from, *step.path), sizeIn(to, *step.path)});
        }
    }

    std::sort(reported.begin(), reported.end(), [](const ScanChange& a, const ScanChange& b) {
        const std::int64_t ma = magnitude(a.delta()), mb = magnitude(b.delta());
        return ma != mb ? ma > mb : a.path < b.path;
    });
    if (reported.size() > limit) reported.resize(limit);
    return reported;
}

} // namespace zelvane::ScanComparison
