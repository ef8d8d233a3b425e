// Each ring only ever looks at the children of slices it placed, and a folder's tail is
// summed once when it is folded, so a call costs the shown slices, not the tree.
#include "ZelvaneCore/Layout/SunburstLayout.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zelvane::SunburstLayout {

namespace {

constexpr HSB smallFilesColor{0, 0, 0.34}; // also the colour of a fold slice

struct Tail {
    std::int64_t size = 0;
    std::int64_t fileCount = 0;
};

// Negative sizes count as 0, as they do in the total that `build` sums, while file counts are
// added whatever the size.
Tail tailFrom(const FileNode& folder, std::size_t from) {
    Tail tail;
    for (std::size_t i = from; i < folder.children.size(); ++i) {
        tail.size += std::max<std::int64_t>(folder.children[i]->size, 0);
        tail.fileCount += folder.children[i]->fileCount;
    }
    return tail;
}

// Shares the span from `start` to `end` among the node's children, with `total` as the bytes the
// whole span stands for. Each child's own subtree is placed before its next sibling, which gives
// the pre-order. `hue` is empty only on the innermost ring.
void place(const FileNode::Ptr& node, std::optional<int> parentID, int depth, double start, double end,
           std::int64_t total, std::optional<double> hue, std::vector<Segment>& into) {
    const double span = end - start;
    double pos = start;
    const auto& children = node->children;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const FileNode::Ptr& child = children[i];
        if (child->size <= 0) return; // sorted by size: nothing after it has bytes either

        // A child of 30 bytes out of 100 in a span of 0.5 gets 0.15 of the turn.
        const double t = static_cast<double>(child->size) * span / static_cast<double>(total);
        // Children come largest first, so once one is too narrow all later ones are too, and the
        // loop can end here. Forty of 0.0001 each fold into a slice of 0.004; five make only
        // 0.0005 and leave a gap.
        if (t < minFraction) {
            const Tail tail = tailFrom(*node, i);
            const double restSpan = span * static_cast<double>(tail.size) / static_cast<double>(total);
            if (restSpan >= foldFraction) {
                // A fresh node each time: it stands for this layout's tail only.
                auto fold = FileNode::make("smaller objects", FileNode::Kind::smallFiles, tail.size, tail.fileCount);
                // The fold knows its folder but is not added to the folder's children, so the tree
                // stays as it was.
                fold->parent = node;
                const int id = static_cast<int>(into.size());
                into.push_back({id, std::move(fold), parentID, depth, pos, pos + restSpan, smallFilesColor});
            }
            return;
        }

        double h;
        if (!hue) {
            h = topRingHue(i);
        } else {
            // Shifts the parent's hue by at most 0.035 either way, by where the slice's middle
            // lies in the parent's span. A slice over the first tenth has its middle at 0.05 and
            // shifts by -0.45 * 0.07 = -0.0315.
            const double offset = span > 0 ? ((pos + t / 2 - start) / span - 0.5) * 0.07 : 0;
            // Adding 1 keeps the value positive, as fmod would hand a negative one back negative:
            // 0.01 - 0.03 becomes 0.98.
            h = std::fmod(*hue + 1 + offset, 1.0);
        }

        const int id = static_cast<int>(into.size());
        into.push_back({id, child, parentID, depth, pos, pos + t, colorOf(child->kind, h, depth)});

        // The child's own size becomes the total one ring further out, and it is above 0 here, so
        // the division there holds.
        if (child->kind == FileNode::Kind::folder && depth + 1 < maxDepth && !child->children.empty()) {
            place(child, id, depth + 1, pos, pos + t, child->size, h, into);
        }
        pos += t;
    }
}

} // namespace

HSB colorOf(FileNode::Kind kind, double hue, int depth) {
    const double d = depth;
    switch (kind) {
    case FileNode::Kind::folder:
        return {hue, std::max(0.34, 0.76 - 0.09 * d), std::min(1.0, 0.82 + 0.035 * d)};
    case FileNode::Kind::file:
        return {hue, 0.06, std::max(0.42, 0.62 - 0.04 * d)};
    case FileNode::Kind::smallFiles:
        return smallFilesColor;
    case FileNode::Kind::hidden:
        return {0.62, 0.22, 0.26};
    }
    return {};
}

double topRingHue(std::size_t index) { return hues[index % hues.size()]; }

HSB topRingColor(const FileNode& child, std::size_t index) { return colorOf(child.kind, topRingHue(index), 0); }

std::vector<Segment> build(const FileNode::Ptr& root) {
    std::vector<Segment> segments;
    if (!root) return segments;
    std::int64_t total = 0;
    // Summed from the children rather than taken from the root's size, so the innermost shares
    // always add up to the full turn.
    for (const auto& child : root->children) total += std::max<std::int64_t>(child->size, 0);
    if (total <= 0) return segments;
    place(root, std::nullopt, 0, 0, 1, total, std::nullopt, segments);
    return segments;
}

} // namespace zelvane::SunburstLayout
