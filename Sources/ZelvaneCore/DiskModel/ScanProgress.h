// The meeting point between a running scan and whoever watches it: live counters to poll,
// the cancellation flag, the finished top-level folders, and (for a live view of the tree)
// finished top-level nodes waiting to be taken. Every operation is safe from any thread.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

namespace zelvane {

class ScanProgress {
public:
    struct Completed {
        std::string name;
        std::int64_t bytes = 0;
        bool operator==(const Completed&) const = default;
    };

    struct Snapshot {
        std::vector<Completed> completed; // top-level folders in the order they finished
        std::int64_t topLevelFolders = 0; // subfolders of the scanned folder that will be scanned
        std::int64_t looseBytes = 0;      // files directly inside the scanned folder
        std::int64_t files = 0;
        std::int64_t folders = 0;
        std::int64_t bytes = 0;
        std::int64_t restricted = 0;
        std::string currentPath;

        // Brings this reading up to date with `later`, a later reading of the same scan: the
        // counters anew, and of the finished folders, which only grow, just those finished
        // since. A reading that holds more of them than `later` starts again from nothing.
        void catchUp(const Snapshot& later);
    };

    ScanProgress() = default;
    ScanProgress(const ScanProgress&) = delete;
    ScanProgress& operator=(const ScanProgress&) = delete;

    Snapshot current() const;
    // Brings `into`, an earlier reading of this scan, up to date (Snapshot::catchUp), so a
    // watcher polling a scan of many folders copies only what changed since it last looked.
    void update(Snapshot& into) const;
    bool isCancelled() const;
    void cancel();
    std::vector<FileNode::Ptr> takeNodes();
    // The same into `into`, whose emptied room the scanner fills next: a watcher that keeps one
    // list never frees a list a scanning thread grew, which would wait for that thread's allocator.
    void takeNodes(std::vector<FileNode::Ptr>& into);

    // The scanner's side.
    void complete(std::string name, std::int64_t bytes);
    // A top-level folder that finished reports once, unless the scan was cancelled first.
    void completeUnlessCancelled(std::string name, std::int64_t bytes);
    void setTopLevel(std::int64_t topLevelFolders, std::int64_t looseBytes);
    // One finished folder: its own files and bytes, and its restricted folders: the unreadable
    // subfolders its listing named, and itself when it was read only in part.
    void addFolder(std::int64_t files, std::int64_t bytes, std::int64_t restricted, const std::string& path);
    // A subfolder of `parentPath` that could not be opened.
    void addUnopenable(const std::string& parentPath);
    void deliver(std::vector<FileNode::Ptr> nodes);
    // Hands one finished top-level folder over unless the scan was cancelled first.
    void deliverUnlessCancelled(FileNode::Ptr node);

private:
    mutable std::mutex lock_;
    Snapshot snapshot_;
    // Read once per folder by every scanning thread; an atomic keeps that off the lock. It is
    // set under the lock too, so nothing is completed or delivered once cancel() has returned.
    std::atomic<bool> cancelled_{false};
    std::vector<FileNode::Ptr> delivered_;
};

} // namespace zelvane
