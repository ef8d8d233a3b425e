// Every step goes through a descriptor opened without following a link, so nothing renamed or
// swapped for a link after a check can redirect what is removed.
#include "ZelvaneCore/Platform/ItemRemoval.h"

#include "ZelvaneCore/Platform/Trash.h"
#include "ZelvaneCore/Platform/VolumeSource.h"
#include "ZelvaneCore/Text/PathText.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string_view>
#include <utility>

namespace zelvane::ItemRemoval {
namespace {

// A folder's contents are listed again once they are all gone, in case something appeared
// meanwhile; a folder that keeps filling up is given up on.
constexpr int listingsPerFolder = 8;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

struct Facts {
    bool isFolder = false;
    bool isMountRoot = false;
    Identity identity;
    std::optional<std::uint64_t> mount; // the mount's id, where the system tells it
};

std::optional<Facts> examine(int folder, const char* name, int& error) {
    struct statx info {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(folder, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &info) != 0) {
        error = errno;
        return std::nullopt;
    }
    Facts facts;
    facts.isFolder = S_ISDIR(info.stx_mode);
    facts.isMountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                        (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    facts.identity = {static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor)), info.stx_ino};
    if ((info.stx_mask & STATX_MNT_ID) != 0) facts.mount = info.stx_mnt_id;
    return facts;
}

Outcome failure(int error) { return {false, error == 0 ? EIO : error, {}}; }
Outcome held(std::string mountPoint) { return {false, EBUSY, std::move(mountPoint)}; }

// The components of an absolute path that names something below "/" plainly: no empty, "."
// or ".." component, so the walk goes exactly where the text says.
std::optional<std::vector<std::string>> components(const std::string& path) {
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') return std::nullopt;
    std::vector<std::string> parts;
    for (std::size_t at = 1; at <= path.size();) {
        const auto slash = path.find('/', at);
        const auto end = slash == std::string::npos ? path.size() : slash;
        std::string part = path.substr(at, end - at);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        parts.push_back(std::move(part));
        at = end + 1;
    }
    return parts;
}

// The folder holding the item, opened from "/" one component at a time, never through a link.
Descriptor openParent(const std::vector<std::string>& parts, int& error) {
    Descriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        error = errno;
        return folder;
    }
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        Descriptor next(::openat(folder.get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            error = errno == ELOOP ? ENOTDIR : errno;
            return Descriptor();
        }
        folder = std::move(next);
    }
    return folder;
}

// Opens a folder for listing and makes sure it is the one that was examined.
DIR* openFolder(int parent, const char* name, const Facts& expected, int& error) {
    Descriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        error = errno;
        return nullptr;
    }
    const auto opened = examine(folder.get(), "", error);
    if (!opened) return nullptr;
    if (opened->identity != expected.identity) {
        error = ESTALE;
        return nullptr;
    }
    DIR* listing = ::fdopendir(folder.get());
    if (!listing) {
        error = errno;
        return nullptr;
    }
    folder.release();
    return listing;
}

std::vector<std::string> names(DIR* folder, int& error) {
    std::vector<std::string> found;
    ::rewinddir(folder);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            error = errno;
            return found;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        found.emplace_back(name);
    }
}

// Empties and removes the folder `name` of `parent`. Everything in it must lie on the item's
// own device and mount; a folder that does not stops the removal before it is entered.
Outcome removeFolder(int parent, const std::string& name, const std::string& path, const Facts& item) {
    struct Frame {
        DIR* folder;
        std::string name;
        std::string path;
        std::vector<std::string> entries;
        std::size_t next = 0;
        int listings = 0;
    };
    std::vector<Frame> open;
    const auto closeAll = [&] {
        for (auto& frame : open) ::closedir(frame.folder);
        open.clear();
    };
    int error = 0;
    DIR* first = openFolder(parent, name.c_str(), item, error);
    if (!first) return failure(error);
    open.push_back({first, name, path, {}, 0, 0});

    while (!open.empty()) {
        Frame& frame = open.back();
        const int here = ::dirfd(frame.folder);
        if (frame.next == frame.entries.size()) {
            if (frame.listings < listingsPerFolder) {
                ++frame.listings;
                frame.entries = names(frame.folder, error);
                frame.next = 0;
                if (error != 0) {
                    closeAll();
                    return failure(error);
                }
                if (!frame.entries.empty()) continue;
            }
            const std::string gone = std::move(frame.name);
            ::closedir(frame.folder);
            open.pop_back();
            const int above = open.empty() ? parent : ::dirfd(open.back().folder);
            if (::unlinkat(above, gone.c_str(), AT_REMOVEDIR) != 0) {
                const int removeError = errno;
                closeAll();
                return failure(removeError);
            }
            continue;
        }
        const std::string entry = frame.entries[frame.next++];
        const std::string entryPath = frame.path + "/" + entry;
        const auto facts = examine(here, entry.c_str(), error);
        if (!facts) {
            if (error == ENOENT) continue; // gone already
            closeAll();
            return failure(error);
        }
        if (!facts->isFolder) {
            if (::unlinkat(here, entry.c_str(), 0) != 0 && errno != ENOENT) {
                const int unlinkError = errno;
                closeAll();
                return failure(unlinkError);
            }
            continue;
        }
        const bool sameMount = !item.mount || !facts->mount || *item.mount == *facts->mount;
        if (facts->isMountRoot || facts->identity.device != item.identity.device || !sameMount) {
            closeAll();
            return held(entryPath);
        }
        DIR* child = openFolder(here, entry.c_str(), *facts, error);
        if (!child) {
            closeAll();
            return failure(error);
        }
        open.push_back({child, entry, entryPath, {}, 0, 0});
    }
    return {true, 0, {}};
}

bool isAtOrBelow(std::string_view path, std::string_view folder) {
    if (folder == "/") return true;
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

} // namespace

std::string Outcome::reason() const {
    if (!heldMount.empty()) return "Holds another disk: " + heldMount;
    return std::strerror(error == 0 ? EIO : error);
}

std::vector<std::string> mountPoints() {
    const auto text = VolumeSource::system().mountInfo();
    std::vector<std::string> points;
    if (!text) return points;
    for (auto& mount : parseMountInfo(*text)) points.push_back(std::move(mount.mountPoint));
    return points;
}

std::optional<std::string> mountWithin(const std::string& path, const std::vector<std::string>& mountPoints) {
    std::string resolved = path;
    if (const auto folder = PathText::resolved(PathText::deletingLastPathComponent(path))) {
        const std::string_view name = PathText::lastPathComponent(path);
        resolved = *folder == "/" ? "/" + std::string(name) : *folder + "/" + std::string(name);
    }
    for (const auto& point : mountPoints) {
        if (point == "/") continue; // holds everything, and is never below an item
        if (isAtOrBelow(point, path) || isAtOrBelow(point, resolved)) return point;
    }
    return std::nullopt;
}

std::optional<Identity> identify(const std::string& path) {
    const auto parts = components(path);
    if (!parts) return std::nullopt;
    int error = 0;
    const Descriptor parent = openParent(*parts, error);
    if (parent.get() < 0) return std::nullopt;
    const auto facts = examine(parent.get(), parts->back().c_str(), error);
    if (!facts) return std::nullopt;
    return facts->identity;
}

Outcome toTrash(const std::string& path, const std::string& homeTrash, double now,
                const std::vector<std::string>& mountPoints) {
    if (auto point = mountWithin(path, mountPoints)) return held(std::move(*point));
    const auto moved = Trash::move(path, homeTrash, now);
    return {moved.ok, moved.error, {}};
}

Outcome permanently(const std::string& path, const std::vector<std::string>& mountPoints,
                    std::optional<Identity> expected) {
    const auto parts = components(path);
    if (!parts) return failure(EINVAL);
    int error = 0;
    const Descriptor parent = openParent(*parts, error);
    if (parent.get() < 0) return failure(error);
    const std::string& name = parts->back();
    const auto facts = examine(parent.get(), name.c_str(), error);
    if (!facts) return failure(error);
    if (expected && facts->identity != *expected) return failure(ESTALE);
    if (auto point = mountWithin(path, mountPoints)) return held(std::move(*point));
    if (!facts->isFolder) {
        if (::unlinkat(parent.get(), name.c_str(), 0) != 0) return failure(errno);
        return {true, 0, {}};
    }
    if (facts->isMountRoot) return held(path);
    return removeFolder(parent.get(), name, path, *facts);
}

} // namespace zelvane::ItemRemoval
