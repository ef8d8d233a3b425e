// A small tree that exercises the chart layouts: folders two levels deep, folded small
// files, a folder too narrow for its own slice, and a tail too narrow even for a fold.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"

namespace zelvane::fixtures {

// /r: a (650: b {c 300, d 100, smaller files 50}, e 200), f (402: g 400, h {i 1, j 1}),
// k 5, l 1; 1058 bytes in all.
FileNode::Ptr mixedTree();

// A home folder as a user would see it: a dozen folders three and four levels deep, files
// of every kind and age, folded small files. Enough to fill all five rings and the flow
// chart's columns, small enough to read in a picture.
FileNode::Ptr homeTree();

} // namespace zelvane::fixtures
