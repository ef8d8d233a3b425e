// By the file system's type (statfs), from a list of the types that have no way to share
// blocks between files. A list of those that can would be shorter, but an unknown type (a
// network or FUSE file system, an overlay on a file system that clones) is then taken for one
// that cannot, and a clone's removal would be promised bytes it does not free. Read-only images
// that store a repeated file once (squashfs, ISO 9660) are left out for the same reason.
#include "ZelvaneCore/Platform/ExtentSharing.h"

#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace zelvane::ExtentSharing {
namespace {

constexpr std::array<std::uint32_t, 8> unshared{
    0xEF53,     // ext2, ext3, ext4
    0x01021994, // tmpfs
    0x858458F6, // ramfs
    0xF2F52010, // f2fs
    0x4D44,     // FAT
    0x2011BAB0, // exFAT
    0x482B,     // HFS+
    0x3153464A, // JFS
};

} // namespace

bool possibleAt(const std::string& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return true;
    const auto type = static_cast<std::uint32_t>(info.f_type);
    return std::find(unshared.begin(), unshared.end(), type) == unshared.end();
}

} // namespace zelvane::ExtentSharing
