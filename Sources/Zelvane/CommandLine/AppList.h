// The "--apps" listing: installed apps with the number of their Library items, then the
// leftover groups of deleted apps.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

namespace zelvane::CommandLineScan {

struct AppListSources {
    std::string home;
    std::vector<std::string> applicationFolders; // searched in this order
    std::function<std::unordered_set<std::string>()> spotlightAppIDs;

    // "/Applications", then the home folder's "Applications"; the desktop search index.
    static AppListSources forUser(std::string home);
};

void printAppList(const AppListSources& sources, std::ostream& out);

} // namespace zelvane::CommandLineScan
