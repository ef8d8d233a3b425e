#include "Zelvane/State/CollectorState.h"

#include "Zelvane/State/DeletionRun.h"
#include "Zelvane/State/ScanSession.h"

#include "Zelvane/Models/AppsModel.h"
#include "Zelvane/Models/DuplicateSearch.h"
#include "Zelvane/Platform/AdminDeletion.h"
#include "Zelvane/Platform/RunningApps.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/Services/SoundPlayer.h"
#include "Zelvane/UI/Asker.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/ScreenText.h"
#include "ZelvaneCore/DiskModel/LinkedFile.h"
#include "ZelvaneCore/Platform/ItemRemoval.h"
#include "ZelvaneCore/Platform/Trash.h"
#include "ZelvaneCore/Cleanup/SafetyCheck.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>

namespace zelvane {

QString CollectorState::Refusal::heading() const {
    if (count == 1) return "\u201c" + name + "\u201d was not collected.";
    return DeletionRun::plural(count, "item") + " were not collected:";
}

QString CollectorState::Refusal::text() const { return heading() + " " + reason; }

CollectorState::CollectorState(AppState& state, std::unique_ptr<Deleter> deleter)
    : QObject(&state), state_(state), deleter_(std::move(deleter)) {}

std::optional<QPointer<ScanSession>> CollectorState::shownReport() const {
    // The uninstaller shows no report, though a source may still be open behind it.
    if (ScanSession* shown = state_.active(); shown && state_.showsReport()) return QPointer<ScanSession>(shown);
    return std::nullopt;
}

void CollectorState::showResult() {
    bannerOver_ = shownReport();
    // The uninstaller has a notice of its own in place of the banner.
    if (banner_ && state_.showsApps()) state_.apps().setMessage(*banner_);
    emit bannerChanged();
}

std::optional<QString> CollectorState::bannerOver(const ScanSession* shown) const {
    if (!banner_ || (shown && bannerOver_ && bannerOver_->data() != shown)) return std::nullopt;
    return banner_;
}

void CollectorState::setBanner(std::optional<QString> text) {
    banner_ = std::move(text);
    bannerOver_ = shownReport();
    emit bannerChanged();
}

void CollectorState::setBanner(std::optional<QString> text, ScanSession* over) {
    banner_ = std::move(text);
    bannerOver_.reset();
    if (over) bannerOver_ = QPointer<ScanSession>(over);
    emit bannerChanged();
}

void CollectorState::announce(const QString& text, ScanSession* over) {
    freed_.reset();
    setBanner(text, over);
}

void CollectorState::reportFailure(const QString& text) {
    freed_.reset();
    failure_ = text;
    setBanner(text);
}

void CollectorState::reportFailure(const QString& text, ScanSession* over) {
    freed_.reset();
    failure_ = text;
    setBanner(text, over);
}

void CollectorState::withdrawFailure(const QString& text, const ScanSession* over) {
    if (!banner_ || *banner_ != text || failure_ != banner_) return;
    if (!bannerOver_ || bannerOver_->data() != over) return;
    banner_.reset();
    bannerOver_.reset();
    failure_.reset();
    emit bannerChanged();
}

void CollectorState::setSafetyReview(std::optional<std::vector<FileNode::Ptr>> items) {
    safetyReview_ = std::move(items);
    emit changed();
}

void CollectorState::dropItemsOf(const FileNode::Ptr& root) {
    std::erase_if(collector_, [&](const FileNode::Ptr& item) { return item->root() == root; });
    stopCountdownIfNothingLeft();
    emit changed();
}

void CollectorState::putBackItemsOf(const FileNode::Ptr& root) {
    std::vector<FileNode::Ptr> kept;
    for (const auto& item : collector_) {
        if (item->root() == root) {
            item->reattach();
        } else {
            kept.push_back(item);
        }
    }
    collector_ = std::move(kept);
    std::erase_if(undeletable_, [&](const FileNode::Ptr& item) { return item->root() == root; });
    std::erase_if(undeletableReasons_, [&](const auto& reason) { return reason.first->root() == root; });
    stopCountdownIfNothingLeft();
    emit changed();
}

void CollectorState::dropItemsWhere(const std::function<bool(const FileNode::Ptr&)>& inside) {
    std::erase_if(collector_, inside);
    std::erase_if(undeletable_, inside);
    std::erase_if(undeletableReasons_, [&](const auto& reason) { return inside(reason.first); });
    stopCountdownIfNothingLeft();
    emit changed();
}

void CollectorState::removedElsewhere(const std::vector<std::string>& paths) {
    bool changedTree = false;
    for (ScanSession* session : state_.sessions()) {
        const FileNode::Ptr root = session->root();
        if (!root) continue;
        for (const std::string& path : paths) {
            // A source that is itself gone keeps its tree until it is scanned again.
            const FileNode::Ptr node = root->node(path);
            if (!node || node == root) continue;
            node->detach();
            LinkedFile::itemRemoved(node);
            changedTree = true;
        }
    }
    // Collected items are out of the tree already; those removed, or inside what was, go too.
    const auto removed = [&](const FileNode::Ptr& item) {
        const auto at = item->path();
        return at && std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
                   return *at == path || at->starts_with(path + "/");
               });
    };
    const bool collected = std::any_of(collector_.begin(), collector_.end(), removed) ||
                           std::any_of(undeletable_.begin(), undeletable_.end(), removed);
    if (collected) {
        dropItemsWhere(removed);
        forgetFreesOfItemsGone();
    }
    if (!changedTree && !collected) return;
    state_.navigation().leaveFoldersGone();
    state_.navigation().rebuildLayout();
    state_.sourceList().refreshVolumes();
}

bool CollectorState::passesCollectTests(const FileNode& node) const {
    if (!node.isReal()) return false;
    const auto up = node.parent.lock();
    if (!up || !node.isAttached() || isDeleting_) return false;
    const FileNode::Ptr& current = state_.navigation().current();
    if (current && (current.get() == &node || current->isDescendant(node))) return false;
    return true;
}

bool CollectorState::canCollect(const FileNode::Ptr& node) const {
    // An item inside a collected folder is already on its way out with that folder.
    return node && passesCollectTests(*node) && !isCollected(node);
}

SafetyContext CollectorState::safetyContext() const {
    SafetyContext context(state_.safetyHome().toStdString());
    context.installedApps = state_.sourceList().installedApps();
    context.runningBundleIDs = RunningApps::bundleIDs(state_.sourceList().installedApps());
    // The duplicate sets as they are now: another copy still in the tree counts.
    auto groups = state_.duplicates().groups();
    context.identicalCopy = [groups = std::move(groups)](const FileNode& item) -> std::optional<std::string> {
        for (const auto& group : groups) {
            const bool holds = std::any_of(group.copies.begin(), group.copies.end(),
                                           [&](const DuplicateSearch::Copy& copy) { return copy.node.get() == &item; });
            if (!holds) continue;
            for (const auto& copy : group.copies) {
                if (copy.node.get() != &item && copy.node->isInTree()) return copy.node->path();
            }
            return std::nullopt;
        }
        return std::nullopt;
    };
    return context;
}

std::optional<SafetyReport> CollectorState::safety(const FileNode::Ptr& node) const {
    return safety(node, safetyContext());
}

std::optional<SafetyReport> CollectorState::safety(const FileNode::Ptr& node, const SafetyContext& context) const {
    if (!node || !node->isReal() || !node->path()) return std::nullopt;
    return SafetyCheck::evaluate(node, context);
}

void CollectorState::putBackItemsInside(const FileNode::Ptr& node) {
    std::vector<FileNode::Ptr> kept;
    for (const auto& item : collector_) {
        if (item->isDescendant(*node)) {
            item->reattach();
        } else {
            kept.push_back(item);
        }
    }
    collector_ = std::move(kept);
}

void CollectorState::collect(const FileNode::Ptr& node) {
    if (!canCollect(node)) return;
    const auto report = safety(node);
    if (report && report->verdict == SafetyReport::Verdict::blocked) {
        refuse({{node, ScreenText::quoting(report->headline())}});
        SoundPlayer::shared().play(SoundPlayer::Sound::refused());
        return;
    }
    putBackItemsInside(node);
    rememberCollected(node);
    node->detach();
    collector_.push_back(node);
    state_.navigation().dropHover(node);
    SoundPlayer::shared().play(SoundPlayer::Sound::collect());
    state_.navigation().rebuildLayout();
    emit changed();
}

void CollectorState::refuse(const std::vector<std::pair<FileNode::Ptr, QString>>& items) {
    freed_.reset();
    const QString reason = items.size() == 1 ? items.front().second : DeletionRun::namesWithReasons(items, items.size());
    refusal_ = Refusal{ScreenText::name(items.front().first->name), reason, (refusal_ ? refusal_->attempt : 0) + 1, items.size()};
    setBanner(refusal_->text());
}

void CollectorState::collectAllInCurrentFolder() {
    const FileNode::Ptr current = state_.navigation().current();
    if (!current) return;
    const std::vector<FileNode::Ptr> children = current->children.copy();
    const SafetyContext context = safetyContext();
    std::vector<std::pair<FileNode::Ptr, QString>> refused;
    for (const auto& child : children) {
        if (!canCollect(child)) continue;
        // Nothing blocked is ever gathered, not even in bulk.
        const auto report = safety(child, context);
        if (report && report->verdict == SafetyReport::Verdict::blocked) {
            refused.emplace_back(child, ScreenText::quoting(report->headline()));
            continue;
        }
        putBackItemsInside(child);
        rememberCollected(child);
        child->detach();
        collector_.push_back(child);
    }
    state_.navigation().dropHover();
    if (!refused.empty()) refuse(refused);
    if (!collector_.empty()) SoundPlayer::shared().play(SoundPlayer::Sound::collect());
    state_.navigation().rebuildLayout();
    emit changed();
}

void CollectorState::collectMarkedDuplicates() {
    for (const auto& copy : state_.duplicates().markedCopies()) {
        // Each collect reshapes the sets: only a copy still ticked goes, never a set's last one.
        if (!state_.duplicates().isSpare(copy.node) || !canCollect(copy.node) || !copy.node->isInTree()) continue;
        // The other copies of its set, taken before the collect prunes it from the set.
        Spare spare{copy.node, copy.read.value_or(ItemRemoval::ReadFile{}), {}};
        for (const auto& group : state_.duplicates().groups()) {
            if (std::none_of(group.copies.begin(), group.copies.end(), [&](const auto& each) { return each.node == copy.node; }))
                continue;
            for (const auto& other : group.copies) {
                if (other.node != copy.node && other.read) spare.others.emplace_back(other.node, *other.read);
            }
            break;
        }
        // Known before the collect, so the collector's own news already counts it.
        const bool freesLess = copy.reclaimable < copy.node->size;
        if (freesLess) freesLess_[copy.node.get()] = {copy.node, std::max<std::int64_t>(0, copy.reclaimable)};
        collect(copy.node);
        const bool collected = std::find(collector_.begin(), collector_.end(), copy.node) != collector_.end();
        if (freesLess && !collected) freesLess_.erase(copy.node.get());
        // Chosen as a copy of what the search read: deleted only while it still is that very
        // file (a file written since, a database or a disk image, may hold the only copy of its
        // new bytes), and while a copy that stays still is too. Without what the search read,
        // nothing is known to stay: it is not deleted.
        if (collected) spares_[copy.node.get()] = std::move(spare);
    }
}

std::optional<ItemRemoval::Expected> CollectorState::spareExpectation(
    const FileNode::Ptr& item, const std::function<bool(const FileNode::Ptr&)>& removedToo) const {
    const auto known = spares_.find(item.get());
    if (known == spares_.end()) return std::nullopt;
    const Spare& spare = known->second;
    ItemRemoval::Expected expected(spare.read.identity, spare.read.content);
    for (const auto& [weak, read] : spare.others) {
        // A node no longer held has left every tree, and so the collector: its file is judged
        // on the disk alone.
        const FileNode::Ptr other = weak.lock();
        if (other && removedToo(other)) continue;
        expected.keptCopies.push_back(read);
    }
    return expected;
}

std::int64_t CollectorState::frees(const FileNode::Ptr& item) const {
    const auto less = freesLess_.find(item.get());
    return less == freesLess_.end() ? item->size : less->second.second;
}

std::int64_t CollectorState::freedBy(const FileNode::Ptr& item, std::optional<std::int64_t> measured) const {
    if (!measured) return frees(item);
    // A copy that shares its storage with a clone frees less than its blocks.
    return item->isContainer() ? *measured : std::min(frees(item), *measured);
}

void CollectorState::forgetFreesOfItemsGone() {
    const auto listed = [](const std::vector<FileNode::Ptr>& items, const FileNode::Ptr& item) {
        return std::find(items.begin(), items.end(), item) != items.end();
    };
    std::erase_if(freesLess_, [&](const auto& entry) {
        return !listed(collector_, entry.second.first) && !listed(undeletable_, entry.second.first);
    });
    std::erase_if(spares_, [&](const auto& entry) {
        return !listed(collector_, entry.second.node) && !listed(undeletable_, entry.second.node);
    });
}

void CollectorState::rememberCollected(const FileNode::Ptr& node) {
    // Collected anew, it is whatever it is now; only the duplicates card makes it a spare again.
    spares_.erase(node.get());
    // Taken while the item is what the user sees: a path changed later (a folder on the way
    // swapped for a link, another file moved over it) leads the deletion nowhere.
    if (const auto path = node->path()) {
        if (const auto identity = ItemRemoval::identify(*path)) {
            collectedAs_[node.get()] = *identity;
            return;
        }
    }
    collectedAs_.erase(node.get());
}

bool CollectorState::isCollected(const FileNode::Ptr& node) const {
    if (!node) return false;
    return std::any_of(collector_.begin(), collector_.end(),
                       [&](const FileNode::Ptr& item) { return item == node || node->isDescendant(*item); });
}

void CollectorState::uncollect(const FileNode::Ptr& node) {
    if (isDeleting_ || !node) return;
    // Only a collected item goes back: a late call for an item deleted meanwhile must not revive it.
    if (std::erase(collector_, node) == 0) return;
    collectedAs_.erase(node.get());
    freesLess_.erase(node.get());
    spares_.erase(node.get());
    node->reattach();
    stopCountdownIfNothingLeft();
    state_.navigation().rebuildLayout();
    emit changed();
}

void CollectorState::emptyCollector() {
    if (isDeleting_) return;
    cancelDeletionCountdown();
    for (const auto& item : collector_) item->reattach();
    collector_.clear();
    collectedAs_.clear();
    freesLess_.clear();
    spares_.clear();
    state_.navigation().rebuildLayout();
    emit changed();
}

void CollectorState::inspectSafety(const FileNode::Ptr& node) {
    const auto report = safety(node);
    if (!report) return;
    const bool blocked = report->verdict == SafetyReport::Verdict::blocked;
    QStringList lines;
    for (const auto& reason : report->reasons) lines << "\u2022 " + ScreenText::quoting(reason);
    Asker::Question question;
    question.title = "\u201c" + ScreenText::name(node->name) + "\u201d: " + QString::fromUtf8(SafetyReport::title(report->verdict));
    question.text = lines.join('\n');
    question.look = blocked ? Asker::Look::critical : Asker::Look::information;
    question.safe = "OK";
    if (!blocked && canCollect(node)) question.action = "Move to Collector";
    if (Asker::current().confirm(question)) collect(node);
}

void CollectorState::startDeletionCountdown(bool reviewed) {
    if (collector_.empty() || isDeleting_ || countdown_) return;
    if (!reviewed) {
        std::vector<FileNode::Ptr> flagged;
        const SafetyContext context = safetyContext();
        for (const auto& item : collector_) {
            const auto report = safety(item, context);
            if (report && (report->verdict == SafetyReport::Verdict::check ||
                           report->verdict == SafetyReport::Verdict::blocked)) {
                flagged.push_back(item);
            }
        }
        if (!flagged.empty()) {
            setSafetyReview(std::move(flagged));
            return;
        }
    }
    safetyReview_.reset();
    countdown_ = 5;
    countdownTimer_ = new QTimer(this);
    countdownTimer_->setInterval(1000);
    connect(countdownTimer_, &QTimer::timeout, this, [this] {
        if (!countdown_) return;
        if (stopCountdownIfNothingLeft()) return;
        if (*countdown_ > 1) {
            --*countdown_;
            emit changed();
            return;
        }
        cancelDeletionCountdown();
        deleteCollected();
    });
    countdownTimer_->start();
    emit changed();
}

bool CollectorState::stopCountdownIfNothingLeft() {
    // A countdown counts down to deleting what is collected: with nothing left it would end in
    // a result for nothing, so whatever empties the collector stops it, as Stop does.
    if (!countdown_ || !collector_.empty()) return false;
    cancelDeletionCountdown();
    return true;
}

void CollectorState::cancelDeletionCountdown() {
    if (countdownTimer_) {
        countdownTimer_->stop();
        countdownTimer_->deleteLater();
        countdownTimer_ = nullptr;
    }
    countdown_.reset();
    emit changed();
}

void CollectorState::deleteCollected() {
    const std::vector<FileNode::Ptr> items = collector_;
    const bool permanently = Settings::value(Settings::deletePermanently);

    // The verdict is taken again at the last moment: whatever changed since the item was
    // collected, nothing blocked is deleted. Paths are read here, on the main thread.
    auto work = std::make_shared<std::vector<DeletionRun::Item>>();
    const SafetyContext context = safetyContext();
    // A spare's copies that stay are those not deleted now with it.
    const auto deletedToo = [this](const FileNode::Ptr& node) { return isCollected(node); };
    for (const auto& item : items) {
        const auto known = collectedAs_.find(item.get());
        auto expected = spareExpectation(item, deletedToo);
        if (!expected && known != collectedAs_.end()) expected = known->second;
        const auto report = safety(item, context);
        const bool blocked = report && report->verdict == SafetyReport::Verdict::blocked;
        work->push_back({item, item->path(), std::move(expected), blocked, false, false, std::nullopt, false,
                         blocked ? ScreenText::quoting(report->headline()) : QString(), true, nullptr});
    }

    isDeleting_ = true;
    emit changed();
    SoundPlayer::shared().play(SoundPlayer::Sound::deletion());

    QPointer<CollectorState> state(this);
    // Our own Trash layer, not the toolkit's: when a trash folder cannot be made, the toolkit
    // reports success after moving the item into the working directory.
    const std::string trash = Trash::homeTrash();
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    // The tree never showed what another file system mounted inside an item holds, so such
    // an item is not deleted at all.
    const auto& mountPoints = state_.environment().mountPoints;
    auto mounts = mountPoints ? mountPoints() : std::vector<std::string>{};
    QThreadPool::globalInstance()->start([state, deleter = deleter_, work, permanently, trash, now,
                                          mounts = std::move(mounts)] {
        for (auto& entry : *work) entry.remove(*deleter, permanently, trash, now, mounts);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state, work, permanently] {
                if (!state) return;
                state->isDeleting_ = false;
                // A scan of the source or a rescan of a folder started meanwhile has taken items
                // out of the collector: it put them back into the earlier tree or replaced them
                // with fresh nodes. Those are not put back again, and what is gone stays out.
                const std::vector<FileNode::Ptr> stillCollected = std::move(state->collector_);
                state->collector_.clear();
                state->collectedAs_.clear();
                const auto wasStillCollected = [&](const FileNode::Ptr& item) {
                    return std::find(stillCollected.begin(), stillCollected.end(), item) != stillCollected.end();
                };
                const auto run = DeletionRun::settled(
                    *work, wasStillCollected, [&](const FileNode::Ptr& item) { return state->frees(item); },
                    [&](const FileNode::Ptr& item, std::optional<std::int64_t> measured) { return state->freedBy(item, measured); });
                state->undeletable_ = run.offered;
                state->undeletableReasons_ = run.reasons;
                state->forgetFreesOfItemsGone();
                state->state_.navigation().rebuildLayout();
                state->state_.sourceList().refreshVolumes();
                const QString tail = run.collectorTail();
                const QString verb = permanently ? "Deleted" : "Moved to the Trash:";
                state->freed_ = Freed{verb, run.freedBytes, tail};
                state->banner_ = verb + " " + ScreenText::bytes(run.freedBytes) + tail;
                // Items left behind make the result a failure, however much went.
                state->failure_.reset();
                if (!run.kept.empty()) state->failure_ = state->banner_;
                if (run.freedBytes > 0) ++state->rippleID_;
                emit state->changed();
                state->showResult();
            },
            Qt::QueuedConnection);
    });
}

void CollectorState::deleteUndeletableAsAdministrator() {
    if (isDeleting_) return;
    std::vector<FileNode::Ptr> candidates;
    for (const auto& item : undeletable_) {
        if (item->isAttached() && item->path()) candidates.push_back(item);
    }
    if (candidates.empty()) return;

    QStringList shown;
    for (std::size_t i = 0; i < candidates.size() && i < 8; ++i) {
        shown << ScreenText::path(*candidates[i]->path());
    }
    QString details = shown.join('\n');
    if (candidates.size() >= 9) details += "\n\u2026";
    details += "\n\nThe files will be deleted forever. This cannot be undone.";
    const QString message = "Delete " + DeletionRun::plural(candidates.size(), "item") + " as Administrator?";
    if (!Asker::current().confirm({message, details, "Delete Forever", Asker::Look::critical, true})) return;

    // What the user just confirmed is pinned down now: each item's device and inode, reached
    // without a symbolic link and of the kind the tree shows (a link in its place is not it).
    // Root deletes an item only while it is still that file (checked by root itself, after the
    // prompt), so nothing swapped in during the prompt is touched. Blocked items are not sent,
    // nor items that root would have to refuse (holding another disk, or changed since they
    // were chosen); those keep their reason and are offered no more.
    std::vector<DeletionRequest::Target> targets;
    std::vector<FileNode::Ptr> sent;
    std::vector<std::pair<FileNode::Ptr, QString>> withheld;
    std::vector<FileNode::Ptr> vanished; // gone before root was asked
    // What root deletes in this run, or the collector holds, is no copy that stays.
    const auto deletedToo = [this, &candidates](const FileNode::Ptr& node) {
        return isCollected(node) || std::any_of(candidates.begin(), candidates.end(), [&](const FileNode::Ptr& item) {
                   return item == node || node->isDescendant(*item);
               });
    };
    const SafetyContext context = safetyContext();
    const auto& mountPoints = state_.environment().mountPoints;
    const auto mounts = mountPoints ? mountPoints() : std::vector<std::string>{};
    for (const auto& item : candidates) {
        // An item that has left the tree meanwhile has no path any more and is left alone.
        const auto known = item->path();
        if (!known) continue;
        if (const auto report = safety(item, context); report && report->verdict == SafetyReport::Verdict::blocked) {
            withheld.emplace_back(item, ScreenText::quoting(report->headline()));
            continue;
        }
        if (auto point = ItemRemoval::mountWithin(*known, mounts)) {
            withheld.emplace_back(item, ScreenText::text(ItemRemoval::Outcome{false, EBUSY, std::move(*point), false}.reason()));
            continue;
        }
        // A duplicate spare goes to root with what the search read of it and of the copies that
        // stay, which root checks again itself; seen changed already, it is not sent at all.
        if (const auto spare = spareExpectation(item, deletedToo)) {
            if (const auto refused = ItemRemoval::refusal(*known, *spare)) {
                if (refused->vanished()) {
                    vanished.push_back(item);
                } else {
                    withheld.emplace_back(item, ScreenText::text(refused->reason()));
                }
                continue;
            }
            targets.push_back({*known, spare->identity, spare->content, spare->keptCopies});
            sent.push_back(item);
            continue;
        }
        auto pinned = DeletionRun::pinForRoot(*item, *known);
        if (!pinned.target) {
            if (pinned.vanished) {
                vanished.push_back(item);
            } else {
                withheld.emplace_back(item, std::move(pinned.withheld));
            }
            continue;
        }
        targets.push_back(std::move(*pinned.target));
        sent.push_back(item);
    }
    isDeleting_ = true;
    emit changed();
    QPointer<CollectorState> state(this);
    // The banner tells what root reported, not whether some file is found at the path later.
    const AdminDeletion::Completion finished = [state, candidates, sent, withheld, vanished](
                                                   const std::vector<DeletionRequest::Result>& results) {
        if (!state) return;
        const auto run = DeletionRun::answeredByRoot(
            candidates, sent, withheld, vanished, results,
            [&](const FileNode::Ptr& item, std::optional<std::int64_t> measured) { return state->freedBy(item, measured); });
        const auto finish = [state, run](std::int64_t freedBytes) {
            if (!state) return;
            state->isDeleting_ = false;
            state->undeletable_ = run.offered;
            state->undeletableReasons_ = run.reasons;
            state->forgetFreesOfItemsGone();
            emit state->changed();
            state->state_.navigation().rebuildLayout();
            state->state_.sourceList().refreshVolumes();
            const QString banner = run.administratorBanner(freedBytes);
            state->banner_ = banner;
            state->failure_.reset();
            if (!run.kept.empty()) state->failure_ = banner;
            state->showResult();
        };
        run.rescanWhatIsLeft(state.data(), finish);
    };
    if (targets.empty()) {
        // Nothing passed the check: no password is asked for a command with nothing to do.
        QMetaObject::invokeMethod(this, [finished] { finished({}); }, Qt::QueuedConnection);
        return;
    }
    deleter_->asAdministrator(targets, "Zelvane wants to delete files as administrator.", finished);
}

std::optional<QString> CollectorState::undeletableReason(const FileNode::Ptr& item) const {
    for (const auto& [node, reason] : undeletableReasons_) {
        if (node == item) return reason;
    }
    return std::nullopt;
}

void CollectorState::dismissBanner() {
    banner_.reset();
    freed_.reset();
    failure_.reset();
    refusal_.reset();
    undeletable_.clear();
    undeletableReasons_.clear();
    emit changed();
    emit bannerChanged();
}

} // namespace zelvane
