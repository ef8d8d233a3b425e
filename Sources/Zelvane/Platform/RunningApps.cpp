#include "Zelvane/Platform/RunningApps.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelvane::RunningApps {
namespace {

bool isProcessNumber(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The processes' numbers and executables; processes we may not look into are left out.
template <typename Visit>
void forEachProcess(const std::string& processes, Visit visit) {
    struct Close {
        void operator()(DIR* folder) const { closedir(folder); }
    };
    const std::unique_ptr<DIR, Close> folder(opendir(processes.c_str()));
    if (!folder) return;
    while (const dirent* entry = readdir(folder.get())) {
        const std::string_view pid(entry->d_name);
        if (!isProcessNumber(pid)) continue;
        char target[PATH_MAX];
        const std::string link = processes + "/" + std::string(pid) + "/exe";
        const ssize_t length = readlink(link.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) continue; // gone, or not ours to see
        visit(pid, std::string_view(target, static_cast<std::size_t>(length)));
    }
}

struct ProcessStatus {
    char state = '?';
    std::uint64_t startTime = 0;
};

// From /proc/PID/stat: the state and the start time. The command name in parentheses may hold
// anything, spaces and parentheses too, so the fields are counted from its last ")".
std::optional<ProcessStatus> status(const std::string& processes, int pid) {
    const std::string path = processes + "/" + std::to_string(pid) + "/stat";
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    char buffer[1024];
    const ssize_t length = ::read(descriptor, buffer, sizeof buffer - 1);
    ::close(descriptor);
    if (length <= 0) return std::nullopt;
    const std::string_view text(buffer, static_cast<std::size_t>(length));
    const auto close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(close + 1);
    ProcessStatus result;
    // After the name: state (field 3) ... start time (field 22).
    for (int field = 3; field <= 22; ++field) {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        const auto end = std::min(rest.find(' '), rest.size());
        const std::string_view word = rest.substr(0, end);
        if (word.empty()) return std::nullopt;
        if (field == 3) result.state = word.front();
        if (field == 22) {
            if (!isProcessNumber(word)) return std::nullopt;
            result.startTime = std::stoull(std::string(word));
        }
        rest.remove_prefix(end);
    }
    return result;
}

bool hasEnded(char state) { return state == 'Z' || state == 'X' || state == 'x'; }

} // namespace

std::unordered_set<std::string> bundleIDs(const std::vector<AppInfo>& apps, const std::string& processes) {
    std::unordered_set<std::string> running;
    if (apps.empty()) return running;
    std::vector<std::string> bundles;
    for (const auto& app : apps) bundles.push_back(BundlePath::standardized(app.url) + "/");
    forEachProcess(processes, [&](std::string_view, std::string_view executable) {
        for (std::size_t i = 0; i < apps.size(); ++i) {
            if (executable.starts_with(bundles[i])) running.insert(apps[i].bundleID);
        }
    });
    return running;
}

std::vector<Instance> instances(const std::string& bundle, const std::string& processes) {
    // The kernel names a program by its real path: a bundle reached through a link is
    // matched by where it really lies as well.
    std::vector<std::string> prefixes{BundlePath::standardized(bundle) + "/"};
    if (char* real = ::realpath(bundle.c_str(), nullptr)) {
        if (const std::string resolved = std::string(real) + "/"; resolved != prefixes.front()) prefixes.push_back(resolved);
        std::free(real);
    }
    std::vector<Instance> found;
    const uid_t me = ::getuid();
    forEachProcess(processes, [&](std::string_view pid, std::string_view executable) {
        if (std::none_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return executable.starts_with(p); })) return;
        struct stat owner {};
        if (::stat((processes + "/" + std::string(pid)).c_str(), &owner) != 0 || owner.st_uid != me) return;
        const int number = std::stoi(std::string(pid));
        const auto now = status(processes, number);
        if (!now || hasEnded(now->state)) return;
        found.push_back({number, now->startTime, std::string(executable)});
    });
    std::sort(found.begin(), found.end(), [](const Instance& a, const Instance& b) { return a.pid < b.pid; });
    return found;
}

bool isRunning(const Instance& instance, const std::string& processes) {
    const auto now = status(processes, instance.pid);
    return now && now->startTime == instance.startTime && !hasEnded(now->state);
}

bool terminate(const Instance& instance) {
    if (instance.pid <= 0) return false;
    // A process handle pins the process it was opened on: checked after opening, the start
    // time proves the signal cannot reach a newcomer with the same number.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, instance.pid, 0));
    if (handle < 0) {
        if (errno != ENOSYS) return false;
        return isRunning(instance) && ::kill(instance.pid, SIGTERM) == 0;
    }
    const bool sent = isRunning(instance) && ::syscall(SYS_pidfd_send_signal, handle, SIGTERM, nullptr, 0) == 0;
    ::close(handle);
    return sent;
}

} // namespace zelvane::RunningApps
