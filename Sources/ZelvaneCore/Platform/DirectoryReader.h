// Reading one directory in bulk: every entry with the few facts the scanner needs. The real
// reader lists with getdents64 and examines each entry relative to the open directory; tests
// put a made-up file system in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelvane {

struct DirectoryEntry {
    std::string_view name;
    int error = 0; // the entry was listed but could not be examined
    std::uint64_t device = 0;
    bool isDirectory = false;
    bool isMountRoot = false; // where another file system, or a bind mount of this one, is mounted
    std::uint32_t flags = 0;
    std::int64_t modified = 0; // whole seconds since 1970
    std::uint64_t fileID = 0;
    std::uint64_t linkCount = 0;
    std::int64_t allocatedSize = 0;
};

class DirectoryReader {
public:
    using Handle = int;
    static constexpr Handle invalid = -1;

    virtual ~DirectoryReader() = default;

    // The device of `path`, following a symbolic link; none when it cannot be examined.
    virtual std::optional<std::uint64_t> device(const std::string& path) = 0;
    // `path` with every symbolic link resolved; none when it cannot be, or is not known.
    virtual std::optional<std::string> resolved(const std::string&) { return std::nullopt; }
    // Opens a folder given by path (a symbolic link is followed) or by name inside an open one
    // (a symbolic link is not); `invalid` when it cannot be opened, with the reason in `error`.
    virtual Handle open(const std::string& path) = 0;
    virtual Handle openChild(Handle parent, const std::string& name, int& error) = 0;
    virtual void close(Handle handle) = 0;
    // Calls `each` once per entry ("." and ".." left out); 0, or the error number of a
    // listing that failed part-way.
    virtual int read(Handle handle, const std::function<void(const DirectoryEntry&)>& each) = 0;

    // The file system itself.
    static std::shared_ptr<DirectoryReader> system();
};

} // namespace zelvane
