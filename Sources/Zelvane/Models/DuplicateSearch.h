// The application's side of one duplicate search: runs the finder in the background over a
// copy of a folder of the scanned tree, publishes progress and the sets found, keeps which copies
// the user ticked for removal, and follows the tree as items leave it. Main thread only.
#pragma once

#include "ZelvaneCore/Duplicates/DuplicateFinder.h"
#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/Platform/ItemRemoval.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QThreadPool;

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zelvane {

class DuplicateSearch : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Step { idle, running, done };
        Step step = Step::idle;
        double progress = 0; // running only
        bool operator==(const Phase&) const = default;
    };

    struct Copy {
        FileNode::Ptr node;
        std::optional<std::chrono::system_clock::time_point> modified;
        std::int64_t reclaimable = 0; // what removing this copy frees
        // The file has other names (hard links) outside the set, which keep its storage:
        // removing this copy frees nothing.
        bool linkedElsewhere = false;
        // The file as the search read it: its path, device and inode, length, modification and
        // change time. A deletion of a spare checks it, and the copies that stay, against this.
        std::optional<ItemRemoval::ReadFile> read;
    };

    struct Group {
        int id = 0;
        std::int64_t size = 0;
        std::vector<Copy> copies;     // ascending path order
        const FileNode* keep = nullptr; // the copy suggested to keep
    };

    // Bytes that removing the file at a path frees, or none when the file system cannot say.
    // Called from several threads at once.
    using PrivateSize = std::function<std::optional<std::int64_t>(const std::string& path)>;

    // What the file systems tell of the storage a copy holds alone; the real answers by default.
    struct Storage {
        // Whether the file system holding `path` can give two files the same storage; asked once
        // a device. Where it cannot, a copy frees its allocated bytes and nothing more is asked.
        std::function<bool(const std::string& path)> mayShare;
        // Asked for every copy where storage may be shared.
        PrivateSize privateSize;
    };

    explicit DuplicateSearch(QObject* parent = nullptr);
    ~DuplicateSearch() override;

    const Phase& phase() const { return phase_; }
    const std::vector<Group>& groups() const { return groups_; }
    const std::unordered_set<const FileNode*>& marked() const { return marked_; }
    const QString& scopeName() const { return scopeName_; }
    std::int64_t minimumSize() const { return minimumSize_; }
    void setMinimumSize(std::int64_t bytes);
    // Replaces the file systems' answers for the searches started from now on; an empty member
    // takes the real one. Tests stand in this way for file systems they do not run on.
    void setStorage(Storage storage);
    // Stands in for a file system that may share storage and answers `privateSize` for every
    // copy; tests give copies shared storage this way, since few file systems they run on make
    // clones. An empty function brings the real answers back.
    void setPrivateSize(PrivateSize privateSize);
    FileNode::Ptr scope() const { return scope_.lock(); }

    void start(const FileNode::Ptr& in, const QString& name);
    void cancel();
    void reset();
    void prune();
    void setMarked(bool marked, const Copy& copy, const Group& in);
    std::vector<Copy> markedCopies() const;
    // A ticked copy whose set still has another copy in the tree: one that may be collected
    // without taking the last copy of its set.
    bool isSpare(const FileNode::Ptr& node) const;
    std::int64_t markedBytes() const;

signals:
    void changed();

private:
    // After copies left a set: a copy that left is no longer kept, and one copy stays unticked.
    void keepOneCopy(Group& group);
    // Still in the tree that was searched: a node a rescan dropped is a root of its own.
    bool inSearchedTree(FileNode& node) const;
    // Whether the tree now holds what the finished result cannot stand for: copies of a set put
    // back after it was pruned, or a file the search never saw (put back, rescanned in). Pruning
    // only follows items that leave the tree; such a result is dropped, to be searched again.
    bool treeOutgrewResult();

    Phase phase_;
    std::vector<Group> groups_;
    std::unordered_set<const FileNode*> marked_;
    QString scopeName_;
    std::int64_t minimumSize_ = 1'000'000;
    Storage storage_;
    std::shared_ptr<DuplicateFinder> finder_;
    FileNode::Weak scope_;
    FileNode::Weak treeRoot_; // the root of the tree the searched folder was in
    int generation_ = 0;
    // What the result was worked out from: every file that took part (by identity, held weakly
    // so a new node at an old address is not taken for it), the copies of each set as found, the
    // smallest size searched, and the tree revision last checked against.
    std::vector<std::pair<const FileNode*, FileNode::Weak>> seen_; // in the order of the addresses
    std::vector<std::vector<FileNode::Weak>> foundSets_;
    std::int64_t searchedMinimum_ = 0;
    std::uint64_t checkedRevision_ = 0;
    // Searches run on threads of the model's own. One that is done waits a while for the next
    // search and then ends: a search again soon (another minimum size) finds the memory of the
    // last one at hand, where a fresh thread faults in every page it touches, and what the
    // hashing keeps per thread does not outlive the searches for long. Searches still running
    // are waited for on destruction.
    std::unique_ptr<QThreadPool> threads_;
};

} // namespace zelvane
