// The folders of the user's Library where apps keep their data, a one-time listing of them,
// and the rules that tell which entries belong to which app.
#pragma once

#include "ZelvaneCore/Cleanup/AppInfo.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zelvane {

// Declaration order is the order of every listing and search over the Library.
enum class LibraryLocation : std::uint8_t {
    applicationSupport,
    caches,
    preferences,
    hostPreferences,
    logs,
    savedState,
    containers,
    groupContainers,
    httpStorages,
    webKit,
    cookies,
    launchAgents,
    scripts,
};

inline constexpr std::array<LibraryLocation, 13> allLibraryLocations{
    LibraryLocation::applicationSupport, LibraryLocation::caches,          LibraryLocation::preferences,
    LibraryLocation::hostPreferences,    LibraryLocation::logs,            LibraryLocation::savedState,
    LibraryLocation::containers,         LibraryLocation::groupContainers, LibraryLocation::httpStorages,
    LibraryLocation::webKit,             LibraryLocation::cookies,         LibraryLocation::launchAgents,
    LibraryLocation::scripts,
};

// The folder's path below the Library folder, e.g. "Preferences/ByHost".
std::string_view rawValue(LibraryLocation location);
std::string_view title(LibraryLocation location);
// Entries here may belong to an app by carrying its plain name.
bool matchesByName(LibraryLocation location);
// The app rebuilds what is here by itself when it is deleted.
bool isRegenerable(LibraryLocation location);
// Exactly the thirteen folder names; letter case counts.
std::optional<LibraryLocation> libraryLocationFromRaw(std::string_view raw);

// One Library entry attributed to an app or to a leftover group.
struct RelatedItem {
    std::string url; // Library folder + the location's folder + the entry's name
    LibraryLocation location = LibraryLocation::applicationSupport;

    const std::string& id() const { return url; }
    bool operator==(const RelatedItem&) const = default;
};

struct LibraryIndex {
    std::string library;
    // Every location is a key; the names lie directly in its folder, in the file system's
    // order, hidden ones included; empty for a missing or unreadable folder.
    std::map<LibraryLocation, std::vector<std::string>> names;

    // Lists the thirteen folders of `library` once.
    explicit LibraryIndex(std::string library);
    // An index of names already known; locations left out are empty.
    LibraryIndex(std::string library, std::map<LibraryLocation, std::vector<std::string>> names);

    // The reverse-DNS identifier an entry was named after: file suffixes, app-group prefixes
    // and ten-character team prefixes dropped. The same rules hold in every location.
    static std::string identifier(std::string_view name, LibraryLocation in);

    // The entries that belong to `app`; `otherInstalledIDs` may hold the app's own identifier.
    std::vector<RelatedItem> items(const AppInfo& app, const std::unordered_set<std::string>& otherInstalledIDs) const;

    RelatedItem item(LibraryLocation location, std::string_view name) const;
};

} // namespace zelvane
