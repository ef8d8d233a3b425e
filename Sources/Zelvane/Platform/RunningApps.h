// Which installed apps are running now. Here an app counts as running when a process's
// executable lies inside its bundle.
#pragma once

#include "ZelvaneCore/Cleanup/AppInfo.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace zelvane::RunningApps {

// The bundle identifiers of the apps with a running process; `processes` is the proc file
// system to read, swappable so tests give a folder of their own.
std::unordered_set<std::string> bundleIDs(const std::vector<AppInfo>& apps, const std::string& processes = "/proc");

} // namespace zelvane::RunningApps
