// A regular file opened for reading its contents, guarded against what can change on disk
// after a scan: a symbolic link or a FIFO put in its place, or another file moved over it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zelvane {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What a look at a path (a link not followed) saw of the regular file there.
struct FileLook {
    FileIdentity identity;
    std::int64_t length = 0;
    timespec modified{};         // the content's last change
    timespec changed{};          // the last change of content or facts (st_ctim): a write that
                                 // keeps length and modification time still moves it
    std::int64_t allocated = 0;  // bytes of storage given to it (st_blocks * 512)
    std::int64_t links = 1;      // names the file has (st_nlink): its storage stays while one is left
};

class VerifiedFile {
public:
    // Looks at the path without following a link; only a regular file is opened.
    static std::optional<VerifiedFile> open(const std::string& path);
    // Opens the path only if it is still the regular file `seen` identifies (from an earlier
    // look), with no second look: one path lookup an open. Never blocks: a FIFO swapped in is
    // opened non-blocking and then refused.
    static std::optional<VerifiedFile> openMatching(const std::string& path, const FileIdentity& seen);

    // The regular file at `path` (a link is not followed); none for anything else.
    static std::optional<FileLook> lookAt(const std::string& path);

    // The same two by a name inside an open folder (`folder` is its descriptor; AT_FDCWD takes
    // `name` as a path of its own).
    static std::optional<VerifiedFile> openMatching(int folder, const char* name, const FileIdentity& seen);
    static std::optional<FileLook> lookAt(int folder, const char* name);

    VerifiedFile(VerifiedFile&& other) noexcept;
    VerifiedFile& operator=(VerifiedFile&& other) noexcept;
    VerifiedFile(const VerifiedFile&) = delete;
    VerifiedFile& operator=(const VerifiedFile&) = delete;
    ~VerifiedFile();

    int descriptor() const { return fd_; }
    const FileIdentity& identity() const { return identity_; }

    // The length the file had when it was opened (and checked), with no further call.
    std::int64_t openedLength() const { return opened_.length; }
    // What the file was when it was opened, before anything was read through this handle.
    const FileLook& opened() const { return opened_; }
    // Reads up to `count` bytes at `offset`, retrying short reads until `count` bytes, or at
    // least `enough` of them, are in; the bytes read, or none when a read fails.
    std::optional<std::size_t> readAt(std::int64_t offset, void* into, std::size_t count) const {
        return readAt(offset, into, count, count);
    }
    std::optional<std::size_t> readAt(std::int64_t offset, void* into, std::size_t count, std::size_t enough) const;
    // Reads on from where the last call to it ended (the start at first); 0 at the end.
    std::optional<std::size_t> readNext(void* into, std::size_t count);

private:
    VerifiedFile(int fd, const FileLook& opened) : fd_(fd), identity_(opened.identity), opened_(opened) {}
    int fd_ = -1;
    FileIdentity identity_;
    FileLook opened_;
    std::int64_t position_ = 0;
};

} // namespace zelvane
