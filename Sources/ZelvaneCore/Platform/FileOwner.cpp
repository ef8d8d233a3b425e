/*
 * Changes ownership through the descriptor alone, and only when root finds it differs from the
 * model's.
 */
#include "ZelvaneCore/Platform/FileOwner.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zelvane::FileOwner {

int giveAs(int descriptor, const struct stat& model) {
    if (::geteuid() != 0) return 0;
    struct stat now {};
    if (::fstatat(descriptor, "", &now, AT_EMPTY_PATH) != 0) return errno;
    if (now.st_uid == model.st_uid && now.st_gid == model.st_gid) return 0;
    // fchown would refuse an O_PATH descriptor with EBADF; the empty path names the descriptor
    // itself.
    return ::fchownat(descriptor, "", model.st_uid, model.st_gid, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

} // namespace zelvane::FileOwner
