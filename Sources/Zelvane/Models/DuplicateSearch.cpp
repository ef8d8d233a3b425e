#include "Zelvane/Models/DuplicateSearch.h"
#include "ZelvaneCore/Platform/ExtentSharing.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace zelvane {
namespace {

// Calls `body(i)` for every index on a few threads at once; returns when all are done. The
// file system answers one question a copy, and copies run to tens of thousands.
void concurrently(std::size_t count, const std::function<void(std::size_t)>& body) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) body(i);
    };
    const std::size_t width = std::min<std::size_t>(count / 64 + 1, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < width; ++i) helpers.emplace_back(work);
    work();
}

// Lets a progress value through at most every 0.1 s, whichever thread reports it. Every
// hashing thread reports every file, so the comparison takes no lock: of two threads that
// find the time passed at once, only the one that records its time first forwards its value.
class ProgressThrottle {
public:
    bool admit() {
        const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::int64_t last = last_.load(std::memory_order_relaxed);
        if (last != never && now - last <= interval) return false;
        return last_.compare_exchange_strong(last, now, std::memory_order_relaxed);
    }

private:
    static constexpr std::int64_t never = std::numeric_limits<std::int64_t>::min();
    static constexpr std::int64_t interval =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::milliseconds(100)).count();
    std::atomic<std::int64_t> last_{never};
};

// What the search thread reads instead of the tree, which this thread goes on reshaping while
// the search runs (an item collected, a folder rescanned). The folder's ancestors are copied
// for paths and names; below it, every folder and every file big enough to take part.
struct TreeCopy {
    std::vector<FileNode::Ptr> ancestors; // keep the copied chain alive: children link up weakly
    FileNode::Ptr folder;
    // Copied file -> tree file, in the order of the copies' addresses: tens of thousands of
    // files are copied and only the copies found in sets looked up, so no table is built.
    std::vector<std::pair<const FileNode*, FileNode::Ptr>> originals;

    const FileNode::Ptr& originalOf(const FileNode* copy) const {
        const auto at = std::lower_bound(originals.begin(), originals.end(), copy, [](const auto& entry, const FileNode* key) {
            return std::less<const FileNode*>{}(entry.first, key);
        });
        if (at == originals.end() || at->first != copy) throw std::out_of_range("a file the search did not copy");
        return at->second;
    }
};

FileNode::Ptr copyOf(const FileNode& node) {
    auto copy = FileNode::make(node.name, node.kind, node.size, node.fileCount);
    copy->restricted = node.restricted;
    copy->category = node.category;
    copy->age = node.age;
    if (const std::string* base = node.basePath()) copy->setBasePath(*base);
    return copy;
}

// Links by hand rather than adopting: adopting re-sorts and adds sizes up the chain.
std::shared_ptr<const TreeCopy> copyForSearch(FileNode& in, std::int64_t minimumSize) {
    auto copied = std::make_shared<TreeCopy>();
    copied->folder = copyOf(in);
    FileNode::Ptr below = copied->folder;
    for (auto up = in.parent.lock(); up; up = up->parent.lock()) {
        auto copy = copyOf(*up);
        below->parent = copy;
        copied->ancestors.push_back(copy);
        below = std::move(copy);
    }
    std::vector<std::pair<const FileNode*, FileNode*>> pending{{&in, copied->folder.get()}};
    while (!pending.empty()) {
        const auto [original, copy] = pending.back();
        pending.pop_back();
        for (const auto& child : original->children) {
            const bool takesPart = child->kind == FileNode::Kind::file && child->size >= minimumSize;
            if (!child->isContainer() && !takesPart) continue;
            auto childCopy = copyOf(*child);
            childCopy->parent = copy->weak_from_this();
            copy->children.push_back(childCopy);
            if (takesPart) copied->originals.emplace_back(childCopy.get(), child);
            if (child->isContainer()) pending.emplace_back(child.get(), childCopy.get());
        }
    }
    std::sort(copied->originals.begin(), copied->originals.end(),
              [](const auto& a, const auto& b) { return std::less<const FileNode*>{}(a.first, b.first); });
    return copied;
}

// The bytes each copy of each set holds alone, none where the file system cannot say. On a
// file system that cannot share storage between files that is every byte allocated to it, as
// the finder's look saw it; only on one that can is each copy's extent map asked for, one
// question a copy, on a few threads at once.
std::vector<std::vector<std::optional<std::int64_t>>> storageHeldAlone(const std::vector<DuplicateFinder::Group>& found,
                                                                       const DuplicateSearch::Storage& storage) {
    std::unordered_map<dev_t, bool> mayShare; // asked once a device
    std::vector<std::vector<std::optional<std::int64_t>>> own(found.size());
    std::vector<std::pair<std::size_t, std::size_t>> toAsk; // set, file
    for (std::size_t set = 0; set < found.size(); ++set) {
        const auto& group = found[set];
        own[set].resize(group.files.size());
        for (std::size_t file = 0; file < group.files.size(); ++file) {
            auto [device, fresh] = mayShare.try_emplace(group.device[file]);
            if (fresh) device->second = storage.mayShare(group.paths[file]);
            if (device->second) {
                toAsk.emplace_back(set, file);
            } else {
                own[set][file] = group.allocated[file];
            }
        }
    }
    concurrently(toAsk.size(), [&](std::size_t i) {
        const auto [set, file] = toAsk[i];
        own[set][file] = storage.privateSize(found[set].paths[file]);
    });
    return own;
}

} // namespace

DuplicateSearch::DuplicateSearch(QObject* parent) : QObject(parent) { setStorage({}); }

DuplicateSearch::~DuplicateSearch() {
    // A search still hashing reads the tree and reports back: it ends before its model does.
    if (finder_) finder_->cancel();
    for (const auto& work : work_) {
        if (work) work->wait();
    }
}

void DuplicateSearch::setMinimumSize(std::int64_t bytes) {
    minimumSize_ = bytes;
    emit changed();
}

void DuplicateSearch::setStorage(Storage storage) {
    if (!storage.mayShare) storage.mayShare = &ExtentSharing::possibleAt;
    if (!storage.privateSize) storage.privateSize = &DuplicateFinder::privateSize;
    storage_ = std::move(storage);
}

void DuplicateSearch::setPrivateSize(PrivateSize privateSize) {
    if (!privateSize) {
        setStorage({});
        return;
    }
    setStorage({[](const std::string&) { return true; }, std::move(privateSize)});
}

void DuplicateSearch::start(const FileNode::Ptr& in, const QString& name) {
    if (!in) return;
    cancel();
    const int generation = ++generation_;
    auto finder = std::make_shared<DuplicateFinder>(minimumSize_);
    finder_ = finder;
    scope_ = in;
    treeRoot_ = in->root();
    scopeName_ = name;
    groups_.clear();
    marked_.clear();
    phase_ = {Phase::Step::running, 0};
    emit changed();

    QPointer<DuplicateSearch> search(this);
    auto throttle = std::make_shared<ProgressThrottle>();
    const auto copied = copyForSearch(*in, minimumSize_);
    seen_.clear();
    seen_.reserve(copied->originals.size());
    for (const auto& [copy, original] : copied->originals) seen_.emplace_back(original.get(), original);
    std::sort(seen_.begin(), seen_.end(), [](const auto& a, const auto& b) { return std::less<const FileNode*>{}(a.first, b.first); });
    foundSets_.clear();
    searchedMinimum_ = minimumSize_;
    checkedRevision_ = FileNode::revision();
    std::erase_if(work_, [](const QPointer<QThread>& work) { return work.isNull(); });
    QThread* thread = QThread::create([search, finder, copied, generation, throttle, storage = storage_] {
        const auto progress = [search, generation, throttle](double value) {
            if (!throttle->admit()) return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [search, generation, value] {
                    if (!search || search->generation_ != generation || search->phase_.step != Phase::Step::running) {
                        return;
                    }
                    search->phase_.progress = value;
                    emit search->changed();
                },
                Qt::QueuedConnection);
        };
        const auto found = finder->find(*copied->folder, progress);

        const auto ownBytes = storageHeldAlone(found, storage);

        std::vector<Group> groups;
        int id = 0;
        for (std::size_t setIndex = 0; setIndex < found.size(); ++setIndex) {
            const auto& set = found[setIndex];
            Group group;
            group.id = id++;
            group.size = set.size;
            // The dates the finder saw when it first looked at each file: no second look.
            std::vector<std::optional<std::chrono::system_clock::time_point>> dates(set.modified.begin(), set.modified.end());
            dates.resize(set.files.size());
            const auto keepIndex = DuplicateFinder::suggestedKeep(set.files, set.paths, [&](const FileNode& node) {
                for (std::size_t i = 0; i < set.files.size(); ++i) {
                    if (set.files[i].get() == &node) return dates[i];
                }
                return std::optional<std::chrono::system_clock::time_point>{};
            });
            group.keep = set.files.empty() ? nullptr : copied->originalOf(set.files[keepIndex].get()).get();
            for (std::size_t i = 0; i < set.files.size(); ++i) {
                const auto& file = set.files[i];
                std::int64_t reclaimable = file->size;
                if (const auto& own = ownBytes[setIndex][i]) reclaimable = std::min(reclaimable, *own);
                group.copies.push_back({copied->originalOf(file.get()), dates[i], reclaimable});
            }
            groups.push_back(std::move(group));
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [search, finder, generation, groups = std::move(groups)]() mutable {
                if (!search || search->generation_ != generation || finder->isCancelled()) return;
                search->groups_ = std::move(groups);
                search->marked_.clear();
                for (const auto& group : search->groups_) {
                    for (const auto& copy : group.copies) {
                        if (copy.node.get() != group.keep) search->marked_.insert(copy.node.get());
                    }
                }
                search->phase_ = {Phase::Step::done, 0};
                search->foundSets_.clear();
                for (const auto& group : search->groups_) {
                    if (search->foundSets_.size() <= std::size_t(group.id)) search->foundSets_.resize(group.id + 1);
                    for (const auto& copy : group.copies) search->foundSets_[group.id].push_back(copy.node);
                }
                // Items that left the tree while the search ran are pruned at the next change, as
                // after any search; what came into it meanwhile the result cannot stand for.
                if (search->treeOutgrewResult()) {
                    search->reset();
                    return;
                }
                emit search->changed();
            },
            Qt::QueuedConnection);
    });
    thread->setParent(this); // never outlives the model, which waits for it
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    work_.push_back(thread);
    thread->start();
}

void DuplicateSearch::cancel() {
    if (finder_) {
        finder_->cancel();
        finder_.reset();
    }
    if (phase_.step == Phase::Step::running) {
        phase_ = {};
        emit changed();
    }
}

void DuplicateSearch::reset() {
    cancel();
    ++generation_;
    groups_.clear();
    marked_.clear();
    phase_ = {};
    scope_.reset();
    treeRoot_.reset();
    seen_.clear();
    foundSets_.clear();
    emit changed();
}

void DuplicateSearch::prune() {
    if (treeOutgrewResult()) {
        reset();
        return;
    }
    if (groups_.empty()) return;
    // A searched folder that is gone altogether resets as well as one that left the tree:
    // keeping its sets would offer copies from a tree nobody can see any more.
    // A node whose folder was dropped (a rescan replaced the folder's contents) has no parent
    // any more and looks like a root of its own: only the chain up to the searched tree's
    // root tells that it is still in that tree.
    const auto inTree = [&](FileNode& node) { return inSearchedTree(node); };
    if (const auto folder = scope_.lock(); !folder || !inTree(*folder)) {
        reset();
        return;
    }
    std::vector<Group> surviving;
    bool unchanged = true;
    for (const auto& group : groups_) {
        Group kept = group;
        std::erase_if(kept.copies, [&](const Copy& copy) { return !inTree(*copy.node); });
        if (kept.copies.size() != group.copies.size()) unchanged = false;
        if (kept.copies.size() >= 2) surviving.push_back(std::move(kept));
    }
    if (unchanged && surviving.size() == groups_.size()) return;
    groups_ = std::move(surviving);
    std::unordered_set<const FileNode*> stillCopies;
    for (const auto& group : groups_) {
        for (const auto& copy : group.copies) stillCopies.insert(copy.node.get());
    }
    std::erase_if(marked_, [&](const FileNode* node) { return !stillCopies.contains(node); });
    for (auto& group : groups_) keepOneCopy(group);
    emit changed();
}

void DuplicateSearch::keepOneCopy(Group& group) {
    const auto& copies = group.copies;
    std::vector<FileNode::Ptr> unticked;
    for (const auto& copy : copies) {
        if (!marked_.contains(copy.node.get())) unticked.push_back(copy.node);
    }
    const bool keepLeft = std::none_of(copies.begin(), copies.end(),
                                       [&](const Copy& copy) { return copy.node.get() == group.keep; });
    if (keepLeft) {
        // The kept copy went some other way (collected, deleted, rescanned): the next one is
        // kept in its place, one the user left unticked if there is one, so the set is never
        // offered whole for removal.
        std::vector<FileNode::Ptr> candidates = unticked;
        if (candidates.empty()) {
            for (const auto& copy : copies) candidates.push_back(copy.node);
        }
        const auto modified = [&](const FileNode& node) {
            for (const auto& copy : copies) {
                if (copy.node.get() == &node) return copy.modified;
            }
            return std::optional<std::chrono::system_clock::time_point>{};
        };
        group.keep = candidates[DuplicateFinder::suggestedKeep(candidates, modified)].get();
    }
    if (unticked.empty()) marked_.erase(group.keep);
}

bool DuplicateSearch::inSearchedTree(FileNode& node) const {
    const FileNode::Ptr treeRoot = treeRoot_.lock();
    return treeRoot && node.isInTree() && node.root() == treeRoot;
}

bool DuplicateSearch::isSpare(const FileNode::Ptr& node) const {
    if (!node || !marked_.contains(node.get())) return false;
    for (const auto& group : groups_) {
        const bool holds = std::any_of(group.copies.begin(), group.copies.end(),
                                       [&](const Copy& copy) { return copy.node == node; });
        if (!holds) continue;
        return std::any_of(group.copies.begin(), group.copies.end(),
                           [&](const Copy& copy) { return copy.node != node && inSearchedTree(*copy.node); });
    }
    return false;
}

bool DuplicateSearch::treeOutgrewResult() {
    if (phase_.step != Phase::Step::done) return false;
    // Only a change of some tree can outgrow the result; navigating and hovering change none.
    const std::uint64_t revision = FileNode::revision();
    if (revision == checkedRevision_) return false;
    checkedRevision_ = revision;
    const FileNode::Ptr folder = scope_.lock();
    const auto inTree = [&](FileNode& node) { return inSearchedTree(node); };
    // A searched folder that left the tree is the pruning's to handle.
    if (!folder || !inTree(*folder)) return false;

    std::unordered_map<int, std::size_t> shown;
    for (const auto& group : groups_) {
        shown[group.id] = std::size_t(std::count_if(group.copies.begin(), group.copies.end(),
                                                    [&](const Copy& copy) { return inTree(*copy.node); }));
    }
    for (std::size_t id = 0; id < foundSets_.size(); ++id) {
        std::size_t present = 0;
        for (const auto& copy : foundSets_[id]) {
            const FileNode::Ptr node = copy.lock();
            if (node && inTree(*node) && node->isDescendant(*folder)) ++present;
        }
        const auto found = shown.find(int(id));
        if (present >= 2 && present > (found == shown.end() ? 0 : found->second)) return true;
    }

    // Every file big enough to take part lies in a folder at least as big: smaller folders are
    // passed by, so this costs the big folders' children, not the tree.
    bool unseen = false;
    folder->walkDescendants([&](const FileNode::Ptr& child, const FileNode&) {
        if (child->size < searchedMinimum_) return FileNode::Visit::skip;
        if (child->kind != FileNode::Kind::file) return FileNode::Visit::descend;
        const auto known = std::lower_bound(seen_.begin(), seen_.end(), child.get(), [](const auto& entry, const FileNode* key) {
            return std::less<const FileNode*>{}(entry.first, key);
        });
        const bool wasSeen = known != seen_.end() && known->first == child.get() && known->second.lock() == child;
        if (wasSeen || !DuplicateFinder::isEligible(*child)) return FileNode::Visit::skip;
        unseen = true;
        return FileNode::Visit::stop;
    });
    return unseen;
}

void DuplicateSearch::setMarked(bool marked, const Copy& copy, const Group& in) {
    if (!marked) {
        marked_.erase(copy.node.get());
        emit changed();
        return;
    }
    const auto unticked = std::count_if(in.copies.begin(), in.copies.end(),
                                        [&](const Copy& each) { return !marked_.contains(each.node.get()); });
    if (unticked < 2) return; // one copy of every set stays
    marked_.insert(copy.node.get());
    emit changed();
}

std::vector<DuplicateSearch::Copy> DuplicateSearch::markedCopies() const {
    std::vector<Copy> copies;
    for (const auto& group : groups_) {
        for (const auto& copy : group.copies) {
            if (marked_.contains(copy.node.get())) copies.push_back(copy);
        }
    }
    return copies;
}

std::int64_t DuplicateSearch::markedBytes() const {
    std::int64_t bytes = 0;
    for (const auto& copy : markedCopies()) bytes += copy.reclaimable;
    return bytes;
}

} // namespace zelvane
