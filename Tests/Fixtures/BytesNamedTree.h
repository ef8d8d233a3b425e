// A folder tree whose names carry bytes that are not UTF-8 (é in Latin-1, and 0xFF, which no
// UTF-8 text holds), made through the file system's own calls so no text conversion touches it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zelvane::fixtures {

inline const std::string latin1Name = "caf\xE9";
inline const std::string byteFFName = "\xFF" "data";

// `folder` (made with its parents) holding "a.bin" of 64 KiB and "inner\xE9/b\xFF.bin" of
// 128 KiB; false when any of it could not be made.
inline bool makeBytesNamedTree(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        ::mkdir(folder.substr(0, slash).c_str(), 0755);
    if (::mkdir(folder.c_str(), 0755) != 0) return false;
    if (::mkdir((folder + "/inner\xE9").c_str(), 0755) != 0) return false;
    const auto write = [](const std::string& path, std::size_t size) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const std::vector<char> bytes(size, 'x');
        const bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        return ::close(fd) == 0 && whole;
    };
    return write(folder + "/a.bin", 64 * 1024) && write(folder + "/inner\xE9/b\xFF.bin", 128 * 1024);
}

} // namespace zelvane::fixtures
