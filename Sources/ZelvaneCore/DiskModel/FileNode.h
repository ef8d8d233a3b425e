// The scanned tree: folders, files, the folded "smaller files" of a folder and the synthetic
// hidden-space node. Parents own their children; a child watches its parent, and keeps that
// link while it is detached (collected), so it can be put back where it was.
//
// A whole disk is millions of nodes, so a node is small: its two reference counts are its own,
// its name follows it in the same block, its children are one pointer to a list, and what only
// roots and folded nodes carry lies in a table beside the tree, found by the node's address. Inside a NodeMemory::Scope the node, its name
// and its list all come from the scan's own memory.
#pragma once

#include "ZelvaneCore/DiskModel/ChildList.h"
#include "ZelvaneCore/DiskModel/Classification.h"
#include "ZelvaneCore/DiskModel/NodeName.h"
#include "ZelvaneCore/DiskModel/NodeRef.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

struct LinkedFile;

class FileNode {
public:
    enum class Kind : std::uint8_t { folder, file, smallFiles, hidden };

    using Ptr = NodeRef<FileNode>;
    using ConstPtr = NodeRef<const FileNode>;
    using Weak = NodeWatch<FileNode>;
    using ConstWeak = NodeWatch<const FileNode>;
    using Breakdown = std::array<std::int64_t, FileClassifier::cellCount>;

    static constexpr std::string_view smallFilesName = "smaller files";

    // On a thread inside a NodeMemory::Scope, the node lives in that thread's pieces.
    static Ptr make(std::string_view name, Kind kind, std::int64_t size, std::int64_t fileCount);

    FileNode(const FileNode&) = delete;
    FileNode& operator=(const FileNode&) = delete;

    Ptr shared_from_this() { return Ptr::sharing(this); }
    ConstPtr shared_from_this() const { return ConstPtr::sharing(this); }
    Weak weak_from_this() { return Weak::of(this); }
    ConstWeak weak_from_this() const { return ConstWeak::of(this); }

private:
    friend void NodeCount::retain(const FileNode*) noexcept;
    friend void NodeCount::release(const FileNode*) noexcept;
    friend bool NodeCount::tryRetain(const FileNode*) noexcept;
    friend void NodeCount::watch(const FileNode*) noexcept;
    friend void NodeCount::unwatch(const FileNode*) noexcept;
    friend long NodeCount::owners(const FileNode*) noexcept;
    friend struct ExtrasTable;
    struct Extras;

    // Owners; and watchers, with one more for all the owners together while there are any.
    // The node's bytes go when the watchers reach none.
    mutable std::atomic<std::uint32_t> owners_{1};
    mutable std::atomic<std::uint32_t> watchers_{1};

public:
    std::int64_t size;
    std::int64_t fileCount;
    Weak parent;
    ChildList children; // largest first, ties in order of arrival; kept so by every edit below

    // In two bytes, so that a name's first twelve bytes fit in what is left of the node: most
    // names then need no more than the node's own 56 bytes and a few of a block beyond.
    const Kind kind : 2;
    bool restricted : 1 = false;
    FileCategory category : 4 = FileCategory::other;
    AgeBucket age : 2 = AgeBucket::month;
    // Last: its bytes run on past the node.
    const NodeName name;

    // Set on a tree's root only. Kept out of line so a node of a large tree stays small.
    const std::string* basePath() const;
    void setBasePath(std::optional<std::string> path);

    // Byte counts per category-and-age cell; on "smaller files" nodes only.
    const Breakdown* breakdown() const;
    void setBreakdown(std::optional<Breakdown> cells);

    // The files of several names this node has a part in: the one a file node counts, those a
    // "smaller files" node holds, those with a name in a folder. Out of line like the above.
    std::vector<std::shared_ptr<LinkedFile>> linkedFiles() const;
    void addLinkedFile(std::shared_ptr<LinkedFile> file);
    void forgetLinkedFile(const LinkedFile& file);
    // The names that lay in this folder are forgotten, and those that lay in `from` lie here:
    // for a node that takes the place of another made by a scan.
    void takeLinkedNames(FileNode& from);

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
    FileNode(std::size_t nameSize, Kind kind, std::int64_t size, std::int64_t fileCount);
    ~FileNode();
    // Takes apart a node whose last owner went, and every child only it held, without a
    // stack frame a level.
    static void dispose(const FileNode* node) noexcept;
    static void freeBytes(const FileNode* node) noexcept;
    const Extras* extras() const;
    Extras& ownExtras();

    void insertByOrder(const Ptr& child);
    // Adds to this node and its ancestors, and moves each of them that changed size to its
    // place among its siblings; stops above a node that is not in its parent's children (a
    // collected folder), whose bytes its ancestors no longer count.
    void rollUp(std::int64_t sizeDelta, std::int64_t countDelta);
    // Moves the child at `at`, whose size changed in a list otherwise in order, to its place.
    void moveIntoPlace(ChildList::iterator at);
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

namespace NodeCount {
inline void retain(const FileNode* node) noexcept { node->owners_.fetch_add(1, std::memory_order_relaxed); }
inline void release(const FileNode* node) noexcept {
    if (node->owners_.fetch_sub(1, std::memory_order_acq_rel) == 1) FileNode::dispose(node);
}
inline bool tryRetain(const FileNode* node) noexcept {
    std::uint32_t count = node->owners_.load(std::memory_order_relaxed);
    while (count != 0) {
        if (node->owners_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
                                                std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}
inline void watch(const FileNode* node) noexcept { node->watchers_.fetch_add(1, std::memory_order_relaxed); }
inline void unwatch(const FileNode* node) noexcept {
    if (node->watchers_.fetch_sub(1, std::memory_order_acq_rel) == 1) FileNode::freeBytes(node);
}
inline long owners(const FileNode* node) noexcept { return node->owners_.load(std::memory_order_relaxed); }
} // namespace NodeCount

} // namespace zelvane
