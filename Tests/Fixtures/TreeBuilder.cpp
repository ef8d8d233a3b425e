/*
 * Makes trees from the leaves up: children exist before the folder that adopts them, and sizes and
 * counts rise with each adoption. One builder links its children by hand instead, and so has to
 * keep parents and totals right itself. The finished tree can be turned into indented text for
 * comparison.
 */
#include "Fixtures/TreeBuilder.h"

#include <vector>

namespace zelvane::fixtures {

FileNode::Ptr file(std::string name, std::int64_t size, FileCategory category, AgeBucket age) {
    auto node = FileNode::make(std::move(name), FileNode::Kind::file, size, 1);
    node->category = category;
    node->age = age;
    return node;
}

FileNode::Ptr smallFiles(std::int64_t size, std::int64_t count) {
    return FileNode::make("smaller files", FileNode::Kind::smallFiles, size, count);
}

FileNode::Ptr folder(std::string name, std::initializer_list<FileNode::Ptr> children) {
    auto node = FileNode::make(std::move(name), FileNode::Kind::folder, 0, 0);
    for (const auto& child : children) node->adopt(child);
    return node;
}

FileNode::Ptr root(std::string basePath, std::initializer_list<FileNode::Ptr> children) {
    // "/Volumes/Data" gives "Data". Without a slash, npos + 1 wraps to 0 and the whole string is
    // the name. "/" would give an empty name, hence its own case.
    const auto slash = basePath.find_last_of('/');
    std::string name = basePath == "/" ? "/" : basePath.substr(slash + 1);
    auto node = folder(std::move(name), children);
    node->setBasePath(std::move(basePath));
    return node;
}

FileNode::Ptr wideRoot(std::string basePath, int files) {
    auto node = root(std::move(basePath));
    node->children.reserve(static_cast<std::size_t>(files));
    // Counting down stores the largest first: 3 files have 3, 2 and 1 bytes, so the root totals 6
    // bytes and 3 files.
    for (int i = files; i > 0; --i) {
        auto child = file("file-" + std::to_string(i), i);
        child->parent = node;
        node->children.push_back(child);
        node->size += i;
        node->fileCount += 1;
    }
    return node;
}

FileNode::Ptr wideFolder(std::string name, int files, std::int64_t smallest, const std::string& stem) {
    auto node = folder(std::move(name));
    std::vector<FileNode::Ptr> made;
    made.reserve(static_cast<std::size_t>(files));
    // The index is widened before multiplying, so large counts don't overflow int.
    for (int i = 0; i < files; ++i) made.push_back(file(stem + std::to_string(i), smallest + std::int64_t(i) * 1000));
    node->adopt(made);
    return node;
}

FileNode::Ptr nested(int depth, FileNode::Ptr bottom) {
    // With depth 0 the loop doesn't run and the bottom node itself is returned.
    FileNode::Ptr top = std::move(bottom);
    for (int level = 0; level < depth; ++level) {
        auto above = FileNode::make("d", FileNode::Kind::folder, 0, 0);
        above->adopt(top);
        top = std::move(above);
    }
    return top;
}

namespace {
// A line reads "x 10/1", bytes then file count, indented two spaces a level. It recurses once per
// level, so it suits shallow trees.
void describeInto(const FileNode& node, int depth, std::string& out) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += node.name + " " + std::to_string(node.size) + "/" + std::to_string(node.fileCount) + "\n";
    for (const auto& child : node.children) describeInto(*child, depth + 1, out);
}
} // namespace

std::string describe(const FileNode& node) {
    std::string out;
    describeInto(node, 0, out);
    return out;
}

} // namespace zelvane::fixtures
