// Each stage is cheaper than the next and discards what the next need not read: lengths cost
// one lstat a file, the quick fingerprint reads at most 128 KiB a file, and only files over
// 64 KiB that agree on both are read on past what the quick fingerprint read (it took in the
// smaller ones whole already). No byte of a file is read twice. Progress is weighted by bytes, 15 % quick
// and 85 % full.
#include "ZelvaneCore/Duplicates/DuplicateFinder.h"
#include "ZelvaneCore/Duplicates/ConcurrentWork.h"
#include "ZelvaneCore/Duplicates/ContentFingerprint.h"
#include "ZelvaneCore/Platform/ExtentMap.h"
#include "ZelvaneCore/Platform/OpenFolder.h"
#include "ZelvaneCore/Platform/VerifiedFile.h"
#include "ZelvaneCore/Text/UnicodeText.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace zelvane {

namespace {

constexpr std::array<std::string_view, 8> managedFolders{
    "Library", "node_modules", "Pods", "DerivedData", "venv", "site-packages", "target", "vendor"};

constexpr std::array<std::string_view, 18> packageSuffixes{
    ".app",         ".framework",   ".bundle",     ".plugin",   ".appex",          ".kext",
    ".xpc",         ".photoslibrary", ".musiclibrary", ".tvlibrary", ".imovielibrary", ".fcpbundle",
    ".logicx",      ".band",        ".xcodeproj",  ".xcworkspace", ".playground",  ".sparsebundle"};

static_assert(std::all_of(packageSuffixes.begin(), packageSuffixes.end(),
                          [](std::string_view suffix) { return suffix.rfind('.') == 0; }),
              "each package suffix is one dot and a name without dots");

constexpr std::array<std::string_view, 6> scratchFolders{"Downloads", "Desktop", "Trash", ".Trash", "tmp", "Temp"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view name) {
    return std::find(table.begin(), table.end(), name) != table.end();
}

bool excludedCategory(FileCategory category) {
    return category == FileCategory::apps || category == FileCategory::system || category == FileCategory::caches;
}

// A folder whose contents never take part: hidden, managed by a tool, or a package.
// Every package suffix is one dot and a word, so a name ends with one exactly when what
// follows its last dot is one: one comparison a suffix only for names that have a dot at all.
bool shieldsContents(std::string_view folderName) {
    if (folderName.starts_with('.')) return true;
    if (contains(managedFolders, folderName)) return true;
    const std::size_t dot = folderName.rfind('.');
    return dot != std::string_view::npos && contains(packageSuffixes, folderName.substr(dot));
}

// Whether an ancestor of `node`, from its parent up to but not including the topmost node,
// shields its contents. The topmost node is never tested, so a scan of a hidden folder works.
bool shieldedByAncestors(const FileNode& node) {
    auto up = node.parent.lock();
    while (up) {
        auto above = up->parent.lock();
        if (!above) return false; // `up` is the topmost node
        if (shieldsContents(up->name)) return true;
        up = std::move(above);
    }
    return false;
}

// Every file below `top` (and `top` itself) that takes part, handed to `take` with the folder
// it lies in (none for `top`): pre-order, children in stored order. Nothing inside a shielding
// folder takes part, so the walk does not go into one.
template <typename Take> void collect(FileNode& top, std::int64_t minimumSize, Take&& take) {
    const auto takesPart = [minimumSize](const FileNode& node) {
        return node.kind == FileNode::Kind::file && node.size >= minimumSize && !excludedCategory(node.category);
    };
    if (shieldedByAncestors(top)) return;
    if (takesPart(top)) take(top.shared_from_this(), nullptr);
    const bool topmost = !top.parent.lock();
    if (!topmost && shieldsContents(top.name)) return;
    top.walkDescendants([&](const FileNode::Ptr& child, const FileNode& folder) {
        if (takesPart(*child)) take(child, &folder);
        // Only a folder has contents to shield.
        if (!child->isContainer()) return FileNode::Visit::skip;
        return shieldsContents(child->name) ? FileNode::Visit::skip : FileNode::Visit::descend;
    });
}

// `folder` + "/" + `name`, as a node's path is made (the root folder takes no second slash).
std::string joinedPath(const std::string& folder, const std::string& name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (path != "/") path.push_back('/');
    path.append(name);
    return path;
}

using Fingerprint = std::optional<ContentFingerprint::Result>;

// A file that takes part, with its path built once and what the first look at it saw: every
// later stage opens that same file (the identity must match) with one path lookup.
struct Candidate {
    FileNode::Ptr node;
    std::string path;
    const FileNode* folder = nullptr; // the folder it lies in; none for the searched node itself
    FileLook seen;
};

// Where to find a file: its name in an open folder, or its path (`folder` AT_FDCWD).
struct Place {
    int folder;
    const char* name;
};

using Hash = std::function<Fingerprint(std::size_t, Place)>; // of the list's file at that index

using FolderPaths = std::unordered_map<const FileNode*, std::string>;

// Calls `body(i)` for every index on a pool of workers that take the next index as they free up.
void concurrentForEach(std::size_t count, const std::function<void(std::size_t)>& body) {
    ConcurrentWork::forEach(count, std::max(2u, std::thread::hardware_concurrency()), body);
}

// Calls `body(i, place)` for every file of `list`, the files of one folder together on one
// worker, which opens the folder once: a deep path is walked once a folder, not once a file.
// Sorts `list` by folder first; the order of a stage's files changes no result.
void forEachByFolder(std::vector<Candidate>& list, const FolderPaths& folderPaths,
                     const std::function<void(std::size_t, Place)>& body) {
    std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
        return std::less<const FileNode*>{}(a.folder, b.folder);
    });
    std::vector<std::pair<std::size_t, std::size_t>> runs; // [begin, end) of one folder's files
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (runs.empty() || list[i].folder != list[i - 1].folder) runs.emplace_back(i, i);
        runs.back().second = i + 1;
    }
    concurrentForEach(runs.size(), [&](std::size_t run) {
        const auto [begin, end] = runs[run];
        const FileNode* folder = list[begin].folder;
        // A folder that cannot be opened gives its files nothing to find (-1 is no descriptor).
        std::optional<OpenFolder> open;
        if (folder) open = OpenFolder::open(folderPaths.at(folder));
        for (std::size_t i = begin; i < end; ++i) {
            if (folder) {
                body(i, Place{open ? open->descriptor() : -1, list[i].node->name.c_str()});
            } else {
                body(i, Place{AT_FDCWD, list[i].path.c_str()});
            }
        }
    });
}

// The files (indices into `list`) that share a key, the length and the fingerprint, with at
// least one other file, key by key, each key's files in ascending order of path. Sorting
// groups them with no text made per file. Two entries of one file (hard links met twice, as
// after a rescan of one folder) are one file: only the first path of it stays, so a file is
// never offered as its own copy.
std::vector<std::vector<std::size_t>> sharedKeys(const std::vector<Candidate>& list,
                                                 const std::vector<Fingerprint>& prints) {
    std::vector<std::size_t> order;
    order.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (prints[i]) order.push_back(i);
    }
    const auto key = [&](std::size_t i) { return std::tie(list[i].seen.length, prints[i]->hex); };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (key(a) != key(b)) return key(a) < key(b);
        return list[a].path < list[b].path;
    });
    std::vector<std::vector<std::size_t>> shared;
    for (std::size_t begin = 0, end = 0; begin < order.size(); begin = end) {
        end = begin + 1;
        while (end < order.size() && key(order[end]) == key(order[begin])) ++end;
        if (end - begin < 2) continue;
        std::vector<std::size_t> distinct;
        for (std::size_t at = begin; at < end; ++at) {
            const std::size_t index = order[at];
            const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](std::size_t kept) {
                return prints[kept]->identity == prints[index]->identity;
            });
            if (!seen) distinct.push_back(index);
        }
        if (distinct.size() >= 2) shared.push_back(std::move(distinct));
    }
    return shared;
}

bool sameFigures(const FileLook& first, const FileLook& now) {
    const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return now.identity == first.identity && now.length == first.length && same(now.modified, first.modified) &&
           same(now.changed, first.changed);
}

// The sets whose files are still what they were when first read, each left with those files
// only. The stages after the first read only part of a file (the whole content's stage skips
// what the quick one read), so a file written in place at its head or tail meanwhile, as
// databases and disk images are, would still meet its former twin. Looked at again when the
// search ends, by its path without following a link, it must still be that very file (its
// device and inode: the copy the set names at that path) with the length, modification and
// change times of its first read; a write that put the modification time back still moves the
// change time. A look, not an open: nothing is read, and a file moved away or replaced leaves.
std::vector<std::vector<std::size_t>> unchangedSinceFirstRead(const std::vector<Candidate>& list,
                                                              std::vector<std::vector<std::size_t>> sets) {
    std::vector<std::size_t> members;
    for (const auto& set : sets) members.insert(members.end(), set.begin(), set.end());
    std::vector<char> unchanged(list.size(), 0); // not vector<bool>: workers write neighbours at once
    concurrentForEach(members.size(), [&](std::size_t k) {
        const Candidate& candidate = list[members[k]];
        const auto now = VerifiedFile::lookAt(candidate.path);
        if (now) unchanged[members[k]] = sameFigures(candidate.seen, *now) ? 1 : 0;
    });
    for (auto& set : sets) std::erase_if(set, [&](std::size_t index) { return !unchanged[index]; });
    std::erase_if(sets, [](const std::vector<std::size_t>& set) { return set.size() < 2; });
    return sets;
}

// The name without its last extension, as deleting a path extension does: "a copy 2.pdf"
// gives "a copy 2"; a leading dot starts no extension.
std::string_view withoutExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// The text before a run of ASCII digits at the end, and how many digits there are.
std::pair<std::string_view, std::size_t> trailingDigits(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] >= '0' && text[end - 1] <= '9') --end;
    return {text.substr(0, end), text.size() - end};
}

} // namespace

DuplicateFinder::DuplicateFinder(std::int64_t minimumSize) : minimumSize(minimumSize) {}

void DuplicateFinder::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
}

bool DuplicateFinder::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

bool DuplicateFinder::isEligible(const FileNode& node) {
    return node.kind == FileNode::Kind::file && !excludedCategory(node.category) && !shieldedByAncestors(node);
}

std::vector<FileNode::Ptr> DuplicateFinder::candidates(FileNode& in, std::int64_t minimumSize) {
    std::vector<FileNode::Ptr> out;
    collect(in, minimumSize, [&out](const FileNode::Ptr& node, const FileNode*) { out.push_back(node); });
    return out;
}

std::vector<DuplicateFinder::Group> DuplicateFinder::find(FileNode& in, const Progress& report) {
    const auto progress = [&report](double value) {
        if (report) report(value);
    };
    FolderPaths folderPaths;
    // `byFolder`: the files of one folder together (the list is sorted so); otherwise one file
    // after another in the list's order, each by its path.
    const auto fingerprints = [&](std::vector<Candidate>& list, double weight, double base, bool byFolder,
                                  const Hash& hash) {
        std::int64_t total = 0;
        for (const auto& candidate : list) total += candidate.node->size;
        total = std::max<std::int64_t>(total, 1);
        std::int64_t done = 0;
        std::vector<Fingerprint> results(list.size());
        std::mutex resultsLock;
        const auto each = [&](std::size_t i, Place place) {
            if (isCancelled()) return;
            const auto& candidate = list[i];
            Fingerprint print = hash(i, place);
            double value = 0;
            {
                std::lock_guard guard(resultsLock);
                results[i] = std::move(print);
                done += candidate.node->size;
                value = base + weight * static_cast<double>(done) / static_cast<double>(total);
            }
            progress(value);
        };
        if (byFolder) {
            forEachByFolder(list, folderPaths, each);
        } else {
            concurrentForEach(list.size(), [&](std::size_t i) { each(i, Place{AT_FDCWD, list[i].path.c_str()}); });
        }
        return results;
    };

    // Stage one: lengths shared by two or more files. The length, not the allocated size in the
    // tree: two copies of one content can differ in allocated bytes (an extent index block,
    // an allocation not yet made) and would otherwise never meet. Each path is built once,
    // from its folder's, during the walk; a file without a path, or no longer a regular file,
    // drops out here.
    std::vector<Candidate> found;
    if (const auto base = in.path()) {
        folderPaths.emplace(&in, *base);
        collect(in, minimumSize, [&](const FileNode::Ptr& node, const FileNode* folder) {
            if (!folder) {
                found.push_back({node, *base, nullptr, {}});
                return;
            }
            // Folders above it that hold no candidate of their own get their path on the way.
            std::vector<const FileNode*> unknown;
            auto known = folderPaths.find(folder);
            for (const FileNode* up = folder; known == folderPaths.end(); known = folderPaths.find(up)) {
                unknown.push_back(up);
                up = up->parent.lock().get(); // the tree holds it; `in` is known, so this stops
            }
            for (auto below = unknown.rbegin(); below != unknown.rend(); ++below)
                known = folderPaths.emplace(*below, joinedPath(known->second, (*below)->name)).first;
            found.push_back({node, joinedPath(known->second, node->name), folder, {}});
        });
    }
    std::vector<char> looked(found.size(), 0); // not vector<bool>: workers write neighbours at once
    forEachByFolder(found, folderPaths, [&](std::size_t i, Place place) {
        if (isCancelled()) return;
        if (const auto seen = VerifiedFile::lookAt(place.folder, place.name)) {
            found[i].seen = *seen;
            looked[i] = 1;
        }
    });
    std::unordered_map<std::int64_t, std::vector<std::size_t>> byLength;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (looked[i]) byLength[found[i].seen.length].push_back(i);
    }
    std::vector<Candidate> sameLength;
    for (const auto& [length, members] : byLength) {
        if (members.size() < 2) continue;
        for (std::size_t i : members) sameLength.push_back(std::move(found[i]));
    }
    found = {};
    if (sameLength.empty()) {
        progress(1.0);
        return {};
    }

    // Stage two: length, head and tail.
    // What a file is when it is first read is what its fingerprints stand for: noted here, from
    // the handle, before the read.
    auto quickPrints = fingerprints(sameLength, 0.15, 0.0, true, [&sameLength](std::size_t i, Place place) -> Fingerprint {
        const auto file = VerifiedFile::openMatching(place.folder, place.name, sameLength[i].seen.identity);
        if (!file) return std::nullopt;
        sameLength[i].seen = file->opened();
        return ContentFingerprint::quick(*file);
    });
    std::vector<std::size_t> chosen;
    for (const auto& members : sharedKeys(sameLength, quickPrints)) chosen.insert(chosen.end(), members.begin(), members.end());
    if (chosen.empty() || isCancelled()) {
        progress(1.0);
        return {};
    }

    // Stage three: the whole content. Largest first, so one big file does not finish alone.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [&](std::size_t a, std::size_t b) { return sameLength[a].node->size > sameLength[b].node->size; });
    std::vector<Candidate> sameEdges;
    std::vector<ContentFingerprint::Result> edgePrints;
    sameEdges.reserve(chosen.size());
    edgePrints.reserve(chosen.size());
    for (std::size_t index : chosen) {
        sameEdges.push_back(std::move(sameLength[index]));
        edgePrints.push_back(std::move(*quickPrints[index]));
    }
    sameLength = {};
    quickPrints = {};
    // A file the quick fingerprint took in whole is not read again: its set is already the one
    // the whole content would give. It still counts its bytes toward the progress. Of a longer
    // file only what the quick fingerprint left out is read: no byte of a file is read twice.
    const auto fullPrints = fingerprints(sameEdges, 0.85, 0.15, false, [&](std::size_t i, Place place) -> Fingerprint {
        if (edgePrints[i].whole) return edgePrints[i];
        auto file = VerifiedFile::openMatching(place.folder, place.name, sameEdges[i].seen.identity);
        if (!file) return std::nullopt;
        return ContentFingerprint::fullAfter(*file, edgePrints[i], [this] { return isCancelled(); });
    });
    if (isCancelled()) return {};
    const auto sets = unchangedSinceFirstRead(sameEdges, sharedKeys(sameEdges, fullPrints));
    progress(1.0);

    std::vector<Group> groups;
    std::vector<std::string> firstPaths;
    groups.reserve(sets.size());
    for (const auto& members : sets) {
        Group group;
        group.size = sameEdges[members.front()].node->size;
        for (std::size_t index : members) {
            const FileLook& seen = sameEdges[index].seen;
            group.files.push_back(sameEdges[index].node);
            group.modified.push_back(Date(std::chrono::duration_cast<Date::duration>(
                std::chrono::seconds(seen.modified.tv_sec) + std::chrono::nanoseconds(seen.modified.tv_nsec))));
            group.device.push_back(seen.identity.device);
            group.allocated.push_back(seen.allocated);
            group.links.push_back(seen.links);
            group.read.push_back(seen);
            group.paths.push_back(std::move(sameEdges[index].path));
        }
        firstPaths.push_back(group.paths.front());
        groups.push_back(std::move(group));
    }

    std::vector<std::size_t> order(groups.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto reclaimable = [&](std::size_t i) {
        return groups[i].size * static_cast<std::int64_t>(groups[i].files.size() - 1);
    };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto ka = reclaimable(a), kb = reclaimable(b);
        if (ka != kb) return ka > kb;
        return firstPaths[a] < firstPaths[b];
    });
    std::vector<Group> sorted;
    sorted.reserve(groups.size());
    for (std::size_t i : order) sorted.push_back(std::move(groups[i]));
    return sorted;
}

std::optional<std::int64_t> DuplicateFinder::privateSize(const std::string& atPath) {
    return ExtentMap::unsharedBytes(atPath);
}

bool DuplicateFinder::hasCopyName(std::string_view fileName) {
    const std::string_view stem = withoutExtension(fileName);
    if (stem.ends_with(" copy")) return true;
    const auto [beforeNumber, numberDigits] = trailingDigits(stem);
    if (numberDigits > 0 && beforeNumber.ends_with(" copy ")) return true;
    // "(digits)" at the end; a blank, underscore or hyphen before it changes nothing.
    if (stem.ends_with(')')) {
        const auto [beforeCount, countDigits] = trailingDigits(stem.substr(0, stem.size() - 1));
        if (countDigits > 0 && beforeCount.ends_with('(')) return true;
    }
    return false;
}

int DuplicateFinder::penalty(const FileNode& file) {
    int total = hasCopyName(file.name) ? 100 : 0;
    for (auto up = file.parent.lock(); up; up = up->parent.lock()) {
        if (contains(scratchFolders, up->name)) {
            total += 50;
            break;
        }
    }
    return total;
}

std::size_t DuplicateFinder::suggestedKeep(std::span<const FileNode::Ptr> files, const ModifiedDate& modified) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const auto& file : files) paths.push_back(file->path().value_or(""));
    return suggestedKeep(files, paths, modified);
}

std::size_t DuplicateFinder::suggestedKeep(std::span<const FileNode::Ptr> files, std::span<const std::string> paths,
                                           const ModifiedDate& modified) {
    if (files.empty()) return 0;
    struct Key {
        int penalty;
        Date date;
        std::size_t length;
        std::string_view path;
    };
    std::vector<Key> keys;
    keys.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string_view path = paths[i];
        keys.push_back({penalty(*files[i]), modified(*files[i]).value_or(Date::max()), UnicodeText::characterCount(path), path});
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const auto& a = keys[i];
        const auto& b = keys[best];
        if (std::tie(a.penalty, a.date, a.length, a.path) < std::tie(b.penalty, b.date, b.length, b.path)) best = i;
    }
    return best;
}

} // namespace zelvane
