// Written to match the platform's path helpers, so what the user sees is what the system
// would write: trailing slashes ignored when cutting a path, the home folder shown as "~".
#include "ZelvaneCore/PathText.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace zelvane::PathText {

std::string deletingLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string abbreviatingWithTilde(std::string_view path, std::string_view home) {
    if (home.empty() || home == "/") return std::string(path);
    if (path == home) return "~";
    if (path.starts_with(home) && path.size() > home.size() && path[home.size()] == '/') {
        return "~" + std::string(path.substr(home.size()));
    }
    return std::string(path);
}

std::string homeFolder() {
    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env) {
        home = env;
    } else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
        home = entry->pw_dir;
    }
    while (home.size() > 1 && home.ends_with('/')) home.pop_back();
    return home;
}

} // namespace zelvane::PathText
