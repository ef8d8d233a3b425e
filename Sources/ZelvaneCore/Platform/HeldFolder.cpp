// O_PATH descriptors: they anchor lookups and renames and cost no right to read the folders on
// the way.
#include "ZelvaneCore/Platform/HeldFolder.h"

#include "ZelvaneCore/Platform/FolderListing.h"
#include "ZelvaneCore/Text/PathText.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvane {

namespace {

bool isOneComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + '/' + name;
}

HeldFolder::Refusal failed(std::string path, int error) {
    return {HeldFolder::Refusal::Kind::failed, std::move(path), error != 0 ? error : EIO};
}

// A name for the new file that no reader lists (a dot first) and no other writer picks.
std::string temporaryName(const std::string& name) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string made = "." + name + ".";
    for (int i = 0; i < 8; ++i) made += letters[random() % (sizeof letters - 1)];
    return made;
}

} // namespace

std::string HeldFolder::Refusal::reason() const {
    switch (kind) {
    case Kind::link: return PathText::printable(path) + " is a symbolic link";
    case Kind::notFolder: return PathText::printable(path) + " is not a folder";
    case Kind::failed: break;
    }
    return std::strerror(error);
}

HeldFolder::Reached HeldFolder::reach(const std::string& base, const std::vector<std::string>& below, bool make) {
    int fd = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && make) {
        std::error_code made;
        std::filesystem::create_directories(base, made);
        if (made) return {std::nullopt, failed(base, made.value())};
        fd = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return {std::nullopt, failed(base, errno)};

    std::string path = base;
    for (const std::string& name : below) {
        path = joined(path, name);
        if (!isOneComponent(name)) {
            ::close(fd);
            return {std::nullopt, failed(path, EINVAL)};
        }
        int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && make) {
            // Made by someone else meanwhile is as good; whatever is there is opened as below.
            if (::mkdirat(fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
                const int error = errno;
                ::close(fd);
                return {std::nullopt, failed(path, error)};
            }
            next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            const int error = errno;
            // Only to word the refusal: the open above has already refused to follow anything.
            struct stat status {};
            Refusal refusal = failed(path, error);
            if ((error == ENOTDIR || error == ELOOP) && ::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
                refusal.kind = S_ISLNK(status.st_mode) ? Refusal::Kind::link : Refusal::Kind::notFolder;
            }
            ::close(fd);
            return {std::nullopt, refusal};
        }
        ::close(fd);
        fd = next;
    }
    return {HeldFolder(fd, path), {}};
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

HeldFolder::~HeldFolder() {
    if (fd_ >= 0) ::close(fd_);
}

int HeldFolder::replace(const std::string& name, std::string_view bytes, mode_t mode) const {
    if (!isOneComponent(name)) return EINVAL;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = temporaryName(name);
        fd = ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    int error = 0;
    for (std::size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count > 0) done += static_cast<std::size_t>(count);
        else if (count < 0 && errno == EINTR) continue;
        else error = count < 0 ? errno : EIO;
    }
    if (::fsync(fd) != 0 && error == 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::renameat(fd_, temporary.c_str(), fd_, name.c_str()) == 0) return 0;
    if (error == 0) error = errno;
    ::unlinkat(fd_, temporary.c_str(), 0);
    return error;
}

int HeldFolder::remove(const std::string& name) const {
    if (!isOneComponent(name)) return EINVAL;
    return ::unlinkat(fd_, name.c_str(), 0) == 0 ? 0 : errno;
}

int HeldFolder::eachName(const std::function<void(const char* name, unsigned char listedType)>& each) const {
    const int listing = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return errno;
    alignas(8) std::array<std::byte, 32 * 1024> buffer{};
    const int error = FolderListing::eachName(listing, buffer, each);
    ::close(listing);
    return error;
}

} // namespace zelvane
