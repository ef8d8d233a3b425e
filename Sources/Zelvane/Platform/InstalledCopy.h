// Whether the program runs as an installed copy (PREFIX/bin with its desktop entry in
// PREFIX/share/applications) rather than as a binary in a build tree: only an installed copy
// schedules itself and posts desktop notifications.
#pragma once

#include <filesystem>
#include <optional>

namespace zelvane::InstalledCopy {

// The running executable's path, when the system tells it.
std::optional<std::filesystem::path> executablePath();

bool isInstalled(const std::filesystem::path& executable);
bool runsInstalled();

} // namespace zelvane::InstalledCopy
