#include "ZelvaneCore/DiskModel/DiskScanner.h"

#include "ZelvaneCore/DiskModel/FolderSlots.h"
#include "ZelvaneCore/DiskModel/LinkedFile.h"
#include "ZelvaneCore/DiskModel/NodeMemory.h"
#include "ZelvaneCore/DiskModel/SeenHardLinks.h"
#include "ZelvaneCore/Platform/FreedMemory.h"
#include "ZelvaneCore/Platform/MappedMemory.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zelvane {

namespace {

double secondsNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

constexpr std::uint32_t datalessFlag = 1u << 30;

// The folder that was listed is no longer there under its name: removed, or replaced by a file
// or a symbolic link, between the listing and the look at it. Nothing was kept from anybody.
bool vanished(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }
constexpr rlim_t wantedOpenFiles = 10'240;

// Every folder of every branch keeps its descriptor open while its subfolders are opened.
void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t target = std::min(limit.rlim_max, wantedOpenFiles);
    if (limit.rlim_cur < target) {
        limit.rlim_cur = target;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::string rootName(const std::string& path) {
    if (path == "/") return "/";
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    const auto slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string childPrefix(const std::string& path) {
    return !path.empty() && path.back() == '/' ? path : path + "/";
}

// A name listed in the folder being read; its bytes lie in the listing's name buffer, so a name
// costs no allocation of its own, and the files that end up folded never become strings.
struct ListedName {
    std::uint32_t at;
    std::uint32_t length;
};

struct ListedFile {
    ListedName name;
    std::int64_t size;
    std::int64_t modified;
    // A name of a file with several, as one more than its place among the listing's sightings;
    // 0 for a file of one name. Every such name takes its place in the listing, so the folder
    // keeps and folds the same files whichever name the walk happens to count.
    std::uint32_t linked;
};
// A huge folder's listing is paid for by the entry.
static_assert(sizeof(ListedFile) == 32);

// A child of a folder being gathered, by where it waits.
struct RankedChild {
    std::int64_t size;
    std::size_t position;
    FileNode::Ptr* slot;
};

template <typename T> using Mapped = std::vector<T, MappedMemory::Allocator<T>>;

// What one listing gathers, reused from folder to folder since each thread lists one folder at
// a time. Its memory is mapped apart from the heap: grown on the heap by a large folder, it
// would leave that much resident in the walking thread's allocation arena after the walk.
struct Scratch {
    Mapped<ListedFile> files;
    Mapped<char> names;
    Mapped<ListedName> subfolders;
    Mapped<ListedName> unreadable;
    Mapped<RankedChild> ranked;
    Mapped<SeenHardLinks::Sighting> sightings;
    // A folder's path, put together when asked for: a path kept by every waiting folder would
    // weigh on the heap of the thread that listed it.
    std::string path;
    FolderSlots folders;

    Scratch() { reserve(); }

    // Room for a folder of a few thousand entries; pages are only taken where written.
    void reserve() {
        files.reserve(4096);
        names.reserve(64 * 1024);
        subfolders.reserve(1024);
        unreadable.reserve(64);
        ranked.reserve(1024);
        sightings.reserve(256);
    }

    void clear() {
        files.clear();
        names.clear();
        subfolders.clear();
        unreadable.clear();
        sightings.clear();
    }

    // One huge folder need not weigh on the thread for good.
    void shrinkAfterHugeFolder() {
        if (files.capacity() <= 100'000 && subfolders.capacity() <= 100'000 && ranked.capacity() <= 100'000 &&
            sightings.capacity() <= 100'000) {
            return;
        }
        files = {};
        names = {};
        subfolders = {};
        unreadable = {};
        ranked = {};
        sightings = {};
        reserve();
    }

    ListedName add(std::string_view name) {
        const ListedName listed{static_cast<std::uint32_t>(names.size()), static_cast<std::uint32_t>(name.size())};
        names.insert(names.end(), name.begin(), name.end());
        return listed;
    }

    std::string_view name(ListedName listed) const { return {names.data() + listed.at, listed.length}; }
};

Scratch& threadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

} // namespace

// One scan: the fixed facts decided before the walk, the shared set of hard links, and the
// pool. Folders are scanned as tasks; a folder is finished (its children gathered, its
// counters added) by whichever thread finishes its last subfolder, so no thread ever waits
// for another and any branch, however deep, spreads over every worker.
struct DiskScanner::Walk {
    struct Folder {
        FileNode::Ptr node;
        int depth = 0;
        std::optional<FileCategory> context;
        Folder* parent = nullptr;
        DirectoryReader::Handle handle = DirectoryReader::invalid;
        bool delivery = false;
        bool abandoned = false; // cancelled before it was listed: left empty and uncounted
        bool vanished = false;  // removed while it was being listed: left out, uncounted
        std::size_t index = 0;  // its slot among the parent's subfolders
        std::int64_t files = 0;
        std::int64_t restrictedCount = 0; // the folder itself when read in part, and its unreadable subfolders
        std::int64_t looseBytes = 0;
        // Room in the list for the files of several names it would keep as nodes but does not
        // count, as a name met elsewhere does: one may move here once the walk is over.
        std::size_t spareSlots = 0;
        // A large folder's lists are mapped apart from the heap, like the listing's scratch.
        using Nodes = std::vector<FileNode::Ptr, MappedMemory::LargeAllocator<FileNode::Ptr>>;
        Nodes kept;       // kept files, then "smaller files"
        Nodes subfolders; // in listing order
        Nodes unreadable;
        std::atomic<std::size_t> unopened{0};
        std::atomic<std::size_t> unfinished{0};
    };

    struct Task {
        Folder* parent;
        std::size_t index;
    };

    DiskScanner& scanner;
    ScanProgress& progress;
    DirectoryReader& reader;
    std::unordered_set<std::uint64_t> allowedDevices;
    std::unordered_set<std::string> skippedPaths;

    SeenHardLinks seenHardLinks;

    std::mutex queueLock;
    std::condition_variable queueWake;
    std::vector<Task, MappedMemory::LargeAllocator<Task>> queue;
    int sleeping = 0;
    bool done = false;

    std::string rootPath;
    std::string rootPrefix; // the root's path, ending in a slash

    explicit Walk(DiskScanner& owner)
        : scanner(owner), progress(*owner.progress_), reader(*owner.reader_) {}

    // A folder's path from its own and its parents' names, which live as long as it waits;
    // valid until the next call on the same scratch.
    const std::string& pathOf(const Folder& folder, Scratch& scratch) const {
        auto& path = scratch.path;
        if (!folder.parent) {
            path = rootPath;
            return path;
        }
        std::size_t length = rootPrefix.size();
        for (const Folder* step = &folder; step->parent; step = step->parent) {
            length += step->node->name.size() + (step->parent->parent ? 1 : 0);
        }
        path.resize(length);
        std::size_t end = length;
        for (const Folder* step = &folder; step->parent; step = step->parent) {
            const std::string_view name = step->node->name;
            end -= name.size();
            std::copy(name.begin(), name.end(), path.begin() + static_cast<std::ptrdiff_t>(end));
            if (step->parent->parent) path[--end] = '/';
        }
        std::copy(rootPrefix.begin(), rootPrefix.end(), path.begin());
        return path;
    }

    Folder* newFolder(Scratch& scratch) { return new (scratch.folders.take(sizeof(Folder))) Folder; }

    static void deleteFolder(Folder* folder, Scratch& scratch) {
        folder->~Folder();
        scratch.folders.give(folder, sizeof(Folder));
    }

    // Threads started to share the walk besides the caller's.
    unsigned helpers() const {
        // Counting the cores reads system files: not done for a scan that is told how many.
        const auto& told = scanner.settings_.helpers;
        return told ? *told : std::max(1u, std::thread::hardware_concurrency()) - 1;
    }

    // Lists the root and walks everything under it; the root, or none when it cannot be opened.
    FileNode::Ptr walkFrom(const std::string& rootPath, std::uint64_t rootDevice);

    void work(Scratch& scratch) {
        for (;;) {
            Task task{};
            {
                std::unique_lock lock(queueLock);
                ++sleeping;
                queueWake.wait(lock, [&] { return done || !queue.empty(); });
                --sleeping;
                if (queue.empty()) return;
                task = queue.back();
                queue.pop_back();
            }
            run(task, scratch);
        }
    }

    // Opens and lists one subfolder, then goes on with its first subfolder on this thread.
    void run(Task task, Scratch& scratch) {
        while (task.parent) {
            Folder& parent = *task.parent;
            const FileNode::Ptr& node = parent.subfolders[task.index];
            int error = 0;
            const auto handle = reader.openChild(parent.handle, node->name, error);
            if (parent.unopened.fetch_sub(1, std::memory_order_acq_rel) == 1) reader.close(parent.handle);
            if (handle == DirectoryReader::invalid && vanished(error)) {
                // Left out; only this thread touches this slot, and the parent gathers it last.
                parent.subfolders[task.index] = nullptr;
                if (childDone(parent, nullptr)) finish(&parent, scratch);
                return;
            }
            if (handle == DirectoryReader::invalid) {
                node->restricted = true;
                progress.addUnopenable(pathOf(parent, scratch));
                if (childDone(parent, node)) finish(&parent, scratch);
                return;
            }
            auto* folder = newFolder(scratch);
            folder->node = node;
            folder->depth = parent.depth + 1;
            folder->context =
                parent.context ? parent.context : FileClassifier::category(node->name, pathOf(parent, scratch));
            folder->parent = &parent;
            folder->index = task.index;
            folder->handle = handle;
            task = list(folder, scratch);
        }
    }

    // Lists a folder and makes its nodes; hands back the subfolder to go on with, if any.
    Task list(Folder* folder, Scratch& scratch) {
        if (progress.isCancelled()) {
            reader.close(folder->handle);
            folder->abandoned = true;
            finish(folder, scratch);
            return {};
        }
        const auto& settings = scanner.settings_;
        auto& subfolderNames = scratch.subfolders;
        auto& unreadableNames = scratch.unreadable;
        scratch.clear();
        // Only a scan of the whole disk passes over some paths.
        const std::string prefix = skippedPaths.empty() ? std::string() : childPrefix(pathOf(*folder, scratch));
        // What the callback needs, behind one reference, so it is passed on without a copy on
        // the heap for every folder.
        struct Listing {
            Scratch& scratch;
            Folder& folder;
            const std::string& prefix;
            // An entry that could not be examined, unless it merely vanished, leaves the folder
            // read in part (as in a folder that may be listed but not entered).
            bool unexamined = false;
        } listing{scratch, *folder, prefix};
        const int failure = reader.read(folder->handle, [this, &listing](const DirectoryEntry& entry) {
            auto& scratch = listing.scratch;
            if (entry.name.empty()) return;
            if (entry.error != 0 && !vanished(entry.error)) listing.unexamined = true;
            if (entry.isDirectory) {
                if (entry.error != 0) {
                    if (!vanished(entry.error)) scratch.unreadable.push_back(scratch.add(entry.name));
                } else if ((entry.flags & datalessFlag) != 0 || !allowedDevices.contains(entry.device) ||
                           entry.isMountRoot) {
                    // Another file system, or this one mounted again (a bind mount): never
                    // entered, so nothing is counted twice and no deletion reaches into it.
                    return;
                } else if (!skippedPaths.empty() &&
                           skippedPaths.contains(listing.prefix + std::string(entry.name))) {
                    return;
                } else {
                    scratch.subfolders.push_back(scratch.add(entry.name));
                }
                return;
            }
            if (entry.error != 0) return;
            std::uint32_t linked = 0;
            bool counts = true;
            if (entry.linkCount >= 2) {
                const auto& context = listing.folder.context;
                const auto category = context ? *context : FileClassifier::category(entry.name);
                scratch.sightings.push_back(seenHardLinks.sighting(entry, listing.folder.node, category, scanner.clock_));
                linked = static_cast<std::uint32_t>(scratch.sightings.size());
                counts = scratch.sightings.back().counts;
            }
            scratch.files.push_back({scratch.add(entry.name), entry.allocatedSize, entry.modified, linked});
            if (counts) listing.folder.looseBytes += entry.allocatedSize;
        });
        // A folder removed while it was listed held nothing back, as one that vanished before it
        // was opened: it is left out rather than shown as restricted. Only this thread touches
        // its slot, and the parent gathers it last.
        if (failure != 0 && vanished(failure) && folder->parent) {
            reader.close(folder->handle);
            folder->parent->subfolders[folder->index] = nullptr;
            folder->vanished = true;
            finish(folder, scratch);
            return {};
        }
        // Counted like any restricted folder, so the count agrees with the folders marked.
        const bool readInPart = failure != 0 || listing.unexamined;
        if (readInPart) folder->node->restricted = true;

        keepLargestFiles(*folder, scratch);

        if (folder->depth == 0) {
            progress.setTopLevel(static_cast<std::int64_t>(subfolderNames.size()), folder->looseBytes);
        }
        folder->restrictedCount = static_cast<std::int64_t>(unreadableNames.size()) + (readInPart ? 1 : 0);
        for (const auto name : unreadableNames) {
            auto node = FileNode::make(scratch.name(name), FileNode::Kind::folder, 0, 0);
            node->restricted = true;
            folder->unreadable.push_back(std::move(node));
        }
        folder->delivery = settings.deliversTopLevel && folder->depth == 0;
        if (folder->delivery) {
            std::vector<FileNode::Ptr> handed(std::make_move_iterator(folder->kept.begin()),
                                              std::make_move_iterator(folder->kept.end()));
            handed.insert(handed.end(), std::make_move_iterator(folder->unreadable.begin()),
                          std::make_move_iterator(folder->unreadable.end()));
            folder->kept.clear();
            folder->unreadable.clear();
            progress.deliver(std::move(handed));
        }
        folder->subfolders.reserve(subfolderNames.size());
        for (const auto name : subfolderNames) {
            folder->subfolders.push_back(FileNode::make(scratch.name(name), FileNode::Kind::folder, 0, 0));
        }
        scratch.shrinkAfterHugeFolder();

        const std::size_t count = folder->subfolders.size();
        if (count == 0) {
            reader.close(folder->handle);
            finish(folder, scratch);
            return {};
        }
        folder->unopened.store(count, std::memory_order_relaxed);
        folder->unfinished.store(count, std::memory_order_relaxed);
        if (count > 1) {
            std::size_t wake = 0;
            {
                std::lock_guard guard(queueLock);
                for (std::size_t i = count; i-- > 1;) queue.push_back({folder, i});
                wake = std::min(count - 1, static_cast<std::size_t>(sleeping));
            }
            for (std::size_t i = 0; i < wake; ++i) queueWake.notify_one();
        }
        return {folder, 0};
    }

    // The largest files of the folder (and every one of at least the size that is always kept)
    // become nodes; the rest fold into one "smaller files" node that keeps their breakdown.
    void keepLargestFiles(Folder& folder, Scratch& scratch) {
        const auto& settings = scanner.settings_;
        auto& files = scratch.files;
        // Equal sizes keep their listing order, as their names lie in order in the buffer, files
        // of one name ahead of those of several. A stable sort would take a buffer from the heap.
        std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) {
            if (a.size != b.size) return a.size > b.size;
            if ((a.linked == 0) != (b.linked == 0)) return a.linked == 0;
            return a.name.at < b.name.at;
        });
        const auto n = static_cast<std::int64_t>(files.size());
        const auto large = std::partition_point(files.begin(), files.end(), [&](const ListedFile& f) {
                               return f.size >= settings.alwaysKeepFileSize;
                           }) - files.begin();
        const auto keptCount = std::max<std::int64_t>(large, std::min(settings.filesKeptPerFolder, n));
        const auto sighting = [&scratch](const ListedFile& listed) -> SeenHardLinks::Sighting* {
            return listed.linked ? &scratch.sightings[listed.linked - 1] : nullptr;
        };
        const auto countedHere = [&](const ListedFile& listed) { return !listed.linked || sighting(listed)->counts; };
        folder.files = std::count_if(files.begin(), files.end(), countedHere);
        folder.kept.reserve(static_cast<std::size_t>(keptCount) + 1);
        const auto& clock = scanner.clock_;
        for (std::int64_t i = 0; i < keptCount; ++i) {
            const auto& listed = files[static_cast<std::size_t>(i)];
            if (listed.linked) {
                sighting(listed)->kept = true;
                sighting(listed)->listed = listed.name.at;
            }
            if (!countedHere(listed)) {
                ++folder.spareSlots;
                continue;
            }
            auto node = FileNode::make(scratch.name(listed.name), FileNode::Kind::file, listed.size, 1);
            node->category = folder.context ? *folder.context : FileClassifier::category(node->name);
            node->age = clock.age(listed.modified);
            if (listed.linked) {
                LinkedFile* linked = sighting(listed)->file;
                linked->holder = node;
                node->addLinkedFile(linked->shared_from_this());
            }
            folder.kept.push_back(std::move(node));
        }
        std::int64_t folded = 0;
        for (auto i = static_cast<std::size_t>(keptCount); i < files.size(); ++i) {
            if (files[i].linked) {
                sighting(files[i])->kept = false;
                sighting(files[i])->listed = files[i].name.at;
            }
            if (countedHere(files[i])) ++folded;
        }
        // Every name of several in the listing was placed just now, kept or folded.
        seenHardLinks.placed(scratch.sightings);
        if (folded > 0) {
            FileNode::Breakdown cells{};
            std::int64_t bytes = 0;
            for (auto i = static_cast<std::size_t>(keptCount); i < files.size(); ++i) {
                const auto& listed = files[i];
                if (!countedHere(listed)) continue;
                const auto category =
                    folder.context ? *folder.context : FileClassifier::category(scratch.name(listed.name));
                cells[static_cast<std::size_t>(FileClassifier::cell(category, clock.age(listed.modified)))] +=
                    listed.size;
                bytes += listed.size;
            }
            auto small = FileNode::make(FileNode::smallFilesName, FileNode::Kind::smallFiles, bytes, folded);
            small->setBreakdown(cells);
            for (auto i = static_cast<std::size_t>(keptCount); i < files.size(); ++i) {
                if (files[i].linked && countedHere(files[i])) {
                    LinkedFile* linked = sighting(files[i])->file;
                    linked->holder = small;
                    small->addLinkedFile(linked->shared_from_this());
                }
            }
            folder.kept.push_back(std::move(small));
        }
    }

    // A folder whose subfolders are all done: gather it, count it, and tell its parent, which
    // may be done in turn.
    void finish(Folder* folder, Scratch& scratch) {
        while (folder) {
            Folder* parent = folder->parent;
            // A top-level folder is handed over before it is counted as done, so whoever sees it
            // done also finds it among the delivered nodes.
            bool delivered = false;
            const bool leftOut = folder->vanished;
            if (!folder->abandoned && !leftOut) {
                auto& node = *folder->node;
                if (!folder->delivery) gather(*folder, scratch);
                if (folder->depth == 1) {
                    if (parent && parent->delivery) {
                        progress.deliverUnlessCancelled(folder->node);
                        delivered = true;
                    }
                    progress.completeUnlessCancelled(node.name, node.size);
                }
                progress.addFolder(folder->files, folder->looseBytes, folder->restrictedCount,
                                 pathOf(*folder, scratch));
            }
            const FileNode::Ptr node = std::move(folder->node);
            deleteFolder(folder, scratch);
            if (!parent) {
                std::lock_guard guard(queueLock);
                done = true;
                queueWake.notify_all();
                return;
            }
            folder = childDone(*parent, delivered || leftOut ? nullptr : node) ? parent : nullptr;
        }
    }

    // True when `child` was the last subfolder `parent` waited for.
    bool childDone(Folder& parent, const FileNode::Ptr& child) {
        if (parent.delivery && child) progress.deliverUnlessCancelled(child);
        return parent.unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1;
    }

    static void gather(Folder& folder, Scratch& scratch) {
        // Largest first; equal sizes keep the order of kept files, subfolders, unreadable ones.
        // Sorted by position in the scratch rather than stably in place, which would take a
        // buffer from the heap.
        auto& ranked = scratch.ranked;
        ranked.clear();
        for (auto* group : {&folder.kept, &folder.subfolders, &folder.unreadable}) {
            for (auto& child : *group) {
                if (child) ranked.push_back({child->size, ranked.size(), &child});
            }
        }
        std::sort(ranked.begin(), ranked.end(), [](const RankedChild& a, const RankedChild& b) {
            return a.size != b.size ? a.size > b.size : a.position < b.position;
        });
        auto& children = folder.node->children;
        children.reserve(ranked.size() + folder.spareSlots);
        for (const auto& child : ranked) children.push_back(std::move(*child.slot));
        std::int64_t size = 0, fileCount = 0;
        for (const auto& child : children) {
            child->parent = folder.node;
            size += child->size;
            fileCount += child->fileCount;
        }
        folder.node->size = size;
        folder.node->fileCount = fileCount;
    }
};

DiskScanner::DiskScanner(std::string rootPath, std::shared_ptr<ScanProgress> progress, Settings settings,
                         std::shared_ptr<DirectoryReader> reader, std::optional<double> now)
    : rootPath_(std::move(rootPath)), progress_(std::move(progress)), settings_(settings),
      reader_(reader ? std::move(reader) : DirectoryReader::system()), clock_(now.value_or(secondsNow())) {}

DiskScanner::~DiskScanner() = default;

FileNode::Ptr DiskScanner::scan() {
    raiseOpenFileLimit();
    // A folder reached through a link is named where it really is, so every path of the tree
    // leads where it says without passing through the link.
    const std::string rootPath = reader_->resolved(rootPath_).value_or(rootPath_);
    const auto rootDevice = reader_->device(rootPath);
    if (!rootDevice) return nullptr;

    FileNode::Ptr root;
    bool walkedOnThreads = false;
    {
        Walk walk(*this);
        root = walk.walkFrom(rootPath, *rootDevice);
        walkedOnThreads = walk.helpers() > 0;
    }
    if (walkedOnThreads) {
        // Each walking thread drew its listings from an allocation arena of its own, and the
        // C library keeps those pages once the threads are gone: a fixed cost per scan that,
        // for a tree of a hundred thousand entries, would weigh several bytes on every entry.
        FreedMemory::giveBack();
    }
    if (progress_->isCancelled()) return nullptr;
    return root;
}

FileNode::Ptr DiskScanner::Walk::walkFrom(const std::string& rootPath, std::uint64_t rootDevice) {
    const auto& settings = scanner.settings_;
    allowedDevices.insert(rootDevice);
    if (rootPath == "/") {
        if (const auto data = reader.device("/System/Volumes/Data")) allowedDevices.insert(*data);
        skippedPaths = {"/System/Volumes", "/Volumes", "/dev"};
    }
    const auto handle = reader.open(rootPath);
    if (handle == DirectoryReader::invalid) return nullptr;

    // The tree this scan builds will likely replace one that lives until it is done; apart from
    // the rest of the heap, the old one's memory can go back to the system when it goes.
    std::optional<NodeMemory::Scope> ownMemory;
    if (settings.nodesOfTheirOwn) ownMemory.emplace();
    auto root = FileNode::make(rootName(scanner.rootPath_), FileNode::Kind::folder, 0, 0);
    root->setBasePath(rootPath);
    this->rootPath = rootPath;
    rootPrefix = childPrefix(rootPath);

    std::vector<std::jthread> workers;
    const unsigned helperCount = helpers();
    workers.reserve(helperCount);
    for (unsigned i = 0; i < helperCount; ++i) workers.emplace_back([this, own = settings.nodesOfTheirOwn] {
            std::optional<NodeMemory::Scope> ownMemory;
            if (own) ownMemory.emplace();
            Scratch scratch;
            work(scratch);
        });
    // A walk on threads gives its listings' memory back when it ends; a thread that walks alone,
    // one small folder after another, keeps its own for the next.
    std::optional<Scratch> walkScratch;
    Scratch& scratch = helperCount > 0 ? walkScratch.emplace() : threadScratch();
    auto* folder = newFolder(scratch);
    folder->node = root;
    folder->handle = handle;
    if (const auto next = list(folder, scratch); next.parent) run(next, scratch);
    work(scratch);
    workers.clear();
    if (settings.deliversTopLevel) {
        // The nodes are the caller's already, shown as they arrive: it moves the bytes itself.
        scanner.linkedToSettle_ = seenHardLinks.metUnderSeveralNames();
    } else {
        LinkedFile::countEachAtFirstName(seenHardLinks.metUnderSeveralNames(), *root);
    }
    if (!settings.keepsLinksMetOnce) seenHardLinks.forgetNamedOnce();
    return root;
}

} // namespace zelvane
