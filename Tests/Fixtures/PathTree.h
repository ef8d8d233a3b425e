// Builds an in-memory tree from absolute paths, making the folders between as needed:
// PathTree tree("/"); tree.file("/home/al/Downloads/Tool.dmg", 5'000'000);
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"

#include <string>
#include <string_view>

namespace zelvane::fixtures {

class PathTree {
public:
    explicit PathTree(std::string basePath);

    FileNode::Ptr folder(std::string_view path);
    FileNode::Ptr file(std::string_view path, std::int64_t size, FileCategory category = FileCategory::other,
                       AgeBucket age = AgeBucket::month);
    // A folder's "smaller files" node, with or without its per-cell breakdown.
    FileNode::Ptr smallFiles(std::string_view folderPath, std::int64_t size,
                             std::optional<FileNode::Breakdown> breakdown);

    const FileNode::Ptr& root() const { return root_; }

private:
    FileNode::Ptr adoptInto(std::string_view path, FileNode::Ptr node);

    FileNode::Ptr root_;
};

} // namespace zelvane::fixtures
