// Whether a file system can give two files the same storage: a reflink copy, a deduplicated
// extent, a snapshot. Where it cannot, every block allocated to a file is the file's own, so
// its private size is its allocated size and asking the extent map would only cost time.
#pragma once

#include <string>

namespace zelvane::ExtentSharing {

// False only for a file system known to keep each file's storage to itself (ext2/3/4, tmpfs,
// FAT, ...); true for any other, and where the file system cannot be told: there the extent map
// is still the one to ask.
bool possibleAt(const std::string& path);

} // namespace zelvane::ExtentSharing
