/*
 * Finds the running binary through /proc and decides from where it lies whether a desktop entry
 * belongs to it.
 */
#include "Zelvane/Platform/InstalledCopy.h"

namespace zelvane::InstalledCopy {
namespace fs = std::filesystem;

std::optional<fs::path> executablePath() {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

// For /usr/bin/zelvane the prefix is /usr, so either entry in /usr/share/applications is enough. A
// lookup that fails counts as absent.
bool isInstalled(const fs::path& executable) {
    const fs::path bin = executable.parent_path();
    if (bin.filename() != "bin") return false;
    const fs::path applications = bin.parent_path() / "share" / "applications";
    std::error_code error;
    for (const char* entry : {"com.Ombrell.Zelvane.desktop", "zelvane.desktop"}) {
        if (fs::is_regular_file(applications / entry, error)) return true;
    }
    return false;
}

bool runsInstalled() {
    const auto executable = executablePath();
    return executable && isInstalled(*executable);
}

} // namespace zelvane::InstalledCopy
