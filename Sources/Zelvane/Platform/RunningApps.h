// Which installed apps are running now. Here an app counts as running when a process's
// executable lies inside its bundle.
#pragma once

#include "ZelvaneCore/Cleanup/AppInfo.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace zelvane::RunningApps {

// The bundle identifiers of the apps with a running process; `processes` is the proc file
// system to read, swappable so tests give a folder of their own.
std::unordered_set<std::string> bundleIDs(const std::vector<AppInfo>& apps, const std::string& processes = "/proc");

// One running copy of an app: a process of this user. The start time tells it apart from a
// later process that was given the same number.
struct Instance {
    int pid = 0;
    std::uint64_t startTime = 0; // clock ticks after boot
    std::string executable;
    bool operator==(const Instance&) const = default;
};

// This user's live processes whose executable lies inside `bundle`, by process number.
std::vector<Instance> instances(const std::string& bundle, const std::string& processes = "/proc");
// Whether that very process still runs; a zombie has ended.
bool isRunning(const Instance& instance, const std::string& processes = "/proc");
// Asks that very process to quit with SIGTERM; false when it has gone or cannot be asked.
bool terminate(const Instance& instance);

} // namespace zelvane::RunningApps
