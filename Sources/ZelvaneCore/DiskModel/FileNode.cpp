// Tree edits keep two invariants: a folder's size and file count are the sums over its
// children, and its children stay in descending order of size, at every level the edit reaches.
#include "ZelvaneCore/DiskModel/FileNode.h"

#include "ZelvaneCore/DiskModel/LinkedFile.h"
#include "ZelvaneCore/DiskModel/NodeMemory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <new>
#include <stdexcept>

namespace zelvane {

struct FileNode::Extras {
    std::optional<std::string> basePath;
    std::optional<Breakdown> breakdown;
};

// Few nodes have extras (a tree's root, the folded "smaller files", what has a part in a file
// of several names), so they are kept here rather than behind a pointer every node would
// carry. An entry's address stays put while others come and go. The files of several names
// lie in a table of their own, so the other extras cost no more for them.
struct ExtrasTable {
    using Linked = std::vector<std::shared_ptr<LinkedFile>>;
    std::mutex lock;
    std::unordered_map<const FileNode*, FileNode::Extras> entries;
    std::unordered_map<const FileNode*, Linked> linked;
};

namespace {

ExtrasTable& extrasTable() {
    // Never destroyed: nodes may still go while the program ends.
    static auto* table = new ExtrasTable;
    return *table;
}

// The name starts in the node's last bytes and runs on past its end.
constexpr std::size_t nameStart = sizeof(FileNode) - NodeName::inlineBytes;

std::size_t blockSize(std::size_t nameSize) {
    const std::size_t bytes = std::max(sizeof(FileNode), nameStart + nameSize + 1);
    return (bytes + alignof(FileNode) - 1) & ~(alignof(FileNode) - 1);
}
} // namespace

FileNode::Ptr FileNode::make(std::string_view name, Kind kind, std::int64_t size, std::int64_t fileCount) {
    if (name.size() > NodeName::longest) throw std::length_error("a name too long for a node");
    bool pooled = false;
    void* block = NodeMemory::take(blockSize(name.size()), pooled);
    auto* node = new (block) FileNode(name.size(), kind, size, fileCount);
    auto& text = const_cast<NodeName&>(node->name);
    text.pooled_ = pooled;
    char* bytes = static_cast<char*>(block) + nameStart;
    if (!name.empty()) std::memcpy(bytes, name.data(), name.size());
    bytes[name.size()] = '\0';
    return Ptr::adopting(node);
}

FileNode::FileNode(std::size_t nameSize, Kind kind, std::int64_t size, std::int64_t fileCount)
    : size(size), fileCount(fileCount), kind(kind) {
    const_cast<NodeName&>(name).size_ = static_cast<std::uint16_t>(nameSize);
}

FileNode::~FileNode() {
    if (!name.extras_) return;
    auto& table = extrasTable();
    ExtrasTable::Linked gone; // let go of outside the lock: it may hold the last of a linked file
    const std::lock_guard guard(table.lock);
    table.entries.erase(this);
    if (auto found = table.linked.find(this); found != table.linked.end()) {
        gone = std::move(found->second);
        table.linked.erase(found);
    }
}

// Releasing a tree one level per call would overflow the stack on a deep enough tree (an
// archive can describe any depth), so the subtrees only this node held are taken apart here,
// one node at a time.
void FileNode::dispose(const FileNode* node) noexcept {
    std::vector<FileNode*> pending{const_cast<FileNode*>(node)};
    while (!pending.empty()) {
        FileNode* current = pending.back();
        pending.pop_back();
        for (auto& child : current->children) {
            FileNode* held = child.release();
            if (held->owners_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending.push_back(held);
        }
        current->~FileNode();
        NodeCount::unwatch(current);
    }
}

void FileNode::freeBytes(const FileNode* node) noexcept {
    // The name's length and origin outlive the node that held them: only its bytes are left.
    const std::size_t bytes = blockSize(node->name.size());
    const bool pooled = node->name.pooled_;
    NodeMemory::give(const_cast<FileNode*>(node), bytes, pooled);
}

const FileNode::Extras* FileNode::extras() const {
    if (!name.extras_) return nullptr;
    auto& table = extrasTable();
    const std::lock_guard guard(table.lock);
    const auto found = table.entries.find(this);
    return found == table.entries.end() ? nullptr : &found->second;
}

FileNode::Extras& FileNode::ownExtras() {
    auto& table = extrasTable();
    const std::lock_guard guard(table.lock);
    const_cast<NodeName&>(name).extras_ = 1;
    return table.entries[this];
}

const std::string* FileNode::basePath() const {
    const Extras* found = extras();
    return found && found->basePath ? &*found->basePath : nullptr;
}

const FileNode::Breakdown* FileNode::breakdown() const {
    const Extras* found = extras();
    return found && found->breakdown ? &*found->breakdown : nullptr;
}

void FileNode::setBasePath(std::optional<std::string> path) {
    if (!path && !name.extras_) return;
    ownExtras().basePath = std::move(path);
}

void FileNode::setBreakdown(std::optional<Breakdown> cells) {
    if (!cells && !name.extras_) return;
    ownExtras().breakdown = cells;
}

std::vector<std::shared_ptr<LinkedFile>> FileNode::linkedFiles() const {
    if (!name.extras_) return {};
    auto& table = extrasTable();
    const std::lock_guard guard(table.lock);
    const auto found = table.linked.find(this);
    return found == table.linked.end() ? ExtrasTable::Linked{} : found->second;
}

void FileNode::addLinkedFile(std::shared_ptr<LinkedFile> file) {
    auto& table = extrasTable();
    const std::lock_guard guard(table.lock);
    const_cast<NodeName&>(name).extras_ = 1;
    auto& linked = table.linked[this];
    if (std::find(linked.begin(), linked.end(), file) == linked.end()) linked.push_back(std::move(file));
}

void FileNode::forgetLinkedFile(const LinkedFile& file) {
    if (!name.extras_) return;
    std::shared_ptr<LinkedFile> gone; // let go of outside the lock
    auto& table = extrasTable();
    const std::lock_guard guard(table.lock);
    const auto found = table.linked.find(this);
    if (found == table.linked.end()) return;
    auto& linked = found->second;
    const auto at = std::find_if(linked.begin(), linked.end(), [&](const auto& held) { return held.get() == &file; });
    if (at == linked.end()) return;
    gone = std::move(*at);
    linked.erase(at);
    if (linked.empty()) table.linked.erase(found);
}

void FileNode::takeLinkedNames(FileNode& from) {
    for (const auto& file : linkedFiles()) {
        // The file was counted among the contents replaced: it is counted by nothing known now.
        if (!file->names.empty() && file->names.front().folder.peek() == this) file->holder = nullptr;
        std::erase_if(file->names, [this](const LinkedFile::Name& held) { return held.folder.peek() == this; });
        forgetLinkedFile(*file);
    }
    for (const auto& file : from.linkedFiles()) {
        for (auto& held : file->names) {
            if (held.folder.peek() == &from) held.folder = weak_from_this();
        }
        from.forgetLinkedFile(*file);
        addLinkedFile(file);
    }
}

// Up to the nearest ancestor that knows its place on disk, then down again one name a level,
// without recursion: a tree may be as deep as the file system lets folders nest.
std::optional<std::string> FileNode::path() const {
    if (!isReal()) return std::nullopt;
    if (basePath()) return *basePath();
    std::vector<Ptr> ancestors; // nearest first; held so none goes away while the path is built
    const FileNode* current = this;
    do {
        auto up = current->parent.lock();
        if (!up || !up->isReal()) return std::nullopt;
        current = up.get();
        ancestors.push_back(std::move(up));
    } while (!current->basePath());

    std::string result = *current->basePath();
    // Names are read where they lie: no string is made for a component on the way.
    const auto append = [&result](std::string_view component) {
        if (result != "/") result.push_back('/');
        result.append(component);
    };
    for (auto below = std::next(ancestors.rbegin()); below != ancestors.rend(); ++below) append((*below)->name);
    append(name);
    return result;
}

FileNode::Ptr FileNode::root() {
    Ptr current = shared_from_this();
    while (auto up = current->parent.lock()) current = std::move(up);
    return current;
}

std::vector<FileNode::Ptr> FileNode::lineage() {
    std::vector<Ptr> chain;
    for (Ptr current = shared_from_this(); current; current = current->parent.lock()) chain.push_back(current);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

void FileNode::walk(const std::function<void(FileNode&)>& visit) {
    visit(*this);
    walkDescendants([&visit](const Ptr& child, const FileNode&) {
        visit(*child);
        return Visit::descend;
    });
}

bool FileNode::isDescendant(const FileNode& of) const {
    for (auto up = parent.lock(); up; up = up->parent.lock()) {
        if (up.get() == &of) return true;
    }
    return false;
}

bool FileNode::isAttached() const {
    const auto up = parent.lock();
    if (!up) return true;
    return std::any_of(up->children.begin(), up->children.end(),
                       [this](const Ptr& child) { return child.get() == this; });
}

bool FileNode::isInTree() const {
    const FileNode* current = this;
    Ptr keep;
    while (true) {
        if (!current->isAttached()) return false;
        keep = current->parent.lock();
        if (!keep) return true;
        current = keep.get();
    }
}

void FileNode::insertByOrder(const Ptr& child) {
    const auto smaller = std::find_if(children.begin(), children.end(),
                                      [&](const Ptr& sibling) { return sibling->size < child->size; });
    children.insert(smaller, child);
}

void FileNode::moveIntoPlace(ChildList::iterator at) {
    const std::int64_t grown = (*at)->size;
    // Up past every smaller sibling before it, or down past every sibling after it that is at
    // least as large: where taking it out and inserting it by order would put it, without the
    // two shifts of the whole tail.
    auto to = at;
    while (to != children.begin() && (*(to - 1))->size < grown) --to;
    if (to != at) {
        std::rotate(to, at, at + 1);
        return;
    }
    to = at + 1;
    while (to != children.end() && (*to)->size >= grown) ++to;
    if (to != at + 1) std::rotate(at, at + 1, to);
}

void FileNode::rollUp(std::int64_t sizeDelta, std::int64_t countDelta) {
    Ptr keep;
    for (FileNode* current = this; current;) {
        current->size += sizeDelta;
        current->fileCount += countDelta;
        keep = current->parent.lock();
        if (!keep) return;
        const auto self = std::find_if(keep->children.begin(), keep->children.end(),
                                       [current](const Ptr& child) { return child.get() == current; });
        if (self == keep->children.end()) return;
        // Every view walks a folder's children largest first and may stop at the first empty
        // one: an ancestor whose size changed takes its new place among its siblings.
        if (sizeDelta != 0) keep->moveIntoPlace(self);
        current = keep.get();
    }
}

namespace {
std::atomic<std::uint64_t> treeRevision{0};
void treeChanged() { treeRevision.fetch_add(1, std::memory_order_relaxed); }
} // namespace

std::uint64_t FileNode::revision() { return treeRevision.load(std::memory_order_relaxed); }

void FileNode::adopt(const Ptr& child) {
    treeChanged();
    child->parent = weak_from_this();
    insertByOrder(child);
    rollUp(child->size, child->fileCount);
}

void FileNode::adopt(std::span<const Ptr> arrivals) {
    if (arrivals.empty()) return;
    treeChanged();
    const Weak self = weak_from_this();
    std::int64_t sizeDelta = 0;
    std::int64_t countDelta = 0;
    for (const Ptr& child : arrivals) {
        child->parent = self;
        sizeDelta += child->size;
        countDelta += child->fileCount;
    }
    // One at a time, each arrival goes before the first smaller child, so among equal sizes the
    // children already there come first and the arrivals follow in list order: exactly what a
    // stable sort of the arrivals followed by a stable merge gives. A list that fell out of
    // order (a child grew in place) has no such shortcut, and takes them one by one.
    // The children's sizes are read once, in list order and ahead of use: a live root of
    // 200,000 children spread over memory costs a cache miss per child otherwise, and a merge
    // that compared through the pointers would pay them again.
    std::vector<std::int64_t> sizes(children.size());
    bool inOrder = true;
    constexpr std::size_t ahead = 16;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (i + ahead < children.size()) __builtin_prefetch(children[i + ahead].get());
        sizes[i] = children[i]->size;
        if (i > 0 && sizes[i - 1] < sizes[i]) inOrder = false;
    }
    if (!inOrder) {
        for (const Ptr& child : arrivals) insertByOrder(child);
        rollUp(sizeDelta, countDelta);
        return;
    }
    std::vector<const Ptr*> incoming;
    incoming.reserve(arrivals.size());
    for (const Ptr& child : arrivals) incoming.push_back(&child);
    std::stable_sort(incoming.begin(), incoming.end(), [](const Ptr* a, const Ptr* b) { return (*a)->size > (*b)->size; });
    std::vector<Ptr> merged;
    merged.reserve(children.size() + arrivals.size());
    std::size_t kept = 0;
    for (const Ptr* arrival : incoming) {
        const std::int64_t size = (*arrival)->size;
        while (kept < children.size() && sizes[kept] >= size) merged.push_back(std::move(children[kept++]));
        merged.push_back(*arrival);
    }
    while (kept < children.size()) merged.push_back(std::move(children[kept++]));
    children = std::move(merged);
    rollUp(sizeDelta, countDelta);
}

void FileNode::detach() {
    const auto up = parent.lock();
    if (!up) return;
    const auto self = std::find_if(up->children.begin(), up->children.end(),
                                   [this](const Ptr& child) { return child.get() == this; });
    if (self == up->children.end()) return;
    const Ptr keepAlive = *self; // the parent's reference may be the last one
    treeChanged();
    up->children.erase(self);
    up->rollUp(-size, -fileCount);
}

void FileNode::reattach() {
    const auto up = parent.lock();
    if (!up || isAttached()) return;
    treeChanged();
    up->insertByOrder(shared_from_this());
    up->rollUp(size, fileCount);
}

void FileNode::replaceContents(FileNode& fresh) {
    const std::int64_t sizeDelta = fresh.size - size;
    const std::int64_t countDelta = fresh.fileCount - fileCount;
    // Before the old contents go: the names of several-named files they held.
    LinkedFile::Replacement linked(*this, fresh);
    treeChanged();
    children = std::move(fresh.children);
    fresh.children.clear();
    for (const auto& child : children) child->parent = weak_from_this();
    restricted = fresh.restricted;

    rollUp(sizeDelta, countDelta);
    linked.finish();
}

FileNode::Ptr FileNode::descendant(std::span<const std::string> components) {
    Ptr current = shared_from_this();
    for (const auto& component : components) {
        Ptr next;
        for (const auto& child : current->children) {
            if (child->isReal() && child->name == component) {
                next = child;
                break;
            }
        }
        if (!next) return nullptr;
        current = std::move(next);
    }
    return current;
}

FileNode::Ptr FileNode::node(std::string_view atPath) {
    if (!basePath()) return nullptr;
    if (atPath == *basePath()) return shared_from_this();
    const std::string prefix = *basePath() == "/" ? std::string("/") : *basePath() + "/";
    if (!atPath.starts_with(prefix)) return nullptr;
    std::vector<std::string> components;
    std::string_view rest = atPath.substr(prefix.size());
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        if (!piece.empty()) components.emplace_back(piece);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return descendant(components);
}

} // namespace zelvane
static_assert(sizeof(zelvane::FileNode) == 56, "a node of a large tree stays small");
