// posix_spawn with one pipe per output stream, drained together so neither can fill and stall
// the tool.
#include "Zelvane/Platform/ToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace zelvane::ToolProcess {

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    bool open() {
        int fds[2];
        // Close-on-exec keeps these descriptors out of the tool; the copies that dup2 makes as its
        // standard output and error do not carry the flag and stay open.
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    static void close(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    void closeWrite() { close(write); }
    ~Pipe() {
        close(read);
        close(write);
    }
};

} // namespace

std::optional<Output> run(const std::string& program, const std::vector<std::string>& arguments) {
    Pipe out, err;
    // If the second pipe fails, the destructors close whatever the first one opened.
    if (!out.open() || !err.open()) return std::nullopt;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    int failed = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or the reads below would never see end of file after
    // the tool exits.
    out.closeWrite();
    err.closeWrite();
    if (failed != 0) return std::nullopt;

    Output output;
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    std::string* sinks[2] = {&output.standardOutput, &output.standardError};
    int openStreams = 2;
    char buffer[65536];
    while (openStreams > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up can arrive with bytes still in the pipe, so it leads to a read too; the
            // stream counts as finished only when a read returns 0 or fails.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, std::size_t(got));
            } else if (got == 0 || errno != EINTR) {
                // Poll skips negative descriptors, which takes this stream out of the set; the
                // pipe object still owns the real one and closes it.
                fds[i].fd = -1;
                --openStreams;
            }
        }
    }

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with code 3 gives 3; a tool killed by SIGKILL, signal 9, gives 128 + 9 = 137.
    output.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return output;
}

} // namespace zelvane::ToolProcess
