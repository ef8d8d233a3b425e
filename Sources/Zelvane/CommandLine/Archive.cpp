// "--scan-archive": the child side of an administrator scan. It runs as root, so the archive
// is only ever created, never replaced or reached through a symbolic link, in a folder that
// already exists, readable by its owner alone, and handed to whoever owns that folder. A run
// that fails, or is killed, leaves no file behind, so a retry is never blocked by a
// half-written archive.
#include "Zelvane/CommandLine/CommandLineScan.h"

#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/Platform/FileOwner.h"
#include "ZelvaneCore/Platform/WriterProcess.h"
#include "ZelvaneCore/Text/PathText.h"
#include "ZelvaneCore/Archive/TreeArchive.h"

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace zelvane::CommandLineScan {

namespace {

// The archive's name appears only once the archive is whole: until then the file has no name
// (O_TMPFILE), so a run killed at any moment leaves nothing at the output, and a retry finds it
// free. Where the file system cannot make a nameless file, the archive grows under a hidden
// name in the same folder, which a terminating signal removes; one that SIGKILL left behind is
// removed by the next run in that folder.
std::atomic<int> hiddenFolder{-1};
char hiddenName[64];
constexpr std::string_view hiddenPrefix = ".scan-archive-";

// The process number in a hidden name ".scan-archive-PROCESS-ATTEMPT"; none for any other name.
std::optional<std::string_view> writerOfHidden(std::string_view name) {
    if (!name.starts_with(hiddenPrefix)) return std::nullopt;
    name.remove_prefix(hiddenPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash + 1 == name.size() ||
        name.find_first_not_of("0123456789", dash + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return name.substr(0, dash);
}

// For tests: the way of a file system that cannot make nameless files, on any file system. It
// only chooses the other of the two ways an archive is written, each safe on its own.
bool namelessFilesRefused() {
    const char* switched = std::getenv("ZELVANE_TEST_WITHOUT_NAMELESS_FILES");
    return switched && std::string_view(switched) == "1";
}

void removeHiddenAndDie(int signal) {
    const int folder = hiddenFolder.exchange(-1);
    if (folder >= 0) ::unlinkat(folder, hiddenName, 0);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

constexpr int terminatingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The archive file, made before the scan so a file that cannot be made costs no scan, with the
// folder it was made in.
struct ArchiveFile {
    int folder = -1;
    int descriptor = -1;
    std::string name;   // the output's name, given at the end
    std::string hidden; // the name it grows under where it cannot grow nameless
    struct stat made {};
    int error = 0;

    ArchiveFile() = default;
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;
    ~ArchiveFile() {
        removeHidden();
        if (descriptor >= 0) ::close(descriptor);
        if (folder >= 0) ::close(folder);
    }

    // Removes the hidden name, unless something else has taken it meanwhile.
    void removeHidden() {
        if (hidden.empty()) return;
        hiddenFolder.store(-1);
        if (isStillOurs(hidden)) ::unlinkat(folder, hidden.c_str(), 0);
        hidden.clear();
    }

    bool isStillOurs(const std::string& entry) const {
        struct stat there {};
        return ::fstatat(folder, entry.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && made.st_dev == there.st_dev &&
               made.st_ino == there.st_ino;
    }

    // Gives the whole archive its name. A link is never made over an existing name, so an
    // archive never replaces a file or a link put there meanwhile.
    bool publish() {
        int linked = -1;
        if (hidden.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
            linked = ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
            // Without /proc, root may link the descriptor itself.
            if (linked != 0 && errno == ENOENT) linked = ::linkat(descriptor, "", folder, name.c_str(), AT_EMPTY_PATH);
        } else if (isStillOurs(hidden)) {
            linked = ::linkat(folder, hidden.c_str(), folder, name.c_str(), 0);
        } else {
            errno = ENOENT;
        }
        if (linked != 0) {
            error = errno;
            return false;
        }
        removeHidden();
        return true;
    }

    // A hidden name of our own beside the output, removed by a terminating signal. The signals
    // wait while the name is made, so none can strike between the file and its removal's setup.
    void makeHidden() {
        sigset_t terminating, before;
        sigemptyset(&terminating);
        for (const int signal : terminatingSignals) sigaddset(&terminating, signal);
        ::pthread_sigmask(SIG_BLOCK, &terminating, &before);
        for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
            std::snprintf(hiddenName, sizeof hiddenName, ".scan-archive-%d-%d", static_cast<int>(::getpid()), attempt);
            descriptor = ::openat(folder, hiddenName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (descriptor < 0 && errno != EEXIST) break;
        }
        if (descriptor >= 0) {
            hidden = hiddenName;
            hiddenFolder.store(folder);
            struct sigaction removal {};
            removal.sa_handler = removeHiddenAndDie;
            sigemptyset(&removal.sa_mask);
            for (const int signal : terminatingSignals) ::sigaction(signal, &removal, nullptr);
        }
        const int opened = errno;
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        errno = opened;
    }
};

bool cannotMakeNamelessFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Opens the folder first and creates the file relative to it, so the owner it is given is the
// owner of the very folder it was made in.
void createArchiveFile(const std::string& output, ArchiveFile& file) {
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
    // The hidden archives of runs in this folder that were killed; one still growing stays.
    WriterProcess::removeAbandoned(file.folder, writerOfHidden);
    // A name already taken, by a file or a link, fails now rather than after the scan.
    struct stat taken {};
    if (::fstatat(file.folder, file.name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        file.error = EEXIST;
        return;
    }
    if (errno != ENOENT) {
        file.error = errno;
        return;
    }
    file.descriptor = namelessFilesRefused() ? (errno = EOPNOTSUPP, -1)
                                             : ::openat(file.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (file.descriptor < 0 && cannotMakeNamelessFiles(errno)) file.makeHidden();
    if (file.descriptor < 0 || ::fstat(file.descriptor, &file.made) != 0) {
        file.error = errno;
        return;
    }
    // The mode is set outright: a umask could only have narrowed it, but the reader must be able to open it.
    if (::fchmod(file.descriptor, 0600) != 0) file.error = errno;
    else file.error = FileOwner::giveAs(file.descriptor, owner);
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

    ArchiveFile file;
    createArchiveFile(output, file);
    if (file.descriptor < 0 || file.error != 0) return fail(output, file.error);

    auto progress = std::make_shared<ScanProgress>();
    if (stopWhenInputCloses) cancelWhenInputCloses(progress);
    DiskScanner scanner(*absolute, progress);
    const auto root = scanner.scan();
    if (!root) {
        // A cancel is the caller's own doing and needs no word.
        if (!progress->isCancelled()) say("Cannot scan " + PathText::printable(*absolute) + "\n");
        return 1;
    }

    // The writer closes its own descriptor; this one stays open to give the archive its name.
    const int writing = ::fcntl(file.descriptor, F_DUPFD_CLOEXEC, 0);
    if (writing < 0) return fail(output, errno);
    const FileOutcome written = TreeArchive::write(*root, writing);
    if (!written.ok()) return fail(output, written.error);
    if (!file.publish()) return fail(output, file.error);
    return 0;
}

} // namespace zelvane::CommandLineScan
