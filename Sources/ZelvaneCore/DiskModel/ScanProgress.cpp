#include "ZelvaneCore/DiskModel/ScanProgress.h"

namespace zelvane {

ScanProgress::Snapshot ScanProgress::current() const {
    std::lock_guard guard(lock_);
    return snapshot_;
}

bool ScanProgress::isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

void ScanProgress::cancel() {
    std::lock_guard guard(lock_);
    cancelled_.store(true, std::memory_order_release);
}

std::vector<FileNode::Ptr> ScanProgress::takeNodes() {
    std::lock_guard guard(lock_);
    return std::exchange(delivered_, {});
}

void ScanProgress::complete(std::string name, std::int64_t bytes) {
    std::lock_guard guard(lock_);
    snapshot_.completed.push_back({std::move(name), bytes});
}

void ScanProgress::completeUnlessCancelled(std::string name, std::int64_t bytes) {
    std::lock_guard guard(lock_);
    if (!isCancelled()) snapshot_.completed.push_back({std::move(name), bytes});
}

void ScanProgress::setTopLevel(std::int64_t topLevelFolders, std::int64_t looseBytes) {
    std::lock_guard guard(lock_);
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
