// The part of the application state that gathers items for deletion and deletes them:
// collecting with the safety check, the review of risky items, the countdown, deleting to the
// Trash or for good through its deleter, the administrator fallback, and the banner that tells
// how it went. Main thread only.
#pragma once

#include "Zelvane/State/Deleter.h"
#include "ZelvaneCore/Cleanup/SafetyContext.h"
#include "ZelvaneCore/Cleanup/SafetyReport.h"
#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/Platform/ItemRemoval.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelvane {

class AppState;
class ScanSession;

class CollectorState : public QObject {
    Q_OBJECT
public:
    // The last refused collect; `attempt` grows with every refusal so a repeat is a new value.
    // Moving a whole folder's items may refuse several at once: the banner names each of them
    // with its own reason, as a deletion's result names the items it kept.
    struct Refusal {
        QString name; // of the item refused, or of the first of several
        QString reason; // why; for several, each of them named with its own reason
        int attempt = 0;
        std::size_t count = 1; // the items refused at once
        bool operator==(const Refusal&) const = default;
        // "“NAME” was not collected." or, for several, "N items were not collected:".
        QString heading() const;
        // The banner's text: the heading, then the reason.
        QString text() const;
    };

    // The result of a deletion.
    struct Freed {
        QString verb; // "Deleted" or "Moved to the Trash:"
        std::int64_t bytes = 0;
        QString tail; // empty, or what could not be deleted
        bool operator==(const Freed&) const = default;
    };

    CollectorState(AppState& state, std::unique_ptr<Deleter> deleter);

    const std::vector<FileNode::Ptr>& collector() const { return collector_; }
    const std::vector<FileNode::Ptr>& undeletable() const { return undeletable_; }
    // Why an item the last deletion kept was kept, where there is more to say than that it
    // failed ("Holds another disk: PATH"); also for the kept items that are not offered for
    // deletion as administrator, because root could not delete them either.
    std::optional<QString> undeletableReason(const FileNode::Ptr& item) const;
    std::optional<int> countdown() const { return countdown_; }
    bool isDeleting() const { return isDeleting_; }
    const std::optional<std::vector<FileNode::Ptr>>& safetyReview() const { return safetyReview_; }
    void setSafetyReview(std::optional<std::vector<FileNode::Ptr>> items);
    int rippleID() const { return rippleID_; }

    // The last banner raised, over whichever report it was raised.
    const std::optional<QString>& banner() const { return banner_; }
    // The banner over the report of `shown`: a banner belongs to the report it was raised over
    // and shows over no other, though it comes back with its report. One raised with no report
    // on screen shows over any; with no report on screen (`shown` null), the last one is given.
    std::optional<QString> bannerOver(const ScanSession* shown) const;
    const std::optional<Refusal>& refusal() const { return refusal_; }
    const std::optional<Freed>& freed() const { return freed_; }
    // Raised over the report on screen.
    void setBanner(std::optional<QString> text);
    // Raised over the report of `over` (none: over whichever report is shown).
    void setBanner(std::optional<QString> text, ScanSession* over);
    // Shows news that is not a deletion's result: the last result leaves the banner.
    void announce(const QString& text, ScanSession* over);
    // Shows that a step failed, `text` naming the step and the reason; the banner looks like a
    // failure while it shows exactly this text. Over the report on screen, or over `over`.
    void reportFailure(const QString& text);
    void reportFailure(const QString& text, ScanSession* over);
    // The text of the last failure reported, a deletion's included: a banner showing exactly
    // this text tells of a failure.
    const std::optional<QString>& failure() const { return failure_; }
    // Takes the failure `text` raised over the report of `over` off the banner, when the banner
    // still shows it there: later news of the same thing has made it untrue.
    void withdrawFailure(const QString& text, const ScanSession* over);
    void dismissBanner();

    bool canCollect(const FileNode::Ptr& node) const;
    void collect(const FileNode::Ptr& node);
    void collectAllInCurrentFolder();
    void collectMarkedDuplicates();
    bool isCollected(const FileNode::Ptr& node) const;
    void uncollect(const FileNode::Ptr& node);
    void emptyCollector();
    std::optional<SafetyReport> safety(const FileNode::Ptr& node) const;
    // What removing a collected item frees: its size, or less for a duplicate copy whose storage
    // other names (hard links) or clones keep, as the duplicate search found when it was collected.
    std::int64_t frees(const FileNode::Ptr& item) const;
    // What removing the item did free: what the removal measured (the files whose last name
    // went), or, where nothing was measured, what `frees` expects.
    std::int64_t freedBy(const FileNode::Ptr& item, std::optional<std::int64_t> measured) const;
    void inspectSafety(const FileNode::Ptr& node);
    void startDeletionCountdown(bool reviewed);
    void cancelDeletionCountdown();
    void deleteUndeletableAsAdministrator();

    // When a source's tree goes: its items leave the collector as they are.
    void dropItemsOf(const FileNode::Ptr& root);
    // When a source is scanned again: its items go back into the old tree, which a failed scan
    // shows again, and leave the collector and the undeletable list.
    void putBackItemsOf(const FileNode::Ptr& root);
    // When a folder's contents are replaced: the items inside leave the collector and the
    // undeletable list, since they cannot be put back.
    void dropItemsWhere(const std::function<bool(const FileNode::Ptr&)>& inside);
    // When something other than the collector, the uninstaller, took these paths off the disk:
    // each leaves every scanned tree that holds it, and the collector, as a deleted item does.
    void removedElsewhere(const std::vector<std::string>& paths);

signals:
    // The collected items, the undeletable ones, the review, the countdown, the deletion
    // under way or the ripple changed.
    void changed();
    // The banner, the last refusal or the last deletion's result changed.
    void bannerChanged();

private:
    // Tests empty the collector behind a countdown's back and give it its seconds by hand, to see
    // the countdown stop itself should a way of emptying it ever leave it running.
    friend struct CountdownWithoutItems;

    bool passesCollectTests(const FileNode& node) const;
    // Refuses `items`, each with why, in one banner.
    void refuse(const std::vector<std::pair<FileNode::Ptr, QString>>& items);
    // What the safety check weighs besides the item, read once for a whole batch of items.
    SafetyContext safetyContext() const;
    std::optional<SafetyReport> safety(const FileNode::Ptr& node, const SafetyContext& context) const;
    void putBackItemsInside(const FileNode::Ptr& node);
    // Stops a running countdown once the collector is empty; whether it did.
    bool stopCountdownIfNothingLeft();
    void rememberCollected(const FileNode::Ptr& node);
    void deleteCollected();
    // The report on screen, to raise a banner over.
    std::optional<QPointer<ScanSession>> shownReport() const;
    // Raises the banner just set as the result of a deletion, over the screen the user is on
    // now, wherever they started it: the uninstaller's notice tells it there.
    void showResult();

    AppState& state_;
    // Shared with the deletion's worker, which may outlive a state that ends meanwhile.
    std::shared_ptr<Deleter> deleter_;
    std::vector<FileNode::Ptr> collector_;
    std::vector<FileNode::Ptr> undeletable_;
    std::vector<std::pair<FileNode::Ptr, QString>> undeletableReasons_;
    // The file each collected item was when it was collected (for a duplicate copy, also the
    // content the search compared): the deletion removes only that.
    std::unordered_map<const FileNode*, ItemRemoval::Expected> collectedAs_;
    // The spares the duplicates card collected: each is removed only while it is still the file
    // the search read and one other copy of its set that is not removed with it is too. The node
    // is held so that its address stays its own while it is listed here.
    struct Spare {
        FileNode::Ptr node;
        ItemRemoval::ReadFile read;
        std::vector<std::pair<FileNode::Weak, ItemRemoval::ReadFile>> others;
    };
    std::unordered_map<const FileNode*, Spare> spares_;
    // What a removal of `item` must find, when it is such a spare: the copies that stay are the
    // others of its set, less those `removedToo` says go in the same deletion.
    std::optional<ItemRemoval::Expected> spareExpectation(const FileNode::Ptr& item,
                                                          const std::function<bool(const FileNode::Ptr&)>& removedToo) const;
    // Duplicate copies collected that free less than their size, with what they free; the node is
    // held so that its address stays its own while it is listed here.
    std::unordered_map<const FileNode*, std::pair<FileNode::Ptr, std::int64_t>> freesLess_;
    // Drops what is known of items (what they free, the spares' copies) that are neither
    // collected nor kept as undeletable any more.
    void forgetFreesOfItemsGone();
    std::optional<QString> banner_;
    // The report the banner was raised over; none when it was raised with no report on screen.
    // A report closed since leaves a null pointer: its banner shows nowhere.
    std::optional<QPointer<ScanSession>> bannerOver_;
    std::optional<Refusal> refusal_;
    std::optional<Freed> freed_;
    std::optional<QString> failure_;
    std::optional<int> countdown_;
    QTimer* countdownTimer_ = nullptr;
    bool isDeleting_ = false;
    std::optional<std::vector<FileNode::Ptr>> safetyReview_;
    int rippleID_ = 0;
};

} // namespace zelvane
