// One installed application bundle as read from its Info.plist, and the listing of the bundles
// in a set of application folders.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

struct ListedApp;

struct AppInfo {
    std::string url;      // the bundle's path as listed or given; not standardized
    std::string bundleID; // never empty
    std::string name;
    std::string version;

    const std::string& id() const { return url; }
    bool operator==(const AppInfo&) const = default;

    // Empty when `url` does not name an ".app" bundle with a usable identifier.
    static std::optional<AppInfo> read(const std::string& url);

    // Calls `body(i)` for every i below `count` and returns when all calls have returned; it
    // may make them on several threads at once.
    using Loop = std::function<void(std::size_t count, const std::function<void(std::size_t)>& body)>;

    // Every bundle in `folders` and one level inside their plain sub-folders, each once, in the
    // order met. The folders are listed on the calling thread; the bundles' Info.plists are
    // read through `loop` when one is given, so they can be read side by side, and the list is
    // the same either way.
    static std::vector<AppInfo> installed(const std::vector<std::string>& folders);
    static std::vector<ListedApp> listed(const std::vector<std::string>& folders, const Loop& loop = {});

    // Files a bundle names in its Info.plist: the program it runs ("CFBundleExecutable", in
    // Contents/MacOS) and its icon ("CFBundleIconFile", in Contents/Resources, ".icns" added
    // when the name has no extension). None when the key is missing or is not one plain file
    // name, so a bundle cannot point outside itself.
    static std::optional<std::string> executablePath(const std::string& url);
    static std::optional<std::string> iconPath(const std::string& url);
};

// One listed bundle: the app and the program its Info.plist names, from one reading of it.
struct ListedApp {
    AppInfo app;
    std::optional<std::string> program; // as `AppInfo::executablePath` gives it
};

namespace BundlePath {

// The path's last component, ignoring trailing slashes.
std::string_view lastComponent(std::string_view path);
// The text after the last dot of the last component; empty when there is none or when the dot
// opens the name (".app" is a hidden file, not an extension).
std::string_view extension(std::string_view path);
// The last component without its extension and the dot before it.
std::string_view stem(std::string_view path);
// The path with "." and ".." components and repeated slashes removed; links are not resolved.
std::string standardized(std::string_view path);
std::string join(std::string_view folder, std::string_view name);

} // namespace BundlePath

} // namespace zelvane
