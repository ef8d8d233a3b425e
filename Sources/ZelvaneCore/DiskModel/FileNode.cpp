// Tree edits keep two invariants: a folder's size and file count are the sums over its
// children, and its children stay in descending order of size.
#include "ZelvaneCore/DiskModel/FileNode.h"

#include "ZelvaneCore/DiskModel/NodeMemory.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace zelvane {

FileNode::Ptr FileNode::make(std::string name, Kind kind, std::int64_t size, std::int64_t fileCount) {
    if (NodeMemory::inScope()) {
        return std::allocate_shared<FileNode>(NodeMemory::Allocator<FileNode>(), std::move(name), kind, size, fileCount);
    }
    return std::make_shared<FileNode>(std::move(name), kind, size, fileCount);
}

FileNode::FileNode(std::string name, Kind kind, std::int64_t size, std::int64_t fileCount)
    : name(std::move(name)), kind(kind), size(size), fileCount(fileCount) {}

// Releasing a tree one level per call would overflow the stack on a deep enough tree (an
// archive can describe any depth), so the subtrees only this node holds are taken apart here.
FileNode::~FileNode() {
    if (children.empty()) return;
    std::vector<Ptr> pending = std::move(children);
    while (!pending.empty()) {
        Ptr node = std::move(pending.back());
        pending.pop_back();
        if (node && node.use_count() == 1) {
            for (auto& child : node->children) pending.push_back(std::move(child));
            node->children.clear();
        }
    }
}

void FileNode::setBasePath(std::optional<std::string> path) {
    basePath_ = path ? std::make_unique<std::string>(std::move(*path)) : nullptr;
}

void FileNode::setBreakdown(std::optional<Breakdown> cells) {
    breakdown_ = cells ? std::make_unique<Breakdown>(*cells) : nullptr;
}

// Up to the nearest ancestor that knows its place on disk, then down again one name a level,
// without recursion: a tree may be as deep as the file system lets folders nest.
std::optional<std::string> FileNode::path() const {
    if (!isReal()) return std::nullopt;
    if (basePath_) return *basePath_;
    std::vector<Ptr> ancestors; // nearest first; held so none goes away while the path is built
    const FileNode* current = this;
    do {
        auto up = current->parent.lock();
        if (!up || !up->isReal()) return std::nullopt;
        current = up.get();
        ancestors.push_back(std::move(up));
    } while (!current->basePath_);

    std::string result = *current->basePath_;
    const auto append = [&result](const std::string& component) {
        if (result == "/") {
            result = "/" + component;
            return;
        }
        result.push_back('/');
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
    std::shared_ptr<FileNode> keep;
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

void FileNode::rollUp(std::int64_t sizeDelta, std::int64_t countDelta, bool resortAncestors) {
    std::shared_ptr<FileNode> keep;
    for (FileNode* current = this; current;) {
        current->size += sizeDelta;
        current->fileCount += countDelta;
        if (!current->isAttached()) return;
        keep = current->parent.lock();
        if (keep && resortAncestors) {
            std::stable_sort(keep->children.begin(), keep->children.end(),
                             [](const Ptr& a, const Ptr& b) { return a->size > b->size; });
        }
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
    const std::weak_ptr<FileNode> self = weak_from_this();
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
    treeChanged();
    children = std::move(fresh.children);
    fresh.children.clear();
    for (const auto& child : children) child->parent = weak_from_this();
    restricted = fresh.restricted;

    rollUp(sizeDelta, countDelta, true);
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
    if (!basePath_) return nullptr;
    if (atPath == *basePath_) return shared_from_this();
    const std::string prefix = *basePath_ == "/" ? std::string("/") : *basePath_ + "/";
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
