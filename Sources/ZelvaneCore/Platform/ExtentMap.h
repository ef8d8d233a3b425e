// How many of a file's bytes are its own: the extents the file system does not flag as
// shared with another file (a reflink copy or a snapshot). The stand-in for the private size
// of cloned files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelvane::ExtentMap {

// The bytes of the regular file at `path` (a link is not followed) in extents not flagged
// shared; none when the path is no regular file or the file system cannot map its extents.
std::optional<std::int64_t> unsharedBytes(const std::string& path);

} // namespace zelvane::ExtentMap
