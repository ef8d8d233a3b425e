// The eased widths of the live scan's arcs: each arc grows from nothing towards its target at
// a rate of 9 per second, and the whole ring starts again when there are fewer arcs than before.
#pragma once

#include <optional>
#include <vector>

namespace zelvane {

class ArcAnimator {
public:
    // Takes the target widths for the frame at `now` (seconds) and gives the widths to paint.
    const std::vector<double>& step(const std::vector<double>& targets, double now);

    std::vector<double> landed; // when each arc was first added
    std::vector<double> widths; // painted widths, fractions of a turn
    std::optional<double> last; // the previous step's time
    bool hasArrival = false;    // a step added arcs; cleared once the tick for them played
};

} // namespace zelvane
