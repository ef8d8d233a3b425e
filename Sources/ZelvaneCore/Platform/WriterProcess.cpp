#include "ZelvaneCore/Platform/WriterProcess.h"

#include <algorithm>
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
    return ::kill(process, 0) != 0 && errno == ESRCH;
}

} // namespace zelvane::WriterProcess
