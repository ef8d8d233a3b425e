// Finds sets of files with identical contents below one folder of a scanned tree, narrowing
// in three stages: equal lengths, a quick fingerprint of length, head and tail, then the whole
// content. Reads files only to hash them; never changes the tree and never deletes anything.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/Platform/VerifiedFile.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

class DuplicateFinder {
public:
    using Date = std::chrono::system_clock::time_point;

    struct Group {
        std::int64_t size = 0;             // the first file's size in the tree (allocated bytes)
        std::vector<FileNode::Ptr> files;  // two or more, in ascending order of path
        // Each file as the search read it: its device and inode, length, modification and change
        // time. A file that shows other figures later is no longer the content the search compared.
        std::vector<FileLook> read;
        std::vector<Date> modified; // each file's modification time, as read
        // Each file's device and allocated bytes, also from that first look: what a copy's
        // removal frees needs no further look where the device's file system shares no storage.
        std::vector<dev_t> device;
        std::vector<std::int64_t> allocated;
        std::vector<std::string> paths; // each file's path, as the search made it
        // Each file's number of names (hard links). A set holds one name of a file, so a file
        // with more is kept by names outside the set: removing the copy frees nothing.
        std::vector<std::int64_t> links;
    };

    using Progress = std::function<void(double)>;
    using ModifiedDate = std::function<std::optional<Date>(const FileNode&)>;

    explicit DuplicateFinder(std::int64_t minimumSize);
    DuplicateFinder(const DuplicateFinder&) = delete;
    DuplicateFinder& operator=(const DuplicateFinder&) = delete;

    const std::int64_t minimumSize;

    // Any thread, any time; a finder serves one search and is never un-cancelled.
    void cancel();
    bool isCancelled() const;

    // Runs on the caller's thread and hashes on a pool of workers. `progress` gets values in
    // 0...1 from the workers (not necessarily in order) and, at the end, from the caller.
    // A cancelled search returns no groups.
    std::vector<Group> find(FileNode& in, const Progress& progress);

    // Every file below `in` (and `in` itself) that takes part, in pre-order.
    static std::vector<FileNode::Ptr> candidates(FileNode& in, std::int64_t minimumSize);
    static bool isEligible(const FileNode& node);

    // The bytes of a file not shared with a clone; none where the file system cannot tell.
    static std::optional<std::int64_t> privateSize(const std::string& atPath);

    // Index of the copy to keep: no copy-like name, no scratch folder, then the oldest, then
    // the shallowest path, then the first path. 0 for no files.
    static std::size_t suggestedKeep(std::span<const FileNode::Ptr> files, const ModifiedDate& modified);
    // The same with each file's path given (`paths[i]` is `files[i]`'s), as a search's sets have them.
    static std::size_t suggestedKeep(std::span<const FileNode::Ptr> files, std::span<const std::string> paths,
                                     const ModifiedDate& modified);
    static int penalty(const FileNode& file);
    static bool hasCopyName(std::string_view fileName);

private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
};

} // namespace zelvane
