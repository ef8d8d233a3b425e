// Lays the subtree below one folder out as sunburst rings: one slice per shown node, the
// tail of too-narrow children folded into one "smaller objects" slice, and a colour per
// slice that keeps each top-level folder's subtree in one hue family.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/Layout/HSB.h"
#include "ZelvaneCore/Layout/Segment.h"

#include <array>
#include <cstddef>
#include <vector>

namespace zelvane::SunburstLayout {

inline constexpr int maxDepth = 5;           // rings 0 to 4
inline constexpr double minFraction = 0.003; // narrower children are folded
inline constexpr double foldFraction = 0.001; // a narrower folded tail gets no slice
inline constexpr std::array<double, 8> hues{0.58, 0.47, 0.34, 0.14, 0.07, 0.97, 0.85, 0.72};

// Slices in depth-first pre-order, ids equal to positions; the root itself gets none.
// Reads the tree only: fold slices carry nodes of their own that the tree never sees.
std::vector<Segment> build(const FileNode::Ptr& root);

// The colour rule of the slices, the one every view that shows a node's colour follows (the
// live scan, the sidebar's rows, the charts and the flow diagram), so a folder looks the same
// in each: a slice of `kind` with hue `hue` on ring `depth`.
HSB colorOf(FileNode::Kind kind, double hue, int depth);
// The hue of the laid-out folder's child at `index` in its stored order (largest first): the
// palette in turn, from the ninth child on again.
double topRingHue(std::size_t index);
// The innermost ring's colour of the laid-out folder's child at `index` in its stored order.
HSB topRingColor(const FileNode& child, std::size_t index);

} // namespace zelvane::SunburstLayout
