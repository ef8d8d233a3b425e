/*
 * Grows a tree of nodes one path at a time. Files, folders and small-file nodes all go through one
 * adopting step, which asks for the parent folder and so, by mutual recursion, makes missing
 * ancestors from the nearest existing one down. Paths must therefore lie below the base path.
 */
#include "Fixtures/PathTree.h"

#include <algorithm>
#include <stdexcept>

namespace zelvane::fixtures {

PathTree::PathTree(std::string basePath) {
    // "/home/al" gives the name "al"; "/" would give an empty one, hence its own case.
    const auto slash = basePath.find_last_of('/');
    root_ = FileNode::make(basePath == "/" ? "/" : basePath.substr(slash + 1), FileNode::Kind::folder, 0, 0);
    root_->setBasePath(std::move(basePath));
}

FileNode::Ptr PathTree::folder(std::string_view path) {
    if (auto existing = root_->node(path)) return existing;
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) throw std::invalid_argument("not an absolute path");
    auto node = FileNode::make(std::string(path.substr(slash + 1)), FileNode::Kind::folder, 0, 0);
    return adoptInto(path, std::move(node));
}

FileNode::Ptr PathTree::file(std::string_view path, std::int64_t size, FileCategory category, AgeBucket age) {
    const auto slash = path.find_last_of('/');
    auto node = FileNode::make(std::string(path.substr(slash + 1)), FileNode::Kind::file, size, 1);
    node->category = category;
    node->age = age;
    return adoptInto(path, std::move(node));
}

FileNode::Ptr PathTree::smallFiles(std::string_view folderPath, std::int64_t size,
                                   std::optional<FileNode::Breakdown> breakdown) {
    auto node = FileNode::make("smaller files", FileNode::Kind::smallFiles, size, 2);
    node->setBreakdown(breakdown);
    // The added name is there for adoptInto to cut off again, leaving the folder as parent; for
    // "/" the path "//smaller files" still yields "/".
    return adoptInto(std::string(folderPath) + "/smaller files", std::move(node));
}

FileNode::Ptr PathTree::adoptInto(std::string_view path, FileNode::Ptr node) {
    const auto slash = path.find_last_of('/');
    const std::string_view parentPath = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    // The parent must adopt first, since the loop below climbs through node->parent.
    folder(parentPath)->adopt(node);
    // Adopting rolls sizes up but leaves the ancestors' siblings where they were; a scanner
    // hands over finished folders, so put every level back into largest-first order.
    for (auto up = node->parent.lock(); up; up = up->parent.lock()) {
        // Stable, so siblings of equal size keep their order.
        std::stable_sort(up->children.begin(), up->children.end(),
                         [](const FileNode::Ptr& a, const FileNode::Ptr& b) { return a->size > b->size; });
    }
    return node;
}

} // namespace zelvane::fixtures
