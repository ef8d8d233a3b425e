// Compares two trees field by field, for tests of anything that stores and restores a tree.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"

#include <string>

namespace zelvane::fixtures {

// Empty when both trees hold the same nodes with the same stored fields in the same order and
// every child points back to its parent; otherwise where and how they first differ.
std::string treeDifference(const FileNode& expected, const FileNode& actual);

} // namespace zelvane::fixtures
