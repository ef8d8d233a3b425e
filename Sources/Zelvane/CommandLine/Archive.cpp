// "--scan-archive": the child side of an administrator scan. It runs as root, so the archive
// is only ever created, never replaced or reached through a symbolic link, in a folder that
// already exists, readable by its owner alone, and handed to whoever owns that folder.
#include "Zelvane/CommandLine/CommandLineScan.h"

#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/Text/PathText.h"
#include "ZelvaneCore/Archive/TreeArchive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zelvane::CommandLineScan {

namespace {

struct CreatedFile {
    int descriptor = -1;
    int error = 0;
};

// Opens the folder first and creates the file relative to it, so the owner it is given is the
// owner of the very folder it was made in.
CreatedFile createArchiveFile(const std::string& output) {
    const std::size_t slash = output.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    if (name.empty()) return {-1, EISDIR};

    const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0) return {-1, errno};
    struct stat owner {};
    if (::fstat(folderDescriptor, &owner) != 0) {
        const int error = errno;
        ::close(folderDescriptor);
        return {-1, error};
    }
    const int descriptor =
        ::openat(folderDescriptor, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int openError = errno;
    ::close(folderDescriptor);
    if (descriptor < 0) return {-1, openError};

    // The mode is set outright: a umask could only have narrowed it, but the reader must be able to open it.
    int error = ::fchmod(descriptor, 0600) == 0 ? 0 : errno;
    if (error == 0 && ::geteuid() == 0 && ::fchown(descriptor, owner.st_uid, owner.st_gid) != 0) error = errno;
    if (error != 0) {
        ::close(descriptor);
        return {-1, error};
    }
    return {descriptor, 0};
}

int fail(const std::string& output, int error) {
    const std::string message =
        "Cannot write the scan archive " + PathText::printable(output) + ": " + std::strerror(error) + "\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
    return 1;
}

// The program that asked for this scan cannot signal a child running as root, so it speaks
// through the pipe on our standard input instead: when that pipe closes, because the user
// cancelled or because the program went away, the scan stops. Only a pipe is watched; a
// terminal or /dev/null never cancels anything.
void cancelWhenInputCloses(const std::shared_ptr<ScanProgress>& progress) {
    struct stat input {};
    if (::fstat(STDIN_FILENO, &input) != 0 || !S_ISFIFO(input.st_mode)) return;
    // A pipe already closed means the user cancelled before this child began (during the
    // password prompt): decide that now, rather than in a race between the watcher and the scan.
    pollfd watch{STDIN_FILENO, POLLIN, 0};
    if (::poll(&watch, 1, 0) == 1 && (watch.revents & POLLHUP) != 0 && (watch.revents & POLLIN) == 0) {
        progress->cancel();
        return;
    }
    std::thread([progress] {
        char buffer[256];
        while (true) {
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got > 0 || (got < 0 && errno == EINTR)) continue;
            progress->cancel();
            return;
        }
    }).detach();
}

} // namespace

int archive(const std::string& path, const std::string& output) {
    auto progress = std::make_shared<ScanProgress>();
    cancelWhenInputCloses(progress);
    DiskScanner scanner(path, progress);
    const auto root = scanner.scan();
    if (!root) return 1;

    const CreatedFile file = createArchiveFile(output);
    if (file.descriptor < 0) return fail(output, file.error);
    const FileOutcome written = TreeArchive::write(*root, file.descriptor);
    return written.ok() ? 0 : fail(output, written.error);
}

} // namespace zelvane::CommandLineScan
