#include "Zelvane/Models/DuplicateSearch.h"
#include "ZelvaneCore/Platform/ExtentSharing.h"
#include "ZelvaneCore/Duplicates/ConcurrentWork.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace zelvane {
namespace {

// Calls `body(i)` for every index on a few threads at once; returns when all are done. The
// file system answers one question a copy, and copies run to tens of thousands.
void concurrently(std::size_t count, const std::function<void(std::size_t)>& body) {
    ConcurrentWork::forEach(count, std::min<std::size_t>(count / 64 + 1, std::max(1u, std::thread::hardware_concurrency())),
                            body);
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
// the search runs (an item collected, a folder rescanned): the files that take part, the
// folders between them and the searched folder, and that folder's ancestors, for paths, names
// and the keep choice. Folders whose contents never take part (a project's dependencies, a
// package, a hidden folder) are not copied: in a real home they can hold most of the files.
struct TreeCopy {
    std::vector<FileNode::Ptr> ancestors; // keep the copied chain alive: children link up weakly
    FileNode::Ptr folder;
    // Copied file -> tree file, in the order the files were copied.
    std::vector<std::pair<const FileNode*, FileNode::Ptr>> originals;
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
void link(const FileNode::Ptr& child, FileNode& into) {
    child->parent = into.weak_from_this();
    into.children.push_back(child);
}

std::shared_ptr<TreeCopy> copyForSearch(FileNode& in, const std::vector<FileNode::Ptr>& files) {
    auto copied = std::make_shared<TreeCopy>();
    copied->folder = copyOf(in);
    FileNode::Ptr below = copied->folder;
    for (auto up = in.parent.lock(); up; up = up->parent.lock()) {
        auto copy = copyOf(*up);
        below->parent = copy;
        copied->ancestors.push_back(copy);
        below = std::move(copy);
    }
    // The files come in pre-order, so most share the folder of the one before.
    std::unordered_map<const FileNode*, FileNode*> folders{{&in, copied->folder.get()}};
    const FileNode* lastFolder = &in;
    FileNode* lastCopy = copied->folder.get();
    std::vector<const FileNode*> uncopied;
    copied->originals.reserve(files.size());
    for (const auto& file : files) {
        if (file.get() == &in) { // the searched node is itself a file
            copied->originals.emplace_back(copied->folder.get(), file);
            continue;
        }
        const FileNode* folder = file->parent.lock().get(); // the tree holds it
        if (folder != lastFolder) {
            auto known = folders.find(folder);
            for (const FileNode* up = folder; known == folders.end(); known = folders.find(up)) {
                uncopied.push_back(up);
                up = up->parent.lock().get(); // `in` is known, so this stops
            }
            for (auto down = uncopied.rbegin(); down != uncopied.rend(); ++down) {
                auto copy = copyOf(**down);
                link(copy, *known->second);
                known = folders.emplace(*down, copy.get()).first;
            }
            uncopied.clear();
            lastFolder = folder;
            lastCopy = known->second;
        }
        auto copy = copyOf(*file);
        link(copy, *lastCopy);
        copied->originals.emplace_back(copy.get(), file);
    }
    return copied;
}

// The tree file of every copied file of `sets`, in the same places: one sort of the copies and
// one pass, rather than a search of all the copied files for each file found.
std::vector<std::vector<FileNode::Ptr>> originalsOf(const std::vector<DuplicateFinder::Group>& sets, TreeCopy& copied) {
    std::vector<std::vector<FileNode::Ptr>> originals(sets.size());
    std::vector<std::tuple<const FileNode*, std::size_t, std::size_t>> wanted; // copy, set, file
    for (std::size_t set = 0; set < sets.size(); ++set) {
        originals[set].resize(sets[set].files.size());
        for (std::size_t file = 0; file < sets[set].files.size(); ++file)
            wanted.emplace_back(sets[set].files[file].get(), set, file);
    }
    const auto byCopy = [](const auto& a, const auto& b) { return std::less<const FileNode*>{}(a, b); };
    std::sort(wanted.begin(), wanted.end(), [&](const auto& a, const auto& b) { return byCopy(std::get<0>(a), std::get<0>(b)); });
    auto& all = copied.originals;
    std::sort(all.begin(), all.end(), [&](const auto& a, const auto& b) { return byCopy(a.first, b.first); });
    auto at = all.begin();
    for (const auto& [copy, set, file] : wanted) {
        while (at != all.end() && byCopy(at->first, copy)) ++at;
        if (at == all.end() || at->first != copy) throw std::out_of_range("a file the search did not copy");
        originals[set][file] = at->second;
    }
    return originals;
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

// How long a thread that finished a search waits for the next one.
constexpr int idleThreadLife = 30'000; // milliseconds

DuplicateSearch::DuplicateSearch(QObject* parent) : QObject(parent), threads_(std::make_unique<QThreadPool>()) {
    threads_->setExpiryTimeout(idleThreadLife);
    // One search at a time: one started while a cancelled one winds down waits for it, which
    // stops at its next file or read chunk, and then takes its thread.
    threads_->setMaxThreadCount(1);
    setStorage({});
}

DuplicateSearch::~DuplicateSearch() {
    // A search still hashing reads the tree and reports back: it ends before its model does.
    if (finder_) finder_->cancel();
    threads_->waitForDone();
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
    const auto files = DuplicateFinder::candidates(*in, minimumSize_);
    const auto copied = copyForSearch(*in, files);
    foundSets_.clear();
    searchedMinimum_ = minimumSize_;
    checkedRevision_ = FileNode::revision();
    threads_->start([search, finder, copied, generation, throttle, storage = storage_] {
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
        auto originals = originalsOf(found, *copied);

        std::vector<Group> groups;
        groups.reserve(found.size());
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
            group.keep = set.files.empty() ? nullptr : originals[setIndex][keepIndex].get();
            group.copies.reserve(set.files.size());
            for (std::size_t i = 0; i < set.files.size(); ++i) {
                const auto& file = set.files[i];
                // A set holds one name of a file (the finder drops the others), so a file with
                // more names is kept by names outside the set.
                const bool linkedElsewhere = i < set.links.size() && set.links[i] > 1;
                std::int64_t reclaimable = file->size;
                if (linkedElsewhere) {
                    reclaimable = 0;
                } else if (const auto& own = ownBytes[setIndex][i]) {
                    reclaimable = std::min(reclaimable, *own);
                }
                std::optional<ItemRemoval::ReadFile> read;
                if (i < set.read.size() && i < set.paths.size()) {
                    const FileLook& seen = set.read[i];
                    read = ItemRemoval::ReadFile{
                        set.paths[i],
                        {static_cast<std::uint64_t>(seen.identity.device), static_cast<std::uint64_t>(seen.identity.inode)},
                        {seen.length, seen.modified.tv_sec, seen.modified.tv_nsec, seen.changed.tv_sec, seen.changed.tv_nsec}};
                }
                group.copies.push_back({std::move(originals[setIndex][i]), dates[i], reclaimable, linkedElsewhere, std::move(read)});
            }
            groups.push_back(std::move(group));
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [search, finder, generation, groups = std::move(groups)]() mutable {
                if (!search || search->generation_ != generation || finder->isCancelled()) return;
                search->groups_ = std::move(groups);
                search->marked_.clear();
                std::size_t ticked = 0;
                for (const auto& group : search->groups_) ticked += group.copies.size() - 1;
                search->marked_.reserve(ticked);
                for (const auto& group : search->groups_) {
                    for (const auto& copy : group.copies) {
                        if (copy.node.get() != group.keep) search->marked_.insert(copy.node.get());
                    }
                }
                search->phase_ = {Phase::Step::done, 0};
                search->foundSets_.clear();
                search->foundSets_.resize(search->groups_.size()); // numbered from 0 as found
                for (const auto& group : search->groups_) {
                    auto& found = search->foundSets_[group.id];
                    found.reserve(group.copies.size());
                    for (const auto& copy : group.copies) found.push_back(copy.node);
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
    // Needed only once the result is in: listed while the search runs.
    seen_.clear();
    seen_.reserve(files.size());
    for (const auto& file : files) seen_.emplace_back(file.get(), file);
    std::sort(seen_.begin(), seen_.end(), [](const auto& a, const auto& b) { return std::less<const FileNode*>{}(a.first, b.first); });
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
