// Who owns what this program makes. Run as root on a user's behalf (an administrator scan, a
// root shell that kept the user's home), what it makes in that user's place belongs to the
// user, so the user's own runs can still change and remove it.
#pragma once

#include <sys/stat.h>

namespace zelvane::FileOwner {

// As root, gives the file or folder open at `descriptor` (an O_PATH descriptor will do) the
// owner and group of `model`, the status of the folder it was made for; anyone else owns what
// they make already, and nothing changes. 0, or the error number.
int giveAs(int descriptor, const struct stat& model);

} // namespace zelvane::FileOwner
