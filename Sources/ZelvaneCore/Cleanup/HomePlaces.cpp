#include "ZelvaneCore/Cleanup/HomePlaces.h"

#include "ZelvaneCore/Cleanup/HomeFolder.h"
#include "ZelvaneCore/Text/PathText.h"
#include "ZelvaneCore/Text/UnicodeText.h"

#include <algorithm>
#include <cstdlib>

namespace zelvane {
namespace {

// The XDG variable that moves each shared folder out of its place below the home.
struct Moved {
    const char* variable;
    std::string_view below; // its place below the home when the variable is not set
};
constexpr std::array<Moved, 4> movedFolders{{{"XDG_DATA_HOME", "/.local/share"},
                                             {"XDG_CONFIG_HOME", "/.config"},
                                             {"XDG_CACHE_HOME", "/.cache"},
                                             {"XDG_STATE_HOME", "/.local/state"}}};

// The folder a variable names, cleaned as the home is; a relative one names none (the
// variables are defined as absolute paths, and a relative one is to be ignored).
std::optional<std::string> folderNamed(const HomePlaces::Environment& environment, const char* variable) {
    const auto value = environment ? environment(variable) : std::nullopt;
    if (!value || !value->starts_with('/')) return std::nullopt;
    return PathText::standardized(*value, "/");
}

bool isAtOrBelow(std::string_view path, std::string_view folder) {
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// Collects each place under its every name: as written, where its links lead, and either of
// these named through the home as written when it lies in the home's real place; composed, as
// the check names the paths it judges. "/" is never a place: it would take in everything.
class Names {
public:
    Names(const std::string& home, const HomePlaces::Resolver& resolve)
        : resolve_(resolve), home_(home, resolve ? resolve(home) : std::nullopt) {}

    void add(const std::string& written, std::vector<std::string>& into) const {
        keep(written, into);
        if (!resolve_) return;
        if (const auto real = resolve_(written)) keep(*real, into);
    }

private:
    void keep(const std::string& path, std::vector<std::string>& into) const {
        for (const std::string& name : {UnicodeText::nfc(path), UnicodeText::nfc(home_.asWritten(path))}) {
            if (name == "/" || !name.starts_with('/')) continue;
            if (std::find(into.begin(), into.end(), name) == into.end()) into.push_back(name);
        }
    }

    const HomePlaces::Resolver& resolve_;
    HomeFolder home_;
};

} // namespace

HomePlaces HomePlaces::find(const std::string& home, const Environment& environment, const Resolver& resolve) {
    HomePlaces places;
    const Names names(home, resolve);
    constexpr std::string_view dataBelow = "/.local/share";
    const auto dataHome = folderNamed(environment, "XDG_DATA_HOME");
    for (const std::string_view folder : keyFolders) {
        names.add(home + std::string(folder), places.keys);
        // The keyrings and wallets live in the data folder, wherever that is put.
        if (dataHome && folder.starts_with(std::string(dataBelow) + "/")) {
            names.add(*dataHome + std::string(folder.substr(dataBelow.size())), places.keys);
        }
    }
    for (const std::string_view folder : sharedFolders) names.add(home + std::string(folder), places.shared);
    for (const Moved& moved : movedFolders) {
        if (const auto folder = folderNamed(environment, moved.variable)) names.add(*folder, places.shared);
    }
    return places;
}

HomePlaces HomePlaces::find(const std::string& home) {
    const Environment environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value || !*value) return std::nullopt;
        return std::string(value);
    };
    return find(home, environment, PathText::resolved);
}

bool HomePlaces::holdsKeysAt(std::string_view path) const {
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& place) { return isAtOrBelow(path, place); });
}

bool HomePlaces::holdsKeysInside(std::string_view path) const {
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& place) {
        return place.size() > path.size() && isAtOrBelow(place, path);
    });
}

bool HomePlaces::isShared(std::string_view path) const {
    return std::find(shared.begin(), shared.end(), path) != shared.end();
}

} // namespace zelvane
