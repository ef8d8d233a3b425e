// A made-up file system for the scanner: folders and files of any size, device, link count
// and age, with the failures a real disk has (entries that cannot be examined, folders that
// cannot be opened, listings that break off), without writing a byte.
#pragma once

#include "ZelvaneCore/Platform/DirectoryReader.h"

#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zelvane::fixtures {

struct FakeEntry {
    std::string name;
    bool isDirectory = false;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    std::uint64_t device = 1;
    std::uint64_t fileID = 0; // 0: a fresh one of its own
    std::uint64_t linkCount = 1;
    int error = 0;
    std::uint32_t flags = 0;
    bool opens = true;   // a folder that is listed but cannot be opened...
    int openError = EACCES; // ...for this reason (ENOENT: it vanished after the listing)
    int failsAfter = -1; // the listing breaks off with EIO after this many entries
    std::vector<FakeEntry> children;
};

FakeEntry fakeFile(std::string name, std::int64_t size, std::int64_t modified = 0);
FakeEntry fakeFolder(std::string name, std::vector<FakeEntry> children = {});

class FakeDirectoryReader final : public DirectoryReader {
public:
    // Folders reachable by path (the scanned roots, and any other mount point asked about).
    explicit FakeDirectoryReader(std::map<std::string, FakeEntry> mounted);

    // Called with a folder's path just before it is listed, on the scanning thread.
    std::function<void(const std::string& path)> onRead;

    std::vector<std::string> listedPaths() const;
    int openHandles() const;

    std::optional<std::uint64_t> device(const std::string& path) override;
    Handle open(const std::string& path) override;
    Handle openChild(Handle parent, const std::string& name, int& error) override;
    void close(Handle handle) override;
    int read(Handle handle, const std::function<void(const DirectoryEntry&)>& each) override;

private:
    struct Open {
        const FakeEntry* folder;
        std::string path;
    };
    Handle remember(const FakeEntry* folder, std::string path);

    std::map<std::string, FakeEntry> mounted_;
    mutable std::mutex lock_;
    std::map<Handle, Open> open_;
    Handle next_ = 3;
    std::vector<std::string> listed_;
};

} // namespace zelvane::fixtures
