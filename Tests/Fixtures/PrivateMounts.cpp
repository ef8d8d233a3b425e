/*
 * Runs a check in a forked child that enters its own user and mount namespaces, maps its ids and
 * proves a mount works before calling it. The answer travels back through a pipe as plain text,
 * and the parent turns it into a result. The mount helpers are meant to be called from inside the
 * check.
 */
#include "Fixtures/PrivateMounts.h"

#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvane::fixtures {
namespace {

// A volume mounted and taken away again in a folder of our own: whether mounts are allowed.
bool canMountHere() {
    char probe[] = "/tmp/zelvane-mount-probe-XXXXXX";
    if (!::mkdtemp(probe)) return false;
    const bool mounted = ::mount("none", probe, "tmpfs", 0, "mode=0755") == 0;
    const bool unmounted = mounted && ::umount(probe) == 0;
    ::rmdir(probe);
    return unmounted;
}

// The file must already exist, and the text goes out in a single write, as the kernel requires for
// id maps.
bool writeText(const char* path, const std::string& text) {
    const int descriptor = ::open(path, O_WRONLY | O_CLOEXEC);
    const bool ok = descriptor >= 0 && ::write(descriptor, text.data(), text.size()) == ssize_t(text.size());
    if (descriptor >= 0) ::close(descriptor);
    return ok;
}

} // namespace

std::optional<std::string> inPrivateMounts(const std::function<std::string()>& check) {
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe to the child";
    // Read before unshare, after which the ids show as unmapped.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t child = ::fork();
    if (child < 0) return "cannot start a child";
    if (child == 0) {
        ::close(channel[0]);
        std::string answer;
        // Order matters: an unprivileged process may write gid_map only once setgroups is denied.
        // Each map covers one id, so user 1000 writes "1000 1000 1" and keeps its number.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeText("/proc/self/setgroups", "deny") ||
            !writeText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !writeText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1") ||
            !canMountHere()) {
            // Namespaces offered, but no volume may be mounted in them: nothing to check here either.
            answer = "skip";
        } else {
            // An exception must not unwind into the child's copy of the test runner, so its
            // message becomes the answer.
            try {
                answer = check();
            } catch (const std::exception& error) {
                answer = error.what();
            }
        }
        (void)!::write(channel[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, std::size_t(got));
    ::close(channel[0]);
    // Reaped only after the pipe is drained; otherwise a long answer could block the child while
    // the parent waits.
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "the child ended abnormally";
    // The word is reserved: a check that returns "skip" itself counts as skipped.
    if (answer == "skip") return std::nullopt;
    return answer;
}

std::string mountScratchVolume(const std::string& where) {
    std::filesystem::create_directories(where);
    return ::mount("none", where.c_str(), "tmpfs", 0, "mode=0755") == 0 ? "" : "cannot mount " + where;
}

std::string bindMount(const std::string& what, const std::string& where) {
    std::filesystem::create_directories(where);
    return ::mount(what.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) == 0 ? "" : "cannot bind " + where;
}

} // namespace zelvane::fixtures
