// One run of a deletion, item by item: what became of each item the removal reached, what the
// run freed, what it kept and why, and the banner text that outcome makes. The collector's own
// deletion and the one as administrator both settle into it. Main thread, but for `Item::remove`.
#pragma once

#include "Zelvane/State/Deleter.h"
#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/Platform/DeletionRequest.h"
#include "ZelvaneCore/Platform/ItemRemoval.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvane {

struct DeletionRun {
    // One item of the collector's deletion: read on the main thread, removed on a worker.
    struct Item {
        FileNode::Ptr item;
        std::optional<std::string> path;
        std::optional<ItemRemoval::Expected> collectedAs;
        bool blocked = false;
        bool deleted = false;
        bool otherNamesKeep = false; // deleted, but other names of the file keep its storage
        std::optional<std::int64_t> freed; // what the removal measured it freed
        bool gone = false; // no longer there when the deletion reached it
        QString reason; // why it stays
        bool forRoot = true; // whether root could delete what stays
        FileNode::Ptr left; // what is left of a folder removed only in part

        // Moves the item to `trash`, or deletes it for good, and notes how that went. On a
        // worker thread: it reads the disk and may scan what a removal left of a folder.
        void remove(Deleter& deleter, bool permanently, const std::string& trash, double now,
                    const std::vector<std::string>& mounts);
    };

    // How an item that is no duplicate spare goes to root: pinned down as the file it is now,
    // or, where it cannot be, found gone or withheld with why.
    struct ForRoot {
        std::optional<DeletionRequest::Target> target;
        bool vanished = false;
        QString withheld;
    };
    static ForRoot pinForRoot(const FileNode& item, const std::string& path);

    // A folder root removed only in part, with its path, to be scanned again, and whether root
    // said what its removal freed.
    struct Partial {
        FileNode::Ptr item;
        std::string path;
        bool measured = false;
    };

    using FreedBy = std::function<std::int64_t(const FileNode::Ptr&, std::optional<std::int64_t> measured)>;

    // The collector's deletion once each of its `items` was tried. Items deleted or gone leave
    // the tree; each kept one goes back, with what is left of it, while `stillCollected` says it
    // still is collected. `frees` is what removing an item frees, `freedBy` what it did free.
    static DeletionRun settled(const std::vector<Item>& items,
                               const std::function<bool(const FileNode::Ptr&)>& stillCollected,
                               const std::function<std::int64_t(const FileNode::Ptr&)>& frees, const FreedBy& freedBy);

    // Root's answers for `candidates`, each found among the items withheld, the ones `sent` (in
    // the order of `results`) or those that `vanished` before root was asked. Items deleted or
    // gone leave the tree.
    static DeletionRun answeredByRoot(
        const std::vector<FileNode::Ptr>& candidates, const std::vector<FileNode::Ptr>& sent,
        const std::vector<std::pair<FileNode::Ptr, QString>>& withheld, const std::vector<FileNode::Ptr>& vanished,
        const std::vector<DeletionRequest::Result>& results, const FreedBy& freedBy);

    std::int64_t freedBytes = 0;
    // Items no removal had to remove: they were gone already.
    std::size_t gone = 0;
    // The items kept, each with why (empty: nothing more to say than that it failed).
    std::vector<std::pair<FileNode::Ptr, QString>> kept;
    // The items kept that may be offered for deletion as administrator, and those kept with more
    // to say than that they failed, with why.
    std::vector<FileNode::Ptr> offered;
    std::vector<std::pair<FileNode::Ptr, QString>> reasons;
    // As administrator: the folders to scan again.
    std::vector<Partial> partial;

    // Calls `finish` with all the run freed once what root left of the folders it removed only in
    // part is scanned again, off the main thread, and the tree shows each with its new size. On
    // the main thread, and only while `owner` lives; at once when no folder was left in part.
    void rescanWhatIsLeft(QPointer<QObject> owner, std::function<void(std::int64_t freed)> finish) const;

    // What the collector's banner says after the freed bytes: the items kept and those gone.
    QString collectorTail() const;
    // The banner of a deletion as administrator that freed `freed` in all.
    QString administratorBanner(std::int64_t freed) const;

    // What is left of a folder a removal had to stop in, scanned again so the tree shows it with
    // its new size. None when no folder is left there.
    static FileNode::Ptr whatIsLeft(const std::string& path);
    static QString plural(std::size_t count, const char* word);
    // The first `most` of `items`, each named with why: a reason they all share is said once,
    // after the names; different reasons each follow their own name.
    static QString namesWithReasons(const std::vector<std::pair<FileNode::Ptr, QString>>& items, std::size_t most);
};

} // namespace zelvane
