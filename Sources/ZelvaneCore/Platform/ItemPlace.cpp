/*
 * Turns an absolute path into an open descriptor on the item's folder plus a record of the item
 * itself. The text is split and vetted first, so a malformed path fails before anything is opened.
 * The walk then goes down from "/" holding one folder at a time, noting each folder's device, and
 * looks at the last name without opening it. Those devices afterwards tell where the item's volume
 * begins. The resulting object owns the descriptor, and moving it hands that ownership on.
 */
#include "ZelvaneCore/Platform/ItemPlace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <utility>

namespace zelvane {

std::optional<std::vector<std::string>> ItemPlace::components(const std::string& path) {
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') return std::nullopt;
    // A NUL would end the name where the system reads it: the walk would reach another item.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    std::vector<std::string> parts;
    // For "/a/bc" the first pass takes "a" and sets `at` to 3; the second finds no slash, takes
    // "bc" up to 5 and sets `at` to 6, past the size, which ends the loop.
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

std::optional<ItemPlace::Facts> ItemPlace::examine(int folder, const char* name, int& error) {
    struct statx info {};
    // An empty name needs AT_EMPTY_PATH for statx to describe the descriptor itself; without it
    // the call fails with ENOENT.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    const unsigned int wanted =
        STATX_TYPE | STATX_INO | STATX_MNT_ID | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_NLINK | STATX_BLOCKS;
    if (::statx(folder, name, flags, wanted, &info) != 0) {
        error = errno;
        return std::nullopt;
    }
    Facts facts;
    facts.isFolder = S_ISDIR(info.stx_mode);
    // The attribute bit means something only where the mask reports it as supported, so false can
    // also mean that the system cannot tell.
    facts.isMountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                        (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    facts.identity = {static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor)), info.stx_ino};
    if ((info.stx_mask & STATX_MNT_ID) != 0) facts.mount = info.stx_mnt_id;
    facts.content = {static_cast<std::int64_t>(info.stx_size), info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec,
                     info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec};
    facts.links = info.stx_nlink;
    // statx counts blocks in units of 512 bytes whatever the filesystem's own block size: 8 blocks
    // are 4096 bytes.
    facts.allocated = static_cast<std::int64_t>(info.stx_blocks) * 512;
    return facts;
}

std::optional<ItemPlace> ItemPlace::reach(const std::string& path, int& error) {
    const auto parts = components(path);
    if (!parts) {
        error = EINVAL;
        return std::nullopt;
    }
    ItemPlace place;
    place.folder_ = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (place.folder_ < 0) {
        error = errno;
        return std::nullopt;
    }
    // The device of every folder on the way, "/" first, to find where the item's volume begins.
    std::vector<std::uint64_t> devices;
    // For "/a/b/c" this records the devices of "/", "/a" and "/a/b", then stops with "/a/b" open.
    // So `devices[i]` belongs to the folder named by the first `i` parts.
    for (std::size_t i = 0;; ++i) {
        const auto here = examine(place.folder_, "", error);
        if (!here) return std::nullopt;
        devices.push_back(here->identity.device);
        if (i + 1 >= parts->size()) break;
        const int next = ::openat(place.folder_, (*parts)[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            error = errno == ELOOP ? ENOTDIR : errno;
            return std::nullopt;
        }
        ::close(place.folder_);
        place.folder_ = next;
    }
    const auto item = examine(place.folder_, parts->back().c_str(), error);
    if (!item) return std::nullopt;
    place.item_ = *item;
    place.path_ = path;
    place.name_ = parts->back();

    // With devices 1, 1, 2, 2 on the way to "/a/b/c/d" and the item on 2, `top` goes from 3 to 2
    // and the volume begins at "/a/b".
    std::size_t top = devices.size() - 1;
    while (top > 0 && devices[top - 1] == item->identity.device) --top;
    place.volumeTop_.clear();
    for (std::size_t i = 0; i < top; ++i) place.volumeTop_ += "/" + (*parts)[i];
    if (place.volumeTop_.empty()) place.volumeTop_ = "/";
    return place;
}

// The source is left with -1, so its destructor does not close the descriptor now owned here.
ItemPlace::ItemPlace(ItemPlace&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)), path_(std::move(other.path_)), name_(std::move(other.name_)),
      item_(other.item_), volumeTop_(std::move(other.volumeTop_)) {}

ItemPlace& ItemPlace::operator=(ItemPlace&& other) noexcept {
    if (this != &other) {
        if (folder_ >= 0) ::close(folder_);
        folder_ = std::exchange(other.folder_, -1);
        path_ = std::move(other.path_);
        name_ = std::move(other.name_);
        item_ = other.item_;
        volumeTop_ = std::move(other.volumeTop_);
    }
    return *this;
}

ItemPlace::~ItemPlace() {
    if (folder_ >= 0) ::close(folder_);
}

} // namespace zelvane
