/*
 * Answers a scanner's directory calls from a tree held in memory. Opening a folder gives a
 * numbered handle tied to its entry and path, read() replays the entry's children through that
 * handle, and close() forgets it. The lock covers the open handles, the handle counter and the
 * list of paths read; the tree is not changed after construction and is read without it.
 */
#include "Fixtures/FakeDirectoryReader.h"

#include <cerrno>

namespace zelvane::fixtures {

FakeEntry fakeFile(std::string name, std::int64_t size, std::int64_t modified) {
    FakeEntry entry;
    entry.name = std::move(name);
    entry.size = size;
    entry.modified = modified;
    return entry;
}

FakeEntry fakeFolder(std::string name, std::vector<FakeEntry> children) {
    FakeEntry entry;
    entry.name = std::move(name);
    entry.isDirectory = true;
    entry.children = std::move(children);
    return entry;
}

namespace {
void numberFiles(FakeEntry& entry, std::uint64_t& next) {
    // An ID set by the test is kept, so two entries given the same one can pose as hard links to
    // one file.
    if (entry.fileID == 0) entry.fileID = next++;
    for (auto& child : entry.children) numberFiles(child, next);
}
} // namespace

FakeDirectoryReader::FakeDirectoryReader(std::map<std::string, FakeEntry> mounted) : mounted_(std::move(mounted)) {
    std::uint64_t next = 1'000'000;
    // Numbering works on the stored tree, in path order and parents before children, so the IDs
    // are the same on every run.
    for (auto& [path, entry] : mounted_) numberFiles(entry, next);
}

std::vector<std::string> FakeDirectoryReader::listedPaths() const {
    std::lock_guard guard(lock_);
    return listed_;
}

int FakeDirectoryReader::openHandles() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(open_.size());
}

std::optional<std::uint64_t> FakeDirectoryReader::device(const std::string& path) {
    const auto hit = mounted_.find(path);
    // Only the exact paths given to the constructor are known here; a folder inside one of them
    // has no answer.
    if (hit == mounted_.end()) return std::nullopt;
    return hit->second.device;
}

DirectoryReader::Handle FakeDirectoryReader::remember(const FakeEntry* folder, std::string path) {
    std::lock_guard guard(lock_);
    const Handle handle = next_++;
    open_[handle] = {folder, std::move(path)};
    return handle;
}

DirectoryReader::Handle FakeDirectoryReader::open(const std::string& path) {
    const auto hit = mounted_.find(path);
    if (hit == mounted_.end() || !hit->second.isDirectory || !hit->second.opens) return invalid;
    return remember(&hit->second, path);
}

DirectoryReader::Handle FakeDirectoryReader::openChild(Handle parent, const std::string& name, int& error) {
    Open at;
    {
        std::lock_guard guard(lock_);
        // Copied out so the lock is free again before remember() takes it; the mutex is not
        // recursive. at() throws for a handle that is not open.
        at = open_.at(parent);
    }
    error = 0;
    for (const auto& child : at.folder->children) {
        if (child.name != name) continue;
        if (!child.isDirectory) error = ENOTDIR;
        else if (!child.opens) error = child.openError;
        if (error != 0) return invalid;
        // Under "/" the child "usr" becomes "/usr", not "//usr".
        return remember(&child, (at.path == "/" ? "" : at.path) + "/" + name);
    }
    error = ENOENT;
    return invalid;
}

void FakeDirectoryReader::close(Handle handle) {
    std::lock_guard guard(lock_);
    // Handle numbers are not reused, so a second close cannot hit another folder's handle by
    // accident.
    if (open_.erase(handle) == 0) throw std::logic_error("closed twice");
}

int FakeDirectoryReader::read(Handle handle, const std::function<void(const DirectoryEntry&)>& each) {
    Open at;
    {
        std::lock_guard guard(lock_);
        at = open_.at(handle);
        // Noted before anything can fail, so a listing that breaks off is in listedPaths() as
        // well.
        listed_.push_back(at.path);
    }
    // Called without the lock, so the callback may itself ask for listedPaths() or openHandles().
    if (onRead) onRead(at.path);
    int given = 0;
    for (const auto& child : at.folder->children) {
        if (at.folder->failsAfter >= 0 && given == at.folder->failsAfter) return EIO;
        DirectoryEntry entry;
        entry.name = child.name;
        entry.error = child.error;
        entry.device = child.device;
        entry.isDirectory = child.isDirectory;
        entry.flags = child.flags;
        entry.modified = child.modified;
        entry.fileID = child.fileID;
        entry.linkCount = child.linkCount;
        entry.allocatedSize = child.size;
        each(entry);
        ++given;
    }
    // Covers a break after the last entry, which the loop cannot see: with two children,
    // failsAfter 2 gives both and then EIO, while 3 gives both and succeeds.
    return at.folder->failsAfter >= 0 && given == at.folder->failsAfter ? EIO : 0;
}

} // namespace zelvane::fixtures
