// A folder held open only to find files in it by name: looking up a name in an open folder
// walks one path component, where a full path walks every one of its folders again.
#pragma once

#include <optional>
#include <string>

namespace zelvane {

class OpenFolder {
public:
    // Follows a symbolic link in the path, as looking up a file by its full path would. Nothing
    // is read from the folder, so no right to list it is needed; none when it is not a folder.
    static std::optional<OpenFolder> open(const std::string& path);

    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder();

    int descriptor() const { return fd_; }

private:
    explicit OpenFolder(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace zelvane
