// The uninstaller's model; for now, the apps the desktop search index knows anywhere on the disk.
#pragma once

#include "Zelvane/Platform/ToolProcess.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace zelvane {

class AppsModel {
public:
    // Runs a tool and gives its standard output; empty when the tool cannot be started.
    using ToolRunner = ToolProcess::Runner;

    // The bundle identifiers of every app the desktop search index knows. Blocks until the
    // query has finished; empty when the search tool is missing or cannot start.
    static std::unordered_set<std::string> spotlightAppIDs();
    static std::unordered_set<std::string> spotlightAppIDs(const ToolRunner& run);
};

} // namespace zelvane
