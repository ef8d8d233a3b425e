// Written to match the platform's path helpers, so what the user sees is what the system
// would write: trailing slashes ignored when cutting a path, the home folder shown as "~".
#include "ZelvaneCore/Text/PathText.h"

#include "ZelvaneCore/Text/UnicodeText.h"
#include "ZelvaneCore/Text/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>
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

std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    if (path == "/") return path;
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string abbreviatingWithTilde(std::string_view path, std::string_view home) {
    if (home.empty() || home == "/") return std::string(path);
    if (path == home) return "~";
    if (path.starts_with(home) && path.size() > home.size() && path[home.size()] == '/') {
        return "~" + std::string(path.substr(home.size()));
    }
    return std::string(path);
}

namespace {

// `home` (absolute) with the part up to its last ".." resolved, the rest cleaned.
std::string lookedUp(const std::string& home) {
    std::size_t afterLastParent = 0;
    for (std::size_t at = 0; at <= home.size();) {
        const std::size_t slash = std::min(home.find('/', at), home.size());
        if (std::string_view(home).substr(at, slash - at) == "..") afterLastParent = slash;
        at = slash + 1;
    }
    if (afterLastParent == 0) return standardized(home, "/");
    const auto real = resolved(home.substr(0, afterLastParent));
    if (!real) return standardized(home, "/");
    std::string_view rest = std::string_view(home).substr(afterLastParent);
    while (rest.starts_with('/')) rest.remove_prefix(1);
    return standardized(rest, *real);
}

} // namespace

std::string homeFolder() {
    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env) {
        home = env;
    } else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
        home = entry->pw_dir;
    }
    // "/home//al/./" is "/home/al", so every place below the home is found under one name.
    if (home.starts_with('/')) return lookedUp(home);
    while (home.size() > 1 && home.ends_with('/')) home.pop_back();
    return home;
}

std::string userFolder(const char* variable, std::string_view belowHome) {
    if (const char* chosen = std::getenv(variable); chosen && *chosen == '/') return standardized(chosen, "/");
    return standardized(homeFolder() + "/" + std::string(belowHome), "/");
}

std::string dataFolder() { return userFolder("XDG_DATA_HOME", ".local/share"); }

std::string standardized(std::string_view path, std::string_view workingDirectory) {
    std::vector<std::string_view> parts;
    const auto add = [&](std::string_view text) {
        while (!text.empty()) {
            const auto slash = text.find('/');
            const auto part = text.substr(0, slash);
            text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
            if (part.empty() || part == ".") continue;
            if (part == "..") {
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

std::optional<std::string> workingDirectory() {
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

std::optional<std::string> absolute(std::string_view path) {
    if (path.empty()) return std::nullopt;
    if (path.starts_with('/')) return standardized(path, "/");
    const auto here = workingDirectory();
    if (!here) return std::nullopt;
    return standardized(path, *here);
}

std::optional<std::string> resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string result(real);
    std::free(real);
    return result;
}

namespace {

// A C1 control, a character that makes the terminal show the rest of the line in another order,
// or one that shows as nothing or breaks the line.
bool isHiding(char32_t c) { return (c >= 0x80 && c <= 0x9f) || UnicodeText::isUnseen(c); }

} // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        auto byte = static_cast<unsigned char>(text[at]);
        std::size_t length = Utf8::wellFormedLength(text, at);
        if (length == 1) {
            if (byte < 0x20 || byte == 0x7f) Utf8::appendEscaped(out, byte);
            else if (byte == '\\') out += "\\\\"; // so a name never reads as another's escaped bytes
            else out += char(byte);
        } else if (length > 1 && isHiding(Utf8::codePoint(text, at, length))) {
            for (std::size_t i = 0; i < length; ++i) Utf8::appendEscaped(out, static_cast<unsigned char>(text[at + i]));
        } else if (length > 1) {
            out.append(text.substr(at, length));
        } else {
            length = 1;
            // A byte that is not UTF-8 is written as its value: a terminal would show any of
            // them as the same replacement character, so "sub\xe9" and "sub\xe8" read apart,
            // and one in the C1 range is a control character to a terminal reading Latin-1.
            Utf8::appendEscaped(out, byte);
        }
        at += length;
    }
    return out;
}

} // namespace zelvane::PathText
