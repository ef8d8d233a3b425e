#include "Zelvane/Start/ArcAnimator.h"

#include <algorithm>

namespace zelvane {

const std::vector<double>& ArcAnimator::step(const std::vector<double>& targets, double now) {
    if (targets.size() < widths.size()) {
        widths.clear();
        landed.clear();
    }
    // As much room as the targets have: a scan's list grows by thousands of arcs at a time.
    if (widths.capacity() < targets.size()) {
        widths.reserve(targets.capacity());
        landed.reserve(targets.capacity());
    }
    while (widths.size() < targets.size()) {
        widths.push_back(0);
        landed.push_back(now);
        hasArrival = true;
    }
    const double k = last ? std::clamp(9 * (now - *last), 0.0, 1.0) : 0.0;
    last = now;
    for (std::size_t i = 0; i < targets.size(); ++i) widths[i] += (targets[i] - widths[i]) * k;
    return widths;
}

} // namespace zelvane
