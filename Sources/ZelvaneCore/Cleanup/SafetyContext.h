// What the safety check weighs besides the item itself: whose home it judges against, which
// apps are installed and running, and where an identical copy of an item is known to be.
#pragma once

#include "ZelvaneCore/Cleanup/AppInfo.h"
#include "ZelvaneCore/DiskModel/FileNode.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace zelvane {

struct SafetyContext {
    using CopyLookup = std::function<std::optional<std::string>(const FileNode&)>;

    // Starts with no apps, nothing running and a lookup that knows no copies.
    explicit SafetyContext(std::string home)
        : home(std::move(home)), identicalCopy([](const FileNode&) { return std::optional<std::string>(); }) {}

    std::string home;                   // absolute, without a trailing slash
    std::vector<AppInfo> installedApps; // where several match, the first wins
    std::unordered_set<std::string> runningBundleIDs;
    CopyLookup identicalCopy;           // the absolute path of another copy with the same contents
};

} // namespace zelvane
