// The scanned tree: folders, files, the folded "smaller files" of a folder and the synthetic
// hidden-space node. Parents own their children; a child points back weakly, and keeps that
// link while it is detached (collected), so it can be put back where it was.
#pragma once

#include "ZelvaneCore/DiskModel/Classification.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

class FileNode : public std::enable_shared_from_this<FileNode> {
public:
    enum class Kind : std::uint8_t { folder, file, smallFiles, hidden };

    using Ptr = std::shared_ptr<FileNode>;
    using Breakdown = std::array<std::int64_t, FileClassifier::cellCount>;

    // On a thread inside a NodeMemory::Scope, the node lives in that thread's pieces.
    static Ptr make(std::string name, Kind kind, std::int64_t size, std::int64_t fileCount);

    FileNode(std::string name, Kind kind, std::int64_t size, std::int64_t fileCount);
    ~FileNode();
    FileNode(const FileNode&) = delete;
    FileNode& operator=(const FileNode&) = delete;

    const std::string name;
    const Kind kind;
    std::int64_t size;
    std::int64_t fileCount;
    bool restricted = false;
    FileCategory category = FileCategory::other;
    AgeBucket age = AgeBucket::month;
    std::weak_ptr<FileNode> parent;
    std::vector<Ptr> children; // largest first, ties in order of arrival

    // Set on a tree's root only. Kept out of line so a node of a large tree stays small.
    const std::string* basePath() const { return basePath_.get(); }
    void setBasePath(std::optional<std::string> path);

    // Byte counts per category-and-age cell; on "smaller files" nodes only.
    const Breakdown* breakdown() const { return breakdown_.get(); }
    void setBreakdown(std::optional<Breakdown> cells);

    bool isContainer() const { return kind == Kind::folder; }
    bool isReal() const { return kind == Kind::folder || kind == Kind::file; }

    std::optional<std::string> path() const;
    Ptr root();
    std::vector<Ptr> lineage();
    void walk(const std::function<void(FileNode&)>& visit);

    // What a walk over the descendants does after visiting one.
    enum class Visit { descend, skip, stop };
    // Every descendant, depth first in stored order, each with the folder it lies in; `visit`
    // answers whether to go into its children, pass them by, or end the walk. With a work list,
    // not one stack frame a level: trees of whole disks can be any depth. The visitor may look
    // at, but never reshape, the lists. False when the visitor ended the walk.
    template <typename Visitor> bool walkDescendants(Visitor&& visit) const;
    bool isDescendant(const FileNode& of) const;
    bool isAttached() const;
    bool isInTree() const;

    void adopt(const Ptr& child);
    // Adopts many nodes at once, with the same result as adopting them one by one in list
    // order, but with one sort and one roll-up: a folder of a hundred thousand arrivals costs
    // a sort, not a hundred thousand insertions.
    void adopt(std::span<const Ptr> arrivals);
    void detach();
    void reattach();
    void replaceContents(FileNode& fresh);

    // Changes with every change of any tree through the four operations above, so an answer
    // worked out from a tree can be kept until the tree changes. Trees are built directly only
    // while nobody else sees them yet.
    static std::uint64_t revision();

    Ptr descendant(std::span<const std::string> components);
    Ptr node(std::string_view atPath);

private:
    void insertByOrder(const Ptr& child);
    // Adds to this node and its ancestors; stops above a node that is not in its parent's
    // children (a collected folder), whose bytes its ancestors no longer count. A splice also
    // puts every changed ancestor back in its place among its siblings.
    void rollUp(std::int64_t sizeDelta, std::int64_t countDelta, bool resortAncestors = false);

    std::unique_ptr<std::string> basePath_;
    std::unique_ptr<Breakdown> breakdown_;
};

template <typename Visitor> bool FileNode::walkDescendants(Visitor&& visit) const {
    struct Level {
        const FileNode* folder;
        std::size_t next;
    };
    std::vector<Level> open{{this, 0}};
    while (!open.empty()) {
        Level& level = open.back();
        if (level.next >= level.folder->children.size()) {
            open.pop_back();
            continue;
        }
        const FileNode* folder = level.folder;
        const Ptr& child = folder->children[level.next++];
        switch (visit(child, *folder)) {
        case Visit::descend:
            if (!child->children.empty()) open.push_back({child.get(), 0});
            break;
        case Visit::skip: break;
        case Visit::stop: return false;
        }
    }
    return true;
}

} // namespace zelvane
