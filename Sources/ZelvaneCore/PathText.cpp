// Written to match the platform's path helpers, so what the user sees is what the system
// would write: trailing slashes ignored when cutting a path, the home folder shown as "~".
#include "ZelvaneCore/PathText.h"

#include <vector>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace zelvane::PathText {

// Cutting stops at one character so that "/" survives: "/a/b//" becomes "/a/b" and then "/a".
std::string deletingLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    // Cutting at position 0 would give an empty string instead of the root.
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// `home` has to come without a trailing slash, as `homeFolder` returns it, because the character
// after it is compared with a slash.
std::string abbreviatingWithTilde(std::string_view path, std::string_view home) {
    if (home.empty() || home == "/") return std::string(path);
    if (path == home) return "~";
    // Without the check for the slash, a home of "/home/a" would turn "/home/ab/x" into "~b/x".
    if (path.starts_with(home) && path.size() > home.size() && path[home.size()] == '/') {
        return "~" + std::string(path.substr(home.size()));
    }
    return std::string(path);
}

// A non-empty HOME wins over the user database; if neither gives a folder, the result is empty,
// which `abbreviatingWithTilde` takes as no home.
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

// Works on the text alone, so ".." drops the part before it even where that is a symbolic link.
// "../c" in "/a/b" gives "/a/c". The parts are views into the arguments and are joined before
// returning.
std::string standardized(std::string_view path, std::string_view workingDirectory) {
    std::vector<std::string_view> parts;
    const auto add = [&](std::string_view text) {
        while (!text.empty()) {
            const auto slash = text.find('/');
            const auto part = text.substr(0, slash);
            text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                // At the root there is nothing to drop, so "/../a" gives "/a".
                if (!parts.empty()) parts.pop_back();
                continue;
            }
            parts.push_back(part);
        }
    };
    if (!path.starts_with('/')) add(workingDirectory);
    add(path);
    if (parts.empty()) return "/";
    std::string result;
    for (const auto part : parts) {
        result += '/';
        result += part;
    }
    return result;
}

// Control characters become visible escapes, a tab "\x09" for example, and other bytes pass
// unchanged, a backslash included, so the result is for reading and not for turning back.
std::string printable(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    // Taken as unsigned because a negative char would index outside the digit table.
    const auto escape = [&](unsigned char byte) {
        result += "\\x";
        result += hex[byte >> 4];
        result += hex[byte & 0xf];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) {
            escape(byte);
        } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // U+0080 to U+009F in UTF-8: the C1 controls.
            escape(byte);
            // Moves past the second byte as well, so the loop does not write it again.
            escape(static_cast<unsigned char>(text[++i]));
        } else {
            result += text[i];
        }
    }
    return result;
}

} // namespace zelvane::PathText
