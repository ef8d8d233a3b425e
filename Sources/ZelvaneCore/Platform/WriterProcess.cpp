/*
 * Deletes temporary files whose writing process has ended. One pass over the folder collects the
 * names whose writer is gone; a second confirms that they are regular files and unlinks them,
 * relative to the folder's descriptor. A process counts as gone just when the kernel knows no such
 * number, so any doubt keeps the file.
 */
#include "ZelvaneCore/Platform/WriterProcess.h"

#include "ZelvaneCore/Platform/FolderListing.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <unistd.h>

namespace zelvane::WriterProcess {

std::string own() { return std::to_string(::getpid()); }

bool isGone(std::string_view digits) {
    if (digits.empty() || digits.front() == '0' || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return c >= '0' && c <= '9';
        })) {
        return false;
    }
    pid_t process = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), process);
    // Only a positive number names one process: 0 and -1 would ask about whole groups.
    if (error != std::errc{} || end != digits.data() + digits.size() || process <= 0) return false;
    // Signal 0 delivers nothing and just asks about the process; EPERM means it exists but belongs
    // to another user, so ESRCH alone counts.
    return ::kill(process, 0) != 0 && errno == ESRCH;
}

void removeAbandoned(int folder, const std::function<std::optional<std::string_view>(std::string_view name)>& writerOf) {
    // A descriptor of its own leaves the caller's read position alone.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    std::vector<std::string> abandoned;
    alignas(8) std::array<std::byte, 32 * 1024> buffer{};
    FolderListing::eachName(listing, buffer, [&](const char* name, unsigned char type) {
        // Some file systems report no type; fstatat settles those below.
        if (type != DT_REG && type != DT_UNKNOWN) return;
        if (const auto writer = writerOf(name); writer && isGone(*writer)) abandoned.emplace_back(name);
    });
    ::close(listing);
    for (const std::string& name : abandoned) {
        struct stat status {};
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
}

} // namespace zelvane::WriterProcess
