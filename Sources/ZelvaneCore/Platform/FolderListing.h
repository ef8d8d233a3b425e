// The kernel's own listing of an open folder (getdents64), shared by the scanner's reader and
// the removal, which both need names without the C library's per-folder stream.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

namespace zelvane::FolderListing {

// Calls `each` with every name of the open folder from its current offset on, "." and ".." left
// out, and the type the listing gave (DT_DIR, DT_REG, … or DT_UNKNOWN). Returns 0 at the end, or
// the error that stopped the listing.
int eachName(int folder, std::span<std::byte> buffer,
             const std::function<void(const char* name, unsigned char listedType)>& each);

} // namespace zelvane::FolderListing
