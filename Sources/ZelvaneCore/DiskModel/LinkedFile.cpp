#include "ZelvaneCore/DiskModel/LinkedFile.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace zelvane {
namespace {

// The listing place of the file a node counts, when it counts one of several names.
std::optional<std::uint32_t> linkedPlace(const FileNode& node) {
    if (node.kind != FileNode::Kind::file) return std::nullopt;
    for (const auto& file : node.linkedFiles()) {
        if (file->holder.peek() == &node && !file->names.empty()) return file->names.front().listed;
    }
    return std::nullopt;
}

// Among siblings of one size a scan gathers the files it keeps (those of one name first, then
// those of several in listing order), then "smaller files", then folders.
bool goesBefore(const FileNode& moving, const FileNode& sibling) {
    const auto group = [](const FileNode& node, const std::optional<std::uint32_t>& place) {
        if (node.kind == FileNode::Kind::file) return place ? 1 : 0;
        return node.kind == FileNode::Kind::smallFiles ? 2 : 3;
    };
    const auto movingPlace = linkedPlace(moving);
    const auto siblingPlace = linkedPlace(sibling);
    const int movingGroup = group(moving, movingPlace);
    const int siblingGroup = group(sibling, siblingPlace);
    if (movingGroup != siblingGroup) return movingGroup < siblingGroup;
    return movingGroup == 1 && *movingPlace < *siblingPlace;
}

// Adopting or putting back leaves a node after every sibling of its size: it moves ahead of
// those a scan would have put after it, so the order does not depend on where it came from.
void settleAmongEqualSizes(FileNode& folder, const FileNode& node) {
    auto& children = folder.children;
    const auto at = std::find_if(children.begin(), children.end(),
                                 [&](const FileNode::Ptr& child) { return child.get() == &node; });
    if (at == children.end()) return;
    auto to = at;
    while (to != children.begin() && (*(to - 1))->size == node.size && goesBefore(node, **(to - 1))) --to;
    if (to != at) std::rotate(to, at, at + 1);
}

// Adds `sign` times the file to a "smaller files" node that is out of its folder's list.
void fold(FileNode& smaller, const LinkedFile& file, FileCategory category, int sign) {
    smaller.size += sign * file.size;
    smaller.fileCount += sign;
    if (const auto* cells = smaller.breakdown()) {
        auto changed = *cells;
        changed[static_cast<std::size_t>(FileClassifier::cell(category, file.age))] += sign * file.size;
        smaller.setBreakdown(changed);
    }
}

FileNode::Ptr smallerFilesOf(const FileNode& folder) {
    for (const auto& child : folder.children) {
        if (child->kind == FileNode::Kind::smallFiles) return child;
    }
    return nullptr;
}

// Takes the file's bytes out of where its first name counts them.
void uncount(LinkedFile& file) {
    const auto holder = file.holder.lock();
    file.holder = nullptr;
    if (!holder) return;
    holder->forgetLinkedFile(file);
    holder->detach();
    if (holder->kind != FileNode::Kind::smallFiles) return;
    fold(*holder, file, file.names.front().category, -1);
    // A fold that held nothing else is not made by a scan.
    if (holder->fileCount == 0) return;
    holder->reattach();
    if (const auto folder = holder->parent.lock()) settleAmongEqualSizes(*folder, *holder);
}

// Counts the file under its first name, as a scan that listed it there first would have.
void countAtFront(const std::shared_ptr<LinkedFile>& file) {
    const auto& name = file->names.front();
    const auto folder = name.folder.lock();
    if (!folder) return;
    FileNode::Ptr holder;
    if (name.kept) {
        holder = FileNode::make(name.name, FileNode::Kind::file, file->size, 1);
        holder->category = name.category;
        holder->age = file->age;
        holder->addLinkedFile(file);
        folder->adopt(holder);
    } else if ((holder = smallerFilesOf(*folder))) {
        // Out and in again, so the folder and everything above it count the bytes too.
        holder->detach();
        fold(*holder, *file, name.category, 1);
        holder->reattach();
        holder->addLinkedFile(file);
    } else {
        holder = FileNode::make(FileNode::smallFilesName, FileNode::Kind::smallFiles, 0, 0);
        holder->setBreakdown(FileNode::Breakdown{});
        fold(*holder, *file, name.category, 1);
        holder->addLinkedFile(file);
        folder->adopt(holder);
    }
    file->holder = holder;
    settleAmongEqualSizes(*folder, *holder);
}

// The folders from just below `tree` down to a name's, or false when its folder is gone or lies
// outside `tree`. Only read, on the thread that owns the tree: a live folder's address is
// enough, which spares an owning reference per ancestor for every name of every such file.
bool foldersIn(const FileNode& tree, const LinkedFile::Name& name, std::vector<const FileNode*>& folders) {
    folders.clear();
    if (name.folder.expired()) return false;
    for (const FileNode* at = name.folder.peek(); at != &tree;) {
        folders.push_back(at);
        if (at->parent.expired()) return false;
        at = at->parent.peek();
    }
    std::reverse(folders.begin(), folders.end());
    return true;
}

// Whether a name's full path comes before another's in byte order, both below the same tree, read
// a folder at a time rather than spelled out: the paths share the tree's, and the first folder in
// which they part decides, its two names as they run on into "/" or end.
bool pathBefore(const std::vector<const FileNode*>& aFolders, std::string_view aLeaf,
                const std::vector<const FileNode*>& bFolders, std::string_view bLeaf) {
    const auto component = [](const std::vector<const FileNode*>& folders, std::string_view leaf, std::size_t at) {
        return at < folders.size() ? std::string_view(folders[at]->name) : leaf;
    };
    for (std::size_t at = 0;; ++at) {
        if (at < aFolders.size() && at < bFolders.size() && aFolders[at] == bFolders[at]) continue;
        const std::string_view a = component(aFolders, aLeaf, at);
        const std::string_view b = component(bFolders, bLeaf, at);
        const bool aGoesOn = at < aFolders.size();
        const bool bGoesOn = at < bFolders.size();
        const std::size_t common = std::min(a.size(), b.size());
        const int order = a.substr(0, common).compare(b.substr(0, common));
        if (order != 0) return order < 0;
        // One name runs on where the other stops: the stopped one goes on with "/" or ends.
        const auto next = [](std::string_view name, std::size_t at, bool goesOn) -> int {
            if (at < name.size()) return static_cast<unsigned char>(name[at]);
            return goesOn ? '/' : -1;
        };
        const int aNext = next(a, common, aGoesOn);
        const int bNext = next(b, common, bGoesOn);
        if (aNext != bNext) return aNext < bNext;
        if (!aGoesOn || !bGoesOn) return false; // the same path
    }
}

// Moves the names `from` knows to `into`, in the folders that knew them and in its holder.
void joinNames(LinkedFile& into, LinkedFile& from, bool fromCounts) {
    const auto self = into.shared_from_this();
    for (const auto& name : from.names) {
        if (const auto folder = name.folder.lock()) {
            folder->forgetLinkedFile(from);
            folder->addLinkedFile(self);
        }
    }
    if (fromCounts) {
        // The counted name goes first.
        into.names.insert(into.names.begin(), from.names.begin(), from.names.end());
        into.holder = from.holder;
        if (const auto holder = from.holder.lock()) {
            holder->forgetLinkedFile(from);
            holder->addLinkedFile(self);
        }
    } else {
        into.names.insert(into.names.end(), from.names.begin(), from.names.end());
    }
    from.names.clear();
    from.holder = nullptr;
}

} // namespace

void LinkedFile::countAtFirstName(FileNode& tree) {
    std::erase_if(names, [](const Name& name) { return name.folder.expired(); });
    std::vector<const FileNode*> folders;
    std::vector<const FileNode*> firstFolders;
    bool first = false;
    std::size_t firstAt = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!foldersIn(tree, names[i], folders)) continue;
        if (!first || pathBefore(folders, names[i].name, firstFolders, names[firstAt].name)) {
            std::swap(folders, firstFolders);
            first = true;
            firstAt = i;
        }
    }
    if (!first) return; // every name left lies outside the tree
    const bool counted = !holder.expired();
    if (counted && firstAt == 0) return;
    if (counted) uncount(*this);
    std::rotate(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(firstAt),
                names.begin() + static_cast<std::ptrdiff_t>(firstAt) + 1);
    countAtFront(shared_from_this());
}

void LinkedFile::countEachAtFirstName(const std::vector<std::shared_ptr<LinkedFile>>& files, FileNode& tree) {
    // The files, their names and their folders lie all over memory, and each waits on the one
    // before it: asked for a few files ahead, a step at a time, they are at hand when needed.
    constexpr std::size_t fileAhead = 12, namesAhead = 8, foldersAhead = 4, parentsAhead = 2;
    const auto ahead = [&files](std::size_t at) -> const LinkedFile* {
        return at < files.size() ? files[at].get() : nullptr;
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (const auto* file = ahead(i + fileAhead)) __builtin_prefetch(file);
        if (const auto* file = ahead(i + namesAhead)) __builtin_prefetch(file->names.data());
        if (const auto* file = ahead(i + foldersAhead)) {
            __builtin_prefetch(file->holder.peek());
            for (const auto& name : file->names) __builtin_prefetch(name.folder.peek());
        }
        if (const auto* file = ahead(i + parentsAhead)) {
            for (const auto& name : file->names) {
                if (!name.folder.expired()) __builtin_prefetch(name.folder.peek()->parent.peek());
            }
        }
        files[i]->countAtFirstName(tree);
    }
}

std::vector<std::shared_ptr<LinkedFile>> LinkedFile::within(const FileNode& node) {
    std::vector<std::shared_ptr<LinkedFile>> files;
    const auto gather = [&files](const FileNode& holder) {
        for (auto& file : holder.linkedFiles()) {
            if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(std::move(file));
        }
    };
    gather(node);
    node.walkDescendants([&](const FileNode::Ptr& child, const FileNode&) {
        gather(*child);
        return FileNode::Visit::descend;
    });
    return files;
}

void LinkedFile::itemRemoved(const FileNode::Ptr& item) {
    const auto files = within(*item);
    if (files.empty()) return;

    const FileNode::Ptr top = item->root();
    const FileNode* itemFolder = item->parent.peek();
    const auto liesInItem = [&](const FileNode& folder, const std::string& name) {
        if (item->isContainer()) return &folder == item.get() || folder.isDescendant(*item);
        return &folder == itemFolder && name == item->name;
    };
    for (const auto& file : files) {
        const auto holder = file->holder.lock();
        const bool countedInItem = holder && (holder == item || holder->isDescendant(*item));
        // A name whose folder no longer exists in memory has left the tree with it.
        std::erase_if(file->names, [&](const Name& name) {
            const auto folder = name.folder.lock();
            return !folder || liesInItem(*folder, name.name);
        });
        if (!countedInItem) continue;
        file->holder = nullptr;
        file->countAtFirstName(*top);
    }
}

LinkedFile::Replacement::Replacement(FileNode& folder, FileNode& fresh)
    : folder_(folder), fresh_(fresh), left_(within(folder)), arriving_(within(fresh)) {
    for (const auto& file : left_) {
        const auto liesInside = [&](const FileNode& node) { return &node == &folder || node.isDescendant(folder); };
        const auto holder = file->holder.lock();
        if (holder && liesInside(*holder)) file->holder = nullptr;
        std::erase_if(file->names, [&](const Name& name) {
            const auto at = name.folder.lock();
            return !at || liesInside(*at);
        });
        folder.forgetLinkedFile(*file);
    }
}

void LinkedFile::Replacement::finish() {
    for (const auto& file : arriving_) {
        for (auto& name : file->names) {
            if (name.folder.peek() == &fresh_) name.folder = folder_.weak_from_this();
        }
        fresh_.forgetLinkedFile(*file);
        if (std::any_of(file->names.begin(), file->names.end(),
                        [&](const Name& name) { return name.folder.peek() == &folder_; })) {
            folder_.addLinkedFile(file);
        }
    }
    const FileNode::Ptr tree = folder_.root();
    for (const auto& file : arriving_) {
        const auto known = std::find_if(left_.begin(), left_.end(), [&](const auto& old) {
            return old->device == file->device && old->fileID == file->fileID;
        });
        if (known == left_.end()) continue;
        const auto& old = *known;
        const bool countedOutside = !old->holder.expired();
        // Counted at a name outside the folder: not a second time inside it.
        if (countedOutside) uncount(*file);
        joinNames(*old, *file, !countedOutside);
    }
    // Counted in the old contents or at a name that is no longer first: counted where a fresh
    // scan of the whole tree would count it.
    for (const auto& file : left_) file->countAtFirstName(*tree);
}

} // namespace zelvane
