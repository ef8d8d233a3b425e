// What the safety check weighs besides the item itself: whose home it judges against, where
// that home keeps its keys and its apps' files, which apps are installed and running, and where
// an identical copy of an item is known to be.
#pragma once

#include "ZelvaneCore/Cleanup/AppInfo.h"
#include "ZelvaneCore/Cleanup/HomePlaces.h"
#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/Text/PathText.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace zelvane {

struct SafetyContext {
    using CopyLookup = std::function<std::optional<std::string>(const FileNode&)>;
    using Resolver = std::function<std::optional<std::string>(const std::string&)>;

    // Starts with no apps, nothing running, a lookup that knows no copies, and links resolved
    // on the real file system; the home's places are found there now, once, from this process's
    // environment.
    explicit SafetyContext(std::string home)
        : home(std::move(home)), identicalCopy([](const FileNode&) { return std::optional<std::string>(); }),
          resolve(PathText::resolved), places(HomePlaces::find(this->home)) {}

    std::string home;                   // absolute, without a trailing slash
    std::vector<AppInfo> installedApps; // where several match, the first wins
    std::unordered_set<std::string> runningBundleIDs;
    CopyLookup identicalCopy;           // the absolute path of another copy with the same contents
    // A path with every symbolic link resolved, none when it cannot be; empty judges text alone.
    Resolver resolve;
    // Where the home's keys and shared folders really lie, beyond their places below `home`,
    // which the check always knows.
    HomePlaces places;
};

} // namespace zelvane
