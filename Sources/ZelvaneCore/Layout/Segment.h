// One slice of the sunburst: a node shown on one ring across a span of the full turn.
// The treemap draws the same list as rectangles, so a segment's id indexes both.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/Layout/HSB.h"

#include <optional>

namespace zelvane {

struct Segment {
    int id = 0;                // position in the laid-out list
    FileNode::Ptr node;        // for a fold slice, a node made by the layout, not in the tree
    std::optional<int> parent; // id of the enclosing slice; none on the innermost ring
    int depth = 0;             // ring: 0 for the children of the laid-out folder
    double start = 0;          // fractions of a full turn, start <= end
    double end = 0;
    HSB color;
};

} // namespace zelvane
