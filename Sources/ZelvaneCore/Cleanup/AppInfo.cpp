// Bundles are read through libplist, which takes XML and binary property lists alike.
#include "ZelvaneCore/Cleanup/AppInfo.h"

#include "ZelvaneCore/Text/PathText.h"
#include "ZelvaneCore/Cleanup/PlistNesting.h"

#include "ZelvaneCore/Platform/EntryNames.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <utility>
#include <unordered_set>

namespace zelvane {

namespace BundlePath {

std::string_view lastComponent(std::string_view path) { return PathText::lastPathComponent(path); }

std::string_view extension(std::string_view path) {
    std::string_view name = lastComponent(path);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

std::string_view stem(std::string_view path) {
    std::string_view name = lastComponent(path);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string standardized(std::string_view path) {
    bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
            continue;
        }
        if (part == ".." && absolute) continue; // nothing above the root
        parts.push_back(part);
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) result += '/';
        result += parts[i];
    }
    return result.empty() ? "." : result;
}

std::string join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

} // namespace BundlePath

namespace {

using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

// Far above any real Info.plist; a larger file is not one.
constexpr off_t maximumPlistSize = 16 * 1024 * 1024;

std::optional<std::string> readSmallFile(const std::string& path) {
    // O_NONBLOCK so a FIFO planted under the name cannot stall the listing.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> data;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maximumPlistSize) {
        std::string bytes(std::size_t(info.st_size), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got <= 0) break;
            done += std::size_t(got);
        }
        bytes.resize(done);
        data = std::move(bytes);
    }
    ::close(fd);
    return data;
}

std::optional<std::string> stringValue(plist_t dictionary, const char* key) {
    plist_t node = plist_dict_get_item(dictionary, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (!text) return std::nullopt;
    return std::string(text, std::size_t(length));
}

// Entry names of a folder in the order the file system gives them, hidden ones left out.
std::vector<std::string> visibleEntries(const std::string& folder) {
    std::vector<std::string> names = entryNames(folder);
    std::erase_if(names, [](const std::string& name) { return name.front() == '.'; });
    return names;
}

// The bundle's Info.plist as a dictionary; none when it is missing, too large or malformed.
Plist infoDictionary(const std::string& url) {
    Plist none(nullptr, &plist_free);
    auto bytes = readSmallFile(BundlePath::join(url, "Contents/Info.plist"));
    if (!bytes || bytes->empty() || !PlistNesting::isAcceptable(*bytes)) return none;
    plist_t raw = nullptr;
    plist_from_memory(bytes->data(), uint32_t(bytes->size()), &raw);
    Plist root(raw, &plist_free);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return none;
    return root;
}

// `folder` inside the bundle joined with the file name the plist gives under `key`.
std::optional<std::string> namedFile(const std::string& url, plist_t root, const char* key, std::string_view folder) {
    auto name = stringValue(root, key);
    if (!name || name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos ||
        name->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return BundlePath::join(BundlePath::join(url, folder), *name);
}

std::optional<std::string> namedFile(const std::string& url, const char* key, std::string_view folder) {
    const Plist root = infoDictionary(url);
    if (!root) return std::nullopt;
    return namedFile(url, root.get(), key, folder);
}

std::optional<std::string> programPath(const std::string& url, plist_t root) {
    return namedFile(url, root, "CFBundleExecutable", "Contents/MacOS");
}

// The app a bundle's Info.plist describes; none when it names no usable identifier.
std::optional<AppInfo> describedApp(const std::string& url, plist_t root) {
    auto bundleID = stringValue(root, "CFBundleIdentifier");
    if (!bundleID || bundleID->empty()) return std::nullopt;

    const std::string fileName(BundlePath::stem(url));
    auto name = stringValue(root, "CFBundleDisplayName");
    if (!name) name = stringValue(root, "CFBundleName");
    if (!name || name->empty()) name = fileName;

    auto version = stringValue(root, "CFBundleShortVersionString");
    if (!version) version = stringValue(root, "CFBundleVersion");

    return AppInfo{url, std::move(*bundleID), std::move(*name), version.value_or("")};
}

} // namespace

std::optional<AppInfo> AppInfo::read(const std::string& url) {
    if (BundlePath::extension(url) != "app") return std::nullopt;
    const Plist root = infoDictionary(url);
    if (!root) return std::nullopt;
    return describedApp(url, root.get());
}

std::optional<std::string> AppInfo::executablePath(const std::string& url) {
    return namedFile(url, "CFBundleExecutable", "Contents/MacOS");
}

std::optional<std::string> AppInfo::iconPath(const std::string& url) {
    auto path = namedFile(url, "CFBundleIconFile", "Contents/Resources");
    if (path && BundlePath::extension(*path).empty()) *path += ".icns";
    return path;
}

std::vector<AppInfo> AppInfo::installed(const std::vector<std::string>& folders) {
    std::vector<AppInfo> apps;
    for (ListedApp& one : listed(folders)) apps.push_back(std::move(one.app));
    return apps;
}

std::vector<ListedApp> AppInfo::listed(const std::vector<std::string>& folders, const Loop& loop) {
    std::vector<std::string> candidates;
    for (const std::string& folder : folders) {
        for (const std::string& entry : visibleEntries(folder)) {
            std::string path = BundlePath::join(folder, entry);
            if (BundlePath::extension(entry) == "app") {
                candidates.push_back(std::move(path));
            } else {
                for (const std::string& inner : visibleEntries(path)) {
                    if (BundlePath::extension(inner) == "app") candidates.push_back(BundlePath::join(path, inner));
                }
            }
        }
    }

    // Each candidate is read into a slot of its own, so the reads may run side by side; what
    // each read found is then taken in the order the candidates were met.
    struct Found {
        std::optional<ListedApp> bundle;
        std::optional<std::pair<dev_t, ino_t>> file;
    };
    std::vector<Found> found(candidates.size());
    const auto readOne = [&](std::size_t i) {
        const std::string& candidate = candidates[i];
        const Plist root = infoDictionary(candidate);
        if (!root) return;
        auto app = describedApp(candidate, root.get());
        if (!app) return;
        found[i].bundle = ListedApp{std::move(*app), programPath(candidate, root.get())};
        struct stat file {};
        if (::stat(candidate.c_str(), &file) == 0) found[i].file = std::pair{file.st_dev, file.st_ino};
    };
    if (loop) {
        loop(candidates.size(), readOne);
    } else {
        for (std::size_t i = 0; i < candidates.size(); ++i) readOne(i);
    }

    // A bundle is one app however many ways lead to it: by its file (device and inode), so a
    // folder that links to itself or to another application folder lists nothing twice; by its
    // path where the file cannot be examined.
    std::vector<ListedApp> apps;
    std::set<std::pair<dev_t, ino_t>> seenFiles;
    std::unordered_set<std::string> seenPaths;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!found[i].bundle) continue;
        const bool isNew = found[i].file ? seenFiles.insert(*found[i].file).second
                                         : seenPaths.insert(BundlePath::standardized(candidates[i])).second;
        if (isNew) apps.push_back(std::move(*found[i].bundle));
    }
    return apps;
}

} // namespace zelvane
