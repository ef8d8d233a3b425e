// Path operations on plain strings, as the platform's own path helpers do them: no file-system
// access, so they work on paths that no longer exist.
#pragma once

#include <string>
#include <string_view>

namespace zelvane::PathText {

// The path without its last component: "/a/b" gives "/a", "/a" and "/" give "/", "b" gives "".
std::string deletingLastPathComponent(std::string_view path);

// The home folder at the start of a path written as "~".
std::string abbreviatingWithTilde(std::string_view path, std::string_view home);

// The current user's home folder, without a trailing slash.
std::string homeFolder();

} // namespace zelvane::PathText
