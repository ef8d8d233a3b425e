// A small tree that exercises the chart layouts: folders two levels deep, folded small
// files, a folder too narrow for its own slice, and a tail too narrow even for a fold.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"

namespace zelvane::fixtures {

// /r: a (650: b {c 300, d 100, smaller files 50}, e 200), f (402: g 400, h {i 1, j 1}),
// k 5, l 1; 1058 bytes in all.
FileNode::Ptr mixedTree();

} // namespace zelvane::fixtures
