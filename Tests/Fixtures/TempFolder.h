// A fresh folder under the system's temporary directory, removed with everything in it when
// the test is done; tests write nowhere else.
#pragma once

#include <filesystem>
#include <string>

namespace zelvane::fixtures {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The whole file as bytes; empty when it cannot be read.
std::string fileContents(const std::string& path);

} // namespace zelvane::fixtures
