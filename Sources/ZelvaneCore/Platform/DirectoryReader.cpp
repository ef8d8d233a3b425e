// The real reader: getdents64 into one 32 KiB buffer per thread (some thousand names a call,
// and each name then costs a statx of its own), then statx of each name relative to the open
// directory, so no path is ever built for a file. The buffer is mapped apart from the heap, so it
// leaves nothing resident in the thread's allocation arena when the thread ends.
#include "ZelvaneCore/Platform/DirectoryReader.h"

#include "ZelvaneCore/Platform/FolderListing.h"
#include "ZelvaneCore/Platform/MappedMemory.h"

#include "ZelvaneCore/Text/PathText.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zelvane {

namespace {

constexpr std::size_t bufferSize = 32 * 1024;
constexpr unsigned char typeDirectory = 4; // DT_DIR

struct ListingBuffer {
    std::byte* bytes = static_cast<std::byte*>(MappedMemory::map(bufferSize));
    ~ListingBuffer() { MappedMemory::unmap(bytes, bufferSize); }
};

class SystemDirectoryReader final : public DirectoryReader {
public:
    std::optional<std::uint64_t> device(const std::string& path) override {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(info.st_dev);
    }

    std::optional<std::string> resolved(const std::string& path) override { return PathText::resolved(path); }

    Handle open(const std::string& path) override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return fd < 0 ? invalid : fd;
    }

    Handle openChild(Handle parent, const std::string& name, int& error) override {
        int fd;
        do {
            fd = ::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        error = fd < 0 ? errno : 0;
        return fd < 0 ? invalid : fd;
    }

    void close(Handle handle) override {
        if (handle >= 0) ::close(handle);
    }

    int read(Handle handle, const std::function<void(const DirectoryEntry&)>& each) override {
        // One buffer per thread: the scanner lists folders one after another on each worker.
        thread_local ListingBuffer buffer;
        return FolderListing::eachName(handle, std::span(buffer.bytes, bufferSize),
                                       [&](const char* name, unsigned char listedType) {
                                           each(examine(handle, name, listedType));
                                       });
    }

private:
    static DirectoryEntry examine(Handle directory, const char* name, unsigned char listedType) {
        DirectoryEntry entry;
        entry.name = name;
        struct statx info {};
        constexpr unsigned mask = STATX_TYPE | STATX_NLINK | STATX_INO | STATX_MTIME | STATX_BLOCKS;
        if (::statx(directory, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, mask,
                    &info) != 0) {
            entry.error = errno != 0 ? errno : EIO;
            // Whether it was a folder is all the listing still tells of an entry that vanished
            // or cannot be examined.
            entry.isDirectory = listedType == typeDirectory;
            return entry;
        }
        entry.device = static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor));
        entry.isDirectory = S_ISDIR(info.stx_mode);
        entry.isMountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                            (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        entry.modified = info.stx_mtime.tv_sec;
        entry.fileID = info.stx_ino;
        entry.linkCount = info.stx_nlink;
        entry.allocatedSize = static_cast<std::int64_t>(info.stx_blocks) * 512;
        return entry;
    }
};

} // namespace

std::shared_ptr<DirectoryReader> DirectoryReader::system() {
    static const auto reader = std::make_shared<SystemDirectoryReader>();
    return reader;
}

} // namespace zelvane
