// Paths as the command-line modes take them in and write them out: a given path made
// absolute and plain, and any name made safe to print on one terminal line.
#pragma once

#include <string>
#include <string_view>

namespace zelvane::PathText {

// `path` resolved against `workingDirectory` when relative, with "." and ".." components
// and repeated or trailing slashes removed, without touching the file system.
std::string standardized(std::string_view path, std::string_view workingDirectory);

// Each control character (C0, DEL, C1) written as "\x" and two lowercase hex digits per byte,
// so one name stays one line and cannot drive the terminal; every other byte as it is.
std::string printable(std::string_view text);

} // namespace zelvane::PathText
