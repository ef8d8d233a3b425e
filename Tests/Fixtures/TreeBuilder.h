// Builds small in-memory trees for tests: folder("a", {file("x", 10), folder("b", {...})}).
// Sizes and counts roll up through adopt, as any producer of a tree does.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"

#include <initializer_list>
#include <string>

namespace zelvane::fixtures {

FileNode::Ptr file(std::string name, std::int64_t size, FileCategory category = FileCategory::other,
                   AgeBucket age = AgeBucket::month);
FileNode::Ptr smallFiles(std::int64_t size, std::int64_t count);
FileNode::Ptr folder(std::string name, std::initializer_list<FileNode::Ptr> children = {});
FileNode::Ptr root(std::string basePath, std::initializer_list<FileNode::Ptr> children = {});

// A root with `files` files named "file-N" of N bytes, stored largest first without adopting
// one by one (which sorts on every insert), for trees too large for the examples above.
FileNode::Ptr wideRoot(std::string basePath, int files);

// A folder of `files` files named `stem` and their number, the first `smallest` bytes and each
// next one a thousand bytes larger, adopted in one go: a photo library's worth of large files.
FileNode::Ptr wideFolder(std::string name, int files, std::int64_t smallest, const std::string& stem = "file-");

// `bottom` under `depth` nested folders named "d"; the outermost is returned. Built from the
// bottom up, so each adopt climbs one level: cheap even at depths no stack could recurse over.
FileNode::Ptr nested(int depth, FileNode::Ptr bottom);

// Every node's name and size, indented, in stored order: a readable picture for assertions.
std::string describe(const FileNode& node);

} // namespace zelvane::fixtures
