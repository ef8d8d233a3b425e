// The names in one folder, as the file system lists them: unsorted, hidden ones included.
#pragma once

#include <string>
#include <vector>

namespace zelvane {

// Empty for a folder that is missing, not a folder or unreadable; "." and ".." never appear.
std::vector<std::string> entryNames(const std::string& folder);

} // namespace zelvane
