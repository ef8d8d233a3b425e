// The Library's app folders and the attribution of their entries to apps.
#include "ZelvaneCore/Cleanup/LibraryIndex.h"

#include "ZelvaneCore/Platform/EntryNames.h"
#include "ZelvaneCore/Text/UnicodeText.h"

#include <algorithm>

namespace zelvane {

namespace {

// Lists the app folders of one Library once and decides which entries belong to which app. The
// constructors fill the map of names; the attribution walks it in the order of
// allLibraryLocations, reduces each name to an identifier, and accepts a match with the app's
// identifier or, in some folders, with its plain name. Facts about a location are looked up by its
// position in the enum, so the enum, the table and the list of locations must change together.
struct LocationFacts {
    std::string_view raw;
    std::string_view title;
    bool matchesByName;
    bool isRegenerable;
};

const LocationFacts& facts(LibraryLocation location) {
    static const std::array<LocationFacts, 13> table{{
        {"Application Support", "App data", true, false},
        {"Caches", "Cache", true, true},
        {"Preferences", "Preferences", false, false},
        {"Preferences/ByHost", "Preferences", false, false},
        {"Logs", "Logs", true, true},
        {"Saved Application State", "Saved window state", false, true},
        {"Containers", "Sandbox container", false, false},
        {"Group Containers", "Shared container", false, false},
        {"HTTPStorages", "Web data", false, true},
        {"WebKit", "Web data", false, true},
        {"Cookies", "Web data", false, true},
        {"LaunchAgents", "Background agent", false, false},
        {"Application Scripts", "App scripts", false, false},
    }};
    // The enumerator itself is the index, so rows stand in declaration order: savedState has the
    // value 5 and reads the sixth row.
    return table[std::size_t(location)];
}

bool isTeamPrefix(std::string_view piece) {
    if (piece.size() != 10) return false;
    for (char c : piece) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

bool isOrBelow(std::string_view identifier, std::string_view parent) {
    // The dot after the parent marks a component boundary: "com.example.Edit" covers
    // "com.example.Edit.helper" but not "com.example.Editor". The size test comes first so that
    // the index stays in range.
    return identifier == parent ||
           (identifier.size() > parent.size() && identifier.starts_with(parent) && identifier[parent.size()] == '.');
}

} // namespace

std::string_view rawValue(LibraryLocation location) { return facts(location).raw; }
std::string_view title(LibraryLocation location) { return facts(location).title; }
bool matchesByName(LibraryLocation location) { return facts(location).matchesByName; }
bool isRegenerable(LibraryLocation location) { return facts(location).isRegenerable; }

std::optional<LibraryLocation> libraryLocationFromRaw(std::string_view raw) {
    for (LibraryLocation location : allLibraryLocations) {
        if (rawValue(location) == raw) return location;
    }
    return std::nullopt;
}

LibraryIndex::LibraryIndex(std::string library) : library(std::move(library)) {
    for (LibraryLocation location : allLibraryLocations) {
        // The parameter of the same name has been moved from by now, so the path must come from
        // the member.
        names[location] = entryNames(BundlePath::join(this->library, rawValue(location)));
    }
}

LibraryIndex::LibraryIndex(std::string library, std::map<LibraryLocation, std::vector<std::string>> known)
    : library(std::move(library)), names(std::move(known)) {
    for (LibraryLocation location : allLibraryLocations) names[location]; // every location is a key
}

std::string LibraryIndex::identifier(std::string_view name, LibraryLocation) {
    // Each suffix is tried once, in this order: "x.savedState.plist" is reduced to "x", but
    // "x.plist.savedState" keeps its ".plist".
    for (std::string_view suffix : {".plist", ".savedState", ".binarycookies"}) {
        if (name.ends_with(suffix)) name.remove_suffix(suffix.size());
    }
    // Prefixes can be stacked, so the loop runs until a round removes nothing.
    // "ABCDE12345.group.com.example.Editor" loses the team in the first round and "group." in the
    // second. Every further round starts from a shorter name, so the loop ends.
    for (;;) {
        bool changed = false;
        for (std::string_view prefix : {"group.", "groups."}) {
            if (name.starts_with(prefix)) {
                name.remove_prefix(prefix.size());
                changed = true;
            }
        }
        // The first non-empty run before a dot, and everything after that dot.
        std::size_t start = name.find_first_not_of('.');
        if (start != std::string_view::npos) {
            std::size_t dot = name.find('.', start);
            // A team prefix is dropped only when something follows its dot, so a name is not
            // reduced to nothing here.
            if (dot != std::string_view::npos && dot + 1 < name.size() &&
                isTeamPrefix(name.substr(start, dot - start))) {
                name.remove_prefix(dot + 1);
                continue;
            }
        }
        if (!changed) break;
    }
    return std::string(name);
}

RelatedItem LibraryIndex::item(LibraryLocation location, std::string_view name) const {
    return RelatedItem{BundlePath::join(BundlePath::join(library, rawValue(location)), name), location};
}

std::vector<RelatedItem> LibraryIndex::items(const AppInfo& app,
                                             const std::unordered_set<std::string>& otherInstalledIDs) const {
    // Companion apps installed on their own (agents, extensions) claim their own entries.
    std::vector<std::string_view> children;
    for (const std::string& other : otherInstalledIDs) {
        // The strict size test keeps the app's own identifier, which may be in the set, from
        // becoming its own child and taking every entry away. The views point into the caller's
        // set, which outlives this call.
        if (other.size() > app.bundleID.size() && isOrBelow(other, app.bundleID)) children.push_back(other);
    }
    // An app with a shorter name claims entries by identifier only, since one or two characters
    // would match unrelated folders too easily.
    const bool byName = UnicodeText::characterCount(app.name) >= 3;

    std::vector<RelatedItem> result;
    for (LibraryLocation location : allLibraryLocations) {
        auto found = names.find(location);
        if (found == names.end()) continue;
        for (const std::string& name : found->second) {
            std::string id = identifier(name, location);
            // With "com.example.Editor.helper" installed, the entry
            // "com.example.Editor.helper.data" goes to the helper, while "com.example.Editor.data"
            // stays with the editor.
            bool belongs = isOrBelow(id, app.bundleID) &&
                           std::none_of(children.begin(), children.end(),
                                        [&](std::string_view child) { return isOrBelow(id, child); });
            // The whole entry name is compared, not the reduced identifier, and the claims of
            // companion apps play no part.
            if (!belongs && byName && matchesByName(location)) belongs = UnicodeText::equalIgnoringCase(name, app.name);
            if (belongs) result.push_back(item(location, name));
        }
    }
    return result;
}

} // namespace zelvane
