// Opening is two steps, a look (lstat) then open, with the second checked against the first:
// the tree keeps no device or inode, so "the same file" means the same one a look saw. The
// look may be an earlier one, so a file met again later costs one path lookup, not two.
#include "ZelvaneCore/Platform/VerifiedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zelvane {
namespace {

FileLook lookOf(const struct stat& info) {
    return FileLook{FileIdentity{info.st_dev, info.st_ino}, static_cast<std::int64_t>(info.st_size), info.st_mtim,
                    info.st_ctim, static_cast<std::int64_t>(info.st_blocks) * 512,
                    static_cast<std::int64_t>(info.st_nlink)};
}

} // namespace

std::optional<VerifiedFile> VerifiedFile::open(const std::string& path) {
    const auto seen = lookAt(path);
    if (!seen) return std::nullopt;
    return openMatching(path, seen->identity);
}

std::optional<VerifiedFile> VerifiedFile::openMatching(const std::string& path, const FileIdentity& seen) {
    return openMatching(AT_FDCWD, path.c_str(), seen);
}

std::optional<FileLook> VerifiedFile::lookAt(const std::string& path) { return lookAt(AT_FDCWD, path.c_str()); }

std::optional<VerifiedFile> VerifiedFile::openMatching(int folder, const char* name, const FileIdentity& seen) {
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat now {};
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != seen.device || now.st_ino != seen.inode) {
        ::close(fd);
        return std::nullopt;
    }
    return VerifiedFile(fd, lookOf(now));
}

std::optional<FileLook> VerifiedFile::lookAt(int folder, const char* name) {
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return lookOf(info);
}

VerifiedFile::VerifiedFile(VerifiedFile&& other) noexcept
    : fd_(other.fd_), identity_(other.identity_), opened_(other.opened_), position_(other.position_) {
    other.fd_ = -1;
}

VerifiedFile& VerifiedFile::operator=(VerifiedFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        identity_ = other.identity_;
        opened_ = other.opened_;
        position_ = other.position_;
        other.fd_ = -1;
    }
    return *this;
}

VerifiedFile::~VerifiedFile() {
    if (fd_ >= 0) ::close(fd_); // an error on closing a file only read changes nothing
}

std::optional<std::size_t> VerifiedFile::readAt(std::int64_t offset, void* into, std::size_t count,
                                                std::size_t enough) const {
    auto* bytes = static_cast<char*>(into);
    std::size_t got = 0;
    while (got < count && (got == 0 || got < enough)) {
        const ssize_t n = ::pread(fd_, bytes + got, count - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::optional<std::size_t> VerifiedFile::readNext(void* into, std::size_t count) {
    const auto got = readAt(position_, into, count);
    if (got) position_ += static_cast<std::int64_t>(*got);
    return got;
}

} // namespace zelvane
