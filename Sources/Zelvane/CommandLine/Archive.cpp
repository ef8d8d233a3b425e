// "--scan-archive": the child side of an administrator scan. It runs as root, so the archive
// is only ever created, never replaced or reached through a symbolic link, in a folder that
// already exists, readable by its owner alone, and handed to whoever owns that folder. A run
// that fails leaves no file behind, so a retry is never blocked by a half-written archive.
#include "Zelvane/CommandLine/CommandLineScan.h"

#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/Text/PathText.h"
#include "ZelvaneCore/Archive/TreeArchive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace zelvane::CommandLineScan {

namespace {

// The archive file, made before the scan so a file that cannot be made costs no scan, with the
// folder it was made in, so a failed run can remove exactly the file it made.
struct CreatedFile {
    int folder = -1;
    int descriptor = -1;
    std::string name;
    struct stat made {};
    int error = 0;

    CreatedFile() = default;
    CreatedFile(const CreatedFile&) = delete;
    CreatedFile& operator=(const CreatedFile&) = delete;
    ~CreatedFile() {
        if (descriptor >= 0) ::close(descriptor);
        if (folder >= 0) ::close(folder);
    }

    // Removes the file, unless something else has taken its name meanwhile.
    void remove() const {
        struct stat there {};
        const bool same = ::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                          made.st_dev == there.st_dev && made.st_ino == there.st_ino;
        if (same) ::unlinkat(folder, name.c_str(), 0);
    }
};

// Opens the folder first and creates the file relative to it, so the owner it is given is the
// owner of the very folder it was made in.
void createArchiveFile(const std::string& output, CreatedFile& file) {
    const std::size_t slash = output.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
    file.name = slash == std::string::npos ? output : output.substr(slash + 1);
    if (file.name.empty()) {
        file.error = EISDIR;
        return;
    }

    file.folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat owner {};
    if (file.folder < 0 || ::fstat(file.folder, &owner) != 0) {
        file.error = errno;
        return;
    }
    file.descriptor =
        ::openat(file.folder, file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file.descriptor < 0 || ::fstat(file.descriptor, &file.made) != 0) {
        file.error = errno;
        return;
    }
    // The mode is set outright: a umask could only have narrowed it, but the reader must be able to open it.
    if (::fchmod(file.descriptor, 0600) != 0 || (::geteuid() == 0 && ::fchown(file.descriptor, owner.st_uid, owner.st_gid) != 0)) {
        file.error = errno;
        file.remove();
    }
}

void say(const std::string& message) { std::fwrite(message.data(), 1, message.size(), stderr); }

int fail(const std::string& output, int error) {
    say("Cannot write the scan archive " + PathText::printable(output) + ": " + std::strerror(error) + "\n");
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

int archive(const std::string& path, const std::string& output, bool stopWhenInputCloses) {
    // Stored under its absolute path, as "--scan" prints it; an empty path, or a relative one
    // from a folder that was removed, names no folder.
    const auto absolute = PathText::absolute(path);
    if (!absolute) {
        say("Cannot scan " + PathText::printable(path) + "\n");
        return 1;
    }

    CreatedFile file;
    createArchiveFile(output, file);
    if (file.descriptor < 0 || file.error != 0) return fail(output, file.error);

    auto progress = std::make_shared<ScanProgress>();
    if (stopWhenInputCloses) cancelWhenInputCloses(progress);
    DiskScanner scanner(*absolute, progress);
    const auto root = scanner.scan();
    if (!root) {
        file.remove();
        // A cancel is the caller's own doing and needs no word.
        if (!progress->isCancelled()) say("Cannot scan " + PathText::printable(*absolute) + "\n");
        return 1;
    }

    // The writer closes the descriptor; the file's identity stays known for removing it.
    const FileOutcome written = TreeArchive::write(*root, std::exchange(file.descriptor, -1));
    if (written.ok()) return 0;
    file.remove();
    return fail(output, written.error);
}

} // namespace zelvane::CommandLineScan
