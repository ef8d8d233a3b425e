// Lays the subtree below one folder out as sunburst rings: one slice per shown node, the
// tail of too-narrow children folded into one "smaller objects" slice, and a colour per
// slice that keeps each top-level folder's subtree in one hue family.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/Layout/Segment.h"

#include <array>
#include <vector>

namespace zelvane::SunburstLayout {

inline constexpr int maxDepth = 5;           // rings 0 to 4
inline constexpr double minFraction = 0.003; // narrower children are folded
inline constexpr double foldFraction = 0.001; // a narrower folded tail gets no slice
inline constexpr std::array<double, 8> hues{0.58, 0.47, 0.34, 0.14, 0.07, 0.97, 0.85, 0.72};

// Slices in depth-first pre-order, ids equal to positions; the root itself gets none.
// Reads the tree only: fold slices carry nodes of their own that the tree never sees.
std::vector<Segment> build(const FileNode::Ptr& root);

} // namespace zelvane::SunburstLayout
