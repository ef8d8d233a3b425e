// Path operations on plain strings, with no file-system access, so they work on paths that no
// longer exist; and paths made safe to print on one terminal line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvane::PathText {

// The path without its last component: "/a/b" gives "/a", "/a" and "/" give "/", "b" gives "".
std::string deletingLastPathComponent(std::string_view path);

// The last component, trailing slashes ignored: "/a/b/" gives "b", "/" gives "/", "b" gives "b".
std::string_view lastPathComponent(std::string_view path);

// The home folder at the start of a path written as "~".
std::string abbreviatingWithTilde(std::string_view path, std::string_view home);

// The current user's home folder, cleaned of repeated slashes and "." and without a trailing
// slash: the one name every mode, the window and the assistant judge the home by. A ".." is taken
// as the file system takes it, from where the folder before it really lies (a link there leads
// out of the folder its text names); only when that folder cannot be found is the text cleaned.
std::string homeFolder();

// One of the user's folders, as the desktop finds it: the one the XDG `variable` names when that
// is an absolute path, else `belowHome` in the home; cleaned as the home is, in the file system's
// own bytes.
std::string userFolder(const char* variable, std::string_view belowHome);

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share.
std::string dataFolder();

// `path` resolved against `workingDirectory` when relative, with "." and ".." components
// and repeated or trailing slashes removed, without touching the file system.
std::string standardized(std::string_view path, std::string_view workingDirectory);

// The folder the process runs in; none when it was removed or cannot be named.
std::optional<std::string> workingDirectory();

// `path` standardized against the folder the process runs in; none when the path is relative
// and that folder cannot be named, so a relative path never quietly means some other folder,
// and none for an empty path, which names no folder at all.
std::optional<std::string> absolute(std::string_view path);

// The absolute path of what `path` names, with every symbolic link on the way and at its end
// resolved; none when it does not exist.
std::optional<std::string> resolved(const std::string& path);

// Each control character (C0, DEL, C1), each format character (Cf, the bidirectional controls
// among them) and each line or paragraph separator written as "\x" and two lowercase hex digits
// per byte, so one name stays one line, cannot drive the terminal, cannot turn the rest of its
// line around and never reads like a name without the character. Each byte that is not UTF-8
// is written the same way, so names that differ only in such bytes read apart, and a backslash
// is written "\\", so no name reads as another's escaped bytes; every other byte as it is. Such a
// character in UTF-8 shows each of its bytes.
std::string printable(std::string_view text);

} // namespace zelvane::PathText
