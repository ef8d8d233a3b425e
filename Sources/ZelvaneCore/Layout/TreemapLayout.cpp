// Rows grow item by item while the worst aspect ratio does not get worse; the first item of
// a row stands for its largest and the newest for its smallest, because slices arrive
// largest first within each parent and are never sorted here.
#include "ZelvaneCore/Layout/TreemapLayout.h"

#include <algorithm>
#include <limits>

namespace zelvane::TreemapLayout {

std::vector<Rect> squarify(std::span<const double> weights, Rect bounds) {
    const std::size_t n = weights.size();
    std::vector<Rect> out(n, Rect{bounds.x, bounds.y, 0, 0});
    if (n == 0) return out;

    double sum = 0;
    for (const double w : weights) sum += w;
    if (sum <= 0 || bounds.width <= 0 || bounds.height <= 0) return out;

    const double perWeight = bounds.width * bounds.height / sum;
    std::vector<double> area(n);
    for (std::size_t i = 0; i < n; ++i) area[i] = weights[i] * perWeight;

    constexpr double infinity = std::numeric_limits<double>::infinity();
    Rect free = bounds;
    std::size_t k = 0;
    while (k < n) {
        const double side = std::min(free.width, free.height);
        if (side <= 0) {
            for (std::size_t i = k; i < n; ++i) out[i] = Rect{free.x, free.y, 0, 0};
            return out;
        }
        const double side2 = side * side;

        double rowSum = area[k];
        double worst = area[k] > 0 ? std::max(side2 / area[k], area[k] / side2) : infinity;
        std::size_t end = k + 1; // one past the row's last item
        while (end < n) {
            const double newSum = rowSum + area[end];
            if (area[end] > 0 && newSum > 0) {
                const double newWorst =
                    std::max(area[k] * side2 / (newSum * newSum), newSum * newSum / (side2 * area[end]));
                if (newWorst > worst) break;
                worst = newWorst;
            } else if (worst != infinity) {
                break;
            }
            rowSum = newSum;
            ++end;
        }

        const double thickness = rowSum / side;
        if (free.width >= free.height) {
            double y = free.y;
            for (std::size_t i = k; i < end; ++i) {
                const double length = thickness > 0 ? area[i] / thickness : 0;
                out[i] = Rect{free.x, y, thickness, length};
                y += length;
            }
            free = Rect{free.x + thickness, free.y, std::max(free.width - thickness, 0.0), free.height};
        } else {
            double x = free.x;
            for (std::size_t i = k; i < end; ++i) {
                const double length = thickness > 0 ? area[i] / thickness : 0;
                out[i] = Rect{x, free.y, length, thickness};
                x += length;
            }
            free = Rect{free.x, free.y + thickness, free.width, std::max(free.height - thickness, 0.0)};
        }
        k = end;
    }
    return out;
}

std::vector<Rect> rects(std::span<const Segment> segments, Rect bounds, double inset) {
    const std::size_t n = segments.size();
    std::vector<Rect> out(n, Rect{bounds.x, bounds.y, 0, 0});
    if (n == 0) return out;

    // Children of every segment in list order, as one flat array with offsets; the
    // parentless segments form the last group. A parent id that names no segment leaves
    // its segment unplaced.
    const std::size_t topGroup = n;
    const std::size_t unplaced = n + 1;
    std::vector<std::size_t> groupOf(n, topGroup);
    std::vector<std::size_t> offset(n + 2, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (const auto& parent = segments[i].parent) {
            const bool known = *parent >= 0 && static_cast<std::size_t>(*parent) < n;
            groupOf[i] = known ? static_cast<std::size_t>(*parent) : unplaced;
        }
        if (groupOf[i] != unplaced) ++offset[groupOf[i] + 1];
    }
    for (std::size_t g = 0; g < n + 1; ++g) offset[g + 1] += offset[g];
    std::vector<std::size_t> members(offset[n + 1]);
    {
        std::vector<std::size_t> fill(offset.begin(), offset.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            if (groupOf[i] != unplaced) members[fill[groupOf[i]]++] = i;
        }
    }
    auto group = [&](std::size_t g) {
        return std::span<const std::size_t>(members.data() + offset[g], offset[g + 1] - offset[g]);
    };

    // An explicit stack: every segment has one parent, so each group is laid out once.
    std::vector<std::pair<std::size_t, Rect>> pending{{topGroup, bounds}};
    std::vector<double> weights;
    while (!pending.empty()) {
        const auto [g, within] = pending.back();
        pending.pop_back();
        const auto ids = group(g);
        weights.clear();
        for (const std::size_t id : ids) weights.push_back(segments[id].end - segments[id].start);
        const auto placed = squarify(weights, within);
        for (std::size_t j = 0; j < ids.size(); ++j) {
            const std::size_t id = ids[j];
            const Rect r = placed[j];
            out[id] = r;
            if (group(id).empty()) continue;
            const double d = std::min({inset, r.width / 4, r.height / 4});
            pending.emplace_back(id, r.insetBy(d));
        }
    }
    return out;
}

} // namespace zelvane::TreemapLayout
