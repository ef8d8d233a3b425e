// Turns one folder into a tree of allocated sizes: the largest files of each folder kept as
// nodes and the rest folded into "smaller files", unreadable folders marked restricted, a
// multiply linked file counted once, other devices never entered. Runs on the caller's
// thread and spreads the folders over a small pool of workers, or walks alone where many
// small scans run side by side.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/Platform/DirectoryReader.h"
#include "ZelvaneCore/DiskModel/ScanProgress.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

struct DiskScannerSettings {
    std::int64_t filesKeptPerFolder = 100;        // files of a folder kept as nodes, largest first
    std::int64_t alwaysKeepFileSize = 1'000'000;  // beyond those, every file at least this large
    // Hand the scanned folder's own contents to the progress instead of the root.
    bool deliversTopLevel = false;
    // Threads started to share the walk besides the caller's; by default one fewer than the
    // cores. 0 walks on the calling thread alone: a caller that sizes many small folders at
    // once spreads them over threads of its own instead of starting a pool for each.
    std::optional<unsigned> helpers;
    // The nodes come from memory of their own (NodeMemory), right for a tree that replaces
    // another; a scan whose tree is thrown away at once, to learn a folder's size, takes them
    // from the heap and so maps and unmaps nothing.
    bool nodesOfTheirOwn = true;
    // A folder scanned to take the place of its contents in a larger tree keeps its record of
    // each file it met under one name of several, so the tree can tell which it already counts
    // at a name outside the folder.
    bool keepsLinksMetOnce = false;
};

struct LinkedFile;

class DiskScanner {
public:
    using Settings = DiskScannerSettings;

    struct HardLinkKey {
        std::uint64_t device = 0;
        std::uint64_t fileID = 0;
        bool operator==(const HardLinkKey&) const = default;
    };

    // `reader` defaults to the real file system; `now` (seconds since 1970) fixes the clock
    // that judges file ages, by default the moment the scanner is made.
    DiskScanner(std::string rootPath, std::shared_ptr<ScanProgress> progress, Settings settings = {},
                std::shared_ptr<DirectoryReader> reader = nullptr, std::optional<double> now = std::nullopt);
    ~DiskScanner();
    DiskScanner(const DiskScanner&) = delete;
    DiskScanner& operator=(const DiskScanner&) = delete;

    const std::string& rootPath() const { return rootPath_; }
    const Settings& settings() const { return settings_; }
    ScanProgress& progress() { return *progress_; }

    // The root of the scanned tree, or null when the root cannot be examined or opened, or
    // when the scan was cancelled. One scanner serves one scan.
    FileNode::Ptr scan();

    // With `deliversTopLevel`, the walk leaves each file met under several names counted at the
    // name it met first, in nodes that are the caller's by then: once the caller holds the whole
    // tree, it counts each at its first name in byte order (LinkedFile::countAtFirstName).
    std::vector<std::shared_ptr<LinkedFile>> takeLinkedToSettle() { return std::move(linkedToSettle_); }

private:
    struct Walk;
    friend struct Walk;

    std::string rootPath_;
    std::shared_ptr<ScanProgress> progress_;
    Settings settings_;
    std::shared_ptr<DirectoryReader> reader_;
    FileClassifier::Clock clock_;
    std::vector<std::shared_ptr<LinkedFile>> linkedToSettle_;
};

} // namespace zelvane
