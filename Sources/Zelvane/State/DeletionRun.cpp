#include "Zelvane/State/DeletionRun.h"

#include "Zelvane/UI/ScreenText.h"
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/DiskModel/LinkedFile.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <sys/stat.h>

namespace zelvane {
namespace {

bool existsWithoutFollowing(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Nothing is there any more: not an item that cannot be looked at.
bool isGone(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// The part of a deletion's banner that tells of items no deletion had to remove.
QString alreadyGone(std::size_t count) {
    if (count == 0) return {};
    return ". " + DeletionRun::plural(count, "item") + (count == 1 ? " was" : " were") + " already gone";
}

// Why an item is still there, in the words the banner uses.
QString reasonFor(const FileNode& item, const ItemRemoval::Outcome& outcome) {
    if (outcome.partly) return "\u201c" + ScreenText::name(item.name) + "\u201d was partly removed: " + ScreenText::text(outcome.reason());
    return ScreenText::text(outcome.reason());
}

// Whether root could do what the user's own rights could not. Only a refusal of those rights
// is mended by more of them; anything else (the Trash moved into itself, an item in the Trash
// already, a disk held inside, a path that leads elsewhere now, a copy changed since the
// search, a full disk) root meets as well, and deleting as administrator would delete for good
// what the user meant to keep in the Trash.
bool rootCouldDelete(const ItemRemoval::Outcome& outcome) {
    return outcome.heldMount.empty() && !outcome.holdsTrash && !outcome.holdsOtherTrash && !outcome.inTrash &&
           (outcome.error == EACCES || outcome.error == EPERM);
}

} // namespace

QString DeletionRun::plural(std::size_t count, const char* word) {
    return QString::number(count) + " " + word + (count == 1 ? "" : "s");
}

QString DeletionRun::namesWithReasons(const std::vector<std::pair<FileNode::Ptr, QString>>& items, std::size_t most) {
    const std::size_t shown = std::min(items.size(), most);
    bool shared = true;
    for (std::size_t i = 1; i < shown; ++i) shared = shared && items[i].second == items[0].second;
    QStringList names;
    for (std::size_t i = 0; i < shown; ++i) {
        const QString& reason = items[i].second;
        names << ScreenText::name(items[i].first->name) + (shared || reason.isEmpty() ? QString() : " (" + reason + ")");
    }
    QString text = names.join(", ");
    if (shared && shown > 0 && !items[0].second.isEmpty()) text += ". " + items[0].second;
    return text;
}

FileNode::Ptr DeletionRun::whatIsLeft(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return nullptr;
    // What is left takes the folder's place in the tree, as a folder scanned again does.
    DiskScannerSettings settings;
    settings.keepsLinksMetOnce = true;
    DiskScanner scanner(path, std::make_shared<ScanProgress>(), settings);
    return scanner.scan();
}

void DeletionRun::Item::remove(Deleter& deleter, bool permanently, const std::string& trash, double now,
                               const std::vector<std::string>& mounts) {
    if (!path || blocked) return;
    // Something already gone is not something this deletion removed, nor something it
    // failed to remove: it leaves the tree, and nobody is asked to delete it again.
    if (isGone(*path)) {
        gone = true;
        return;
    }
    const auto outcome = permanently ? deleter.permanently(*path, mounts, collectedAs)
                                     : deleter.toTrash(*path, trash, now, mounts, collectedAs);
    deleted = outcome.ok;
    otherNamesKeep = outcome.otherNamesKeep;
    freed = outcome.freed;
    if (outcome.ok) return;
    if (outcome.error == ENOENT && !outcome.partly && isGone(*path)) {
        gone = true;
        return;
    }
    reason = reasonFor(*item, outcome);
    forRoot = rootCouldDelete(outcome);
    if (outcome.partly) left = whatIsLeft(*path);
}

DeletionRun::ForRoot DeletionRun::pinForRoot(const FileNode& item, const std::string& path) {
    auto target = AdminDeletion::target(path);
    struct stat facts {};
    const bool seen = ::lstat(path.c_str(), &facts) == 0;
    const int unseen = seen ? 0 : errno;
    const bool sameKind = seen && !S_ISLNK(facts.st_mode) && S_ISDIR(facts.st_mode) == item.isContainer();
    if (target && sameKind) return {std::move(target), false, {}};
    if (isGone(path)) return {std::nullopt, true, {}};
    if (existsWithoutFollowing(path)) {
        return {std::nullopt, false, ScreenText::text(ItemRemoval::Outcome{false, ESTALE, {}, false}.reason())};
    }
    // Not even looked at with the user's rights (a folder on its way is closed to them): it
    // cannot be pinned down, so root is not asked to delete it blind.
    return {std::nullopt, false, ScreenText::text(ItemRemoval::Outcome{false, unseen, {}, false}.reason())};
}

DeletionRun DeletionRun::settled(const std::vector<Item>& items,
                                 const std::function<bool(const FileNode::Ptr&)>& stillCollected,
                                 const std::function<std::int64_t(const FileNode::Ptr&)>& frees, const FreedBy& freedBy) {
    DeletionRun run;
    for (const auto& entry : items) {
        if (entry.deleted) {
            // A file's bytes are freed when its last name goes, so a file whose other names are
            // kept frees nothing, and two names of one file deleted together count once.
            if (!entry.otherNamesKeep) run.freedBytes += freedBy(entry.item, entry.freed);
            entry.item->detach();
            continue;
        }
        if (entry.gone) {
            ++run.gone;
            entry.item->detach();
            continue;
        }
        run.kept.emplace_back(entry.item, entry.reason);
        // What a removal that stopped part way did remove is freed all the same.
        if (entry.freed) {
            run.freedBytes += *entry.freed;
        } else if (entry.left) {
            run.freedBytes += std::max<std::int64_t>(0, std::min(frees(entry.item), entry.item->size - entry.left->size));
        }
        if (!stillCollected(entry.item)) continue;
        // Still detached, so only the item itself changes, and it goes back with the size of
        // what is left.
        if (entry.left) entry.item->replaceContents(*entry.left);
        entry.item->reattach();
        // A blocked item goes back, and is never offered for deletion as administrator; nor is
        // one that root would have to refuse as well.
        if (!entry.blocked && entry.forRoot) run.offered.push_back(entry.item);
        if (!entry.reason.isEmpty()) run.reasons.emplace_back(entry.item, entry.reason);
    }
    // Counted once every size above is, since the bytes of a file of several names move to a
    // name that is left, which may lie in another item deleted.
    for (const auto& entry : items) {
        if (entry.deleted || entry.gone) LinkedFile::itemRemoved(entry.item);
    }
    return run;
}

DeletionRun DeletionRun::answeredByRoot(
    const std::vector<FileNode::Ptr>& candidates, const std::vector<FileNode::Ptr>& sent,
    const std::vector<std::pair<FileNode::Ptr, QString>>& withheld, const std::vector<FileNode::Ptr>& vanished,
    const std::vector<DeletionRequest::Result>& results, const FreedBy& freedBy) {
    DeletionRun run;
    std::vector<FileNode::Ptr> remaining;
    std::vector<FileNode::Ptr> removed;
    for (const auto& item : candidates) {
        const auto kept = std::find_if(withheld.begin(), withheld.end(), [&](const auto& w) { return w.first == item; });
        if (kept != withheld.end()) {
            remaining.push_back(item);
            run.reasons.push_back(*kept);
            continue;
        }
        const auto at = std::find(sent.begin(), sent.end(), item);
        const auto index = static_cast<std::size_t>(at - sent.begin());
        const DeletionRequest::Result result =
            at == sent.end() || index >= results.size() ? DeletionRequest::Result{} : results[index];
        if (result.deleted) {
            run.freedBytes += freedBy(item, result.freed);
            item->detach();
            removed.push_back(item);
            continue;
        }
        // Gone before root reached it: out of the tree, and nothing left to offer.
        if (result.gone || std::find(vanished.begin(), vanished.end(), item) != vanished.end()) {
            ++run.gone;
            item->detach();
            removed.push_back(item);
            continue;
        }
        remaining.push_back(item);
        run.offered.push_back(item);
        if (result.partly) {
            run.reasons.emplace_back(item, "\u201c" + ScreenText::name(item->name) + "\u201d was partly removed: " + ScreenText::text(result.reason));
            if (result.freed) run.freedBytes += *result.freed;
            if (const auto path = item->path()) run.partial.push_back({item, *path, result.freed.has_value()});
        } else if (!result.reason.empty()) {
            run.reasons.emplace_back(item, ScreenText::text(result.reason));
        }
    }
    // Once every size above is counted: the bytes of a file of several names move to a name
    // that is left, which may lie in another item.
    for (const auto& item : removed) LinkedFile::itemRemoved(item);
    for (const auto& item : remaining) {
        const auto reason = std::find_if(run.reasons.begin(), run.reasons.end(), [&](const auto& r) { return r.first == item; });
        run.kept.emplace_back(item, reason == run.reasons.end() ? QString() : reason->second);
    }
    return run;
}

void DeletionRun::rescanWhatIsLeft(QPointer<QObject> owner, std::function<void(std::int64_t freed)> finish) const {
    if (partial.empty()) {
        finish(freedBytes);
        return;
    }
    QThreadPool::globalInstance()->start([owner, partial = partial, freedBytes = freedBytes, finish] {
        std::vector<FileNode::Ptr> left;
        for (const auto& entry : partial) left.push_back(whatIsLeft(entry.path));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner, partial, left, freedBytes, finish] {
                if (!owner) return;
                std::int64_t freed = freedBytes;
                for (std::size_t i = 0; i < partial.size(); ++i) {
                    const FileNode::Ptr& item = partial[i].item;
                    if (!left[i] || !item->isInTree()) continue;
                    if (!partial[i].measured) freed += std::max<std::int64_t>(0, item->size - left[i]->size);
                    item->replaceContents(*left[i]);
                }
                finish(freed);
            },
            Qt::QueuedConnection);
    });
}

QString DeletionRun::collectorTail() const {
    QString tail;
    if (!kept.empty()) tail = ". Could not delete " + plural(kept.size(), "item") + ": " + namesWithReasons(kept, 3);
    return tail + alreadyGone(gone);
}

QString DeletionRun::administratorBanner(std::int64_t freed) const {
    QString banner = kept.empty() ? "Deleted " + ScreenText::bytes(freed) + " as Administrator"
                                  : "Failed to delete as Administrator: " + namesWithReasons(kept, 3);
    return banner + alreadyGone(gone);
}

} // namespace zelvane
