// The places in a home that the safety check guards under every name they go by: the folders
// that keep keys and passwords, and the folders every app keeps its files in. Each is found
// where it really lies, once, so the check compares text alone: under the home as written,
// where the XDG variables move it, and where a link leads (a key folder is often a link into
// a folder of dotfiles, or holds links to the key files kept there).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

struct HomePlaces {
    // The value of an environment variable; none when it is not set.
    using Environment = std::function<std::optional<std::string>(const char* name)>;
    // A path with every symbolic link resolved; none when it cannot be.
    using Resolver = std::function<std::optional<std::string>(const std::string&)>;

    // Below the home, each with everything in it: the keys of ssh and GnuPG, the desktop's
    // password keyrings (GNOME's and KDE's), the password store and the certificate database.
    // Losing them locks the user out of machines, mail and accounts, and nothing recreates them.
    static constexpr std::array<std::string_view, 6> keyFolders{"/.ssh",            "/.gnupg", "/.local/share/keyrings",
                                                                "/.password-store", "/.pki",   "/.local/share/kwalletd"};
    // Below the home, each folder itself: where every app keeps its data, settings, state and
    // caches. What lies inside them is judged one app's item at a time.
    static constexpr std::array<std::string_view, 5> sharedFolders{"/.local", "/.local/share", "/.local/state",
                                                                   "/.config", "/.cache"};

    // Absolute paths; each of them, and all below it, holds keys or passwords.
    std::vector<std::string> keys;
    // Absolute paths; each of them itself is where every app keeps its files.
    std::vector<std::string> shared;

    // The places of `home` (absolute, without a trailing slash) as the environment names them
    // and as `resolve` finds them, with where each link below a key place leads, looked for on
    // the file system within a bound. With no resolver, the places as written.
    static HomePlaces find(const std::string& home, const Environment& environment, const Resolver& resolve);
    // The same from this process's environment and the real file system.
    static HomePlaces find(const std::string& home);

    // Whether `path` is one of the key places or lies below one.
    bool holdsKeysAt(std::string_view path) const;
    // Whether one of the key places lies somewhere below `path`.
    bool holdsKeysInside(std::string_view path) const;
    // Whether `path` is one of the shared folders itself.
    bool isShared(std::string_view path) const;
};

} // namespace zelvane
