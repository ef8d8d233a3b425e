#include "Zelvane/Platform/RunningApps.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <limits.h>
#include <memory>
#include <unistd.h>

namespace zelvane::RunningApps {

std::unordered_set<std::string> bundleIDs(const std::vector<AppInfo>& apps, const std::string& processes) {
    std::unordered_set<std::string> running;
    if (apps.empty()) return running;
    std::vector<std::string> bundles;
    for (const auto& app : apps) bundles.push_back(BundlePath::standardized(app.url) + "/");

    struct Close {
        void operator()(DIR* folder) const { closedir(folder); }
    };
    const std::unique_ptr<DIR, Close> folder(opendir(processes.c_str()));
    if (!folder) return running;
    while (const dirent* entry = readdir(folder.get())) {
        const std::string_view pid(entry->d_name);
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            continue;
        }
        char target[PATH_MAX];
        const std::string link = processes + "/" + std::string(pid) + "/exe";
        const ssize_t length = readlink(link.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) continue; // gone, or not ours to see
        const std::string_view executable(target, static_cast<std::size_t>(length));
        for (std::size_t i = 0; i < apps.size(); ++i) {
            if (executable.starts_with(bundles[i])) running.insert(apps[i].bundleID);
        }
    }
    return running;
}

} // namespace zelvane::RunningApps
