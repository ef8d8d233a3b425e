// Turns the sunburst's slices into nested squarified rectangles: every slice's rectangle
// lies inside its parent slice's, weighted by angular span, so the two charts show the same
// list and can morph into each other.
#pragma once

#include "ZelvaneCore/Layout/Geometry.h"
#include "ZelvaneCore/Layout/Segment.h"

#include <span>
#include <vector>

namespace zelvane::TreemapLayout {

// One rectangle per segment, at the segment's index. `inset` is the margin kept between a
// parent's rectangle and its children's, never more than a quarter of the parent's sides.
// A segment that gets no place keeps a zero-size rectangle at the bounds' origin.
std::vector<Rect> rects(std::span<const Segment> segments, Rect bounds, double inset);

// A squarified treemap of non-negative weights in `bounds`, taken in the order given.
std::vector<Rect> squarify(std::span<const double> weights, Rect bounds);

} // namespace zelvane::TreemapLayout
