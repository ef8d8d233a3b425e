/*
 * Collects what scanning threads report and hands it to a watcher, with one mutex guarding both
 * the running snapshot and the list of delivered nodes. Scanning threads add to the counters,
 * append finished folders and deliver nodes; a watcher polls the snapshot by copy or by catching
 * up an earlier reading, and takes the nodes away. Cancelling sets a flag that can be read without
 * the mutex.
 */
#include "ZelvaneCore/DiskModel/ScanProgress.h"

#include <algorithm>

namespace zelvane {

ScanProgress::Snapshot ScanProgress::current() const {
    std::lock_guard guard(lock_);
    return snapshot_;
}

// Relies on the finished folders being append-only: the size of this list is the index of the
// first one it lacks. Holding 3 when `later` has 5, it appends entries 3 and 4.
void ScanProgress::Snapshot::catchUp(const Snapshot& later) {
    if (completed.size() > later.completed.size()) completed.clear();
    // Room for every folder the scan will finish, taken once: a list that doubled as it grew
    // would move all it holds into fresh memory each time, and that alone can hold up a window.
    const auto expected = std::size_t(std::max<std::int64_t>(later.topLevelFolders, 0));
    // `later` can already hold more folders than it announced, for instance before the total is
    // set, so the larger figure is reserved.
    if (completed.capacity() < expected) completed.reserve(std::max(expected, later.completed.size()));
    completed.insert(completed.end(), later.completed.begin() + std::ptrdiff_t(completed.size()), later.completed.end());
    topLevelFolders = later.topLevelFolders;
    looseBytes = later.looseBytes;
    files = later.files;
    folders = later.folders;
    bytes = later.bytes;
    restricted = later.restricted;
    currentPath = later.currentPath;
}

void ScanProgress::update(Snapshot& into) const {
    std::lock_guard guard(lock_);
    into.catchUp(snapshot_);
}

bool ScanProgress::isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

void ScanProgress::cancel() {
    std::lock_guard guard(lock_);
    cancelled_.store(true, std::memory_order_release);
}

std::vector<FileNode::Ptr> ScanProgress::takeNodes() {
    std::lock_guard guard(lock_);
    // Leaves an empty list behind, so each delivered node is taken once.
    return std::exchange(delivered_, {});
}

void ScanProgress::takeNodes(std::vector<FileNode::Ptr>& into) {
    // Emptied before locking, so nodes released here do not keep scanning threads waiting.
    into.clear();
    std::lock_guard guard(lock_);
    std::swap(into, delivered_);
}

void ScanProgress::complete(std::string name, std::int64_t bytes) {
    std::lock_guard guard(lock_);
    snapshot_.completed.push_back({std::move(name), bytes});
}

void ScanProgress::completeUnlessCancelled(std::string name, std::int64_t bytes) {
    std::lock_guard guard(lock_);
    // Check and append share one hold of the lock, so cancel() cannot fall between them.
    // isCancelled() takes no lock itself, which matters because the mutex is not recursive.
    if (!isCancelled()) snapshot_.completed.push_back({std::move(name), bytes});
}

void ScanProgress::setTopLevel(std::int64_t topLevelFolders, std::int64_t looseBytes) {
    std::lock_guard guard(lock_);
    // A negative count cast to size_t would become enormous and make reserve throw.
    if (topLevelFolders > 0) snapshot_.completed.reserve(std::size_t(topLevelFolders));
    snapshot_.topLevelFolders = topLevelFolders;
    snapshot_.looseBytes = looseBytes;
}

void ScanProgress::addFolder(std::int64_t files, std::int64_t bytes, std::int64_t restricted,
                             const std::string& path) {
    std::lock_guard guard(lock_);
    snapshot_.files += files;
    snapshot_.folders += 1;
    snapshot_.bytes += bytes;
    snapshot_.restricted += restricted;
    snapshot_.currentPath = path;
}

void ScanProgress::addUnopenable(const std::string& parentPath) {
    std::lock_guard guard(lock_);
    // The folder counts as both visited and restricted; files and bytes stay as they were, since
    // nothing in it was read.
    snapshot_.folders += 1;
    snapshot_.restricted += 1;
    snapshot_.currentPath = parentPath;
}

void ScanProgress::deliver(std::vector<FileNode::Ptr> nodes) {
    std::lock_guard guard(lock_);
    delivered_.insert(delivered_.end(), std::make_move_iterator(nodes.begin()),
                      std::make_move_iterator(nodes.end()));
}

void ScanProgress::deliverUnlessCancelled(FileNode::Ptr node) {
    std::lock_guard guard(lock_);
    if (!isCancelled()) delivered_.push_back(std::move(node));
}

} // namespace zelvane
