// The check comes before the exit's own steps where it can: the library flushes its streams as
// the process exits, and a flush that fails there takes its reason with it.
#include "ZelvaneCore/Platform/StandardOutput.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdio_ext.h>
#include <string>
#include <unistd.h>

namespace zelvane::StandardOutput {

// The descriptor is closed, not the stream: the library's own exit steps after this one still
// flush the stream, which must stay a stream to flush.
void close() {
    static std::atomic<bool> closed{false};
    if (closed.exchange(true)) return;
    const bool pending = ::__fpending(stdout) != 0;
    const bool failedBefore = std::ferror(stdout) != 0;
    errno = 0;
    bool failed = std::fflush(stdout) != 0 || ::close(STDOUT_FILENO) != 0;
    const int error = failed ? errno : 0;
    // A standard output that was closed before the program began is no failure while nothing
    // was written to it.
    if (failed && !pending && error == EBADF) failed = false;
    if (!failedBefore && !failed) return;
    // A write that failed earlier took its reason with it; only a failure now still has one.
    std::string message = "Cannot write to standard output";
    message += error != 0 ? std::string(": ") + std::strerror(error) + ".\n" : ".\n";
    [[maybe_unused]] const auto said = ::write(STDERR_FILENO, message.data(), message.size());
    ::_exit(1);
}

void closeAtExit() { std::atexit(close); }

} // namespace zelvane::StandardOutput
