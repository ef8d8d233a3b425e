/*
 * Walks the folder with a C library directory stream and collects its names in the order readdir
 * gives them.
 */
#include "ZelvaneCore/Platform/EntryNames.h"

#include <dirent.h>

#include <string_view>

namespace zelvane {

std::vector<std::string> entryNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Copied at once, since the next readdir may overwrite the entry.
        names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace zelvane
