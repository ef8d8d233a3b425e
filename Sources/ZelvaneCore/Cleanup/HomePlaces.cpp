#include "ZelvaneCore/Cleanup/HomePlaces.h"

#include "ZelvaneCore/Cleanup/HomeFolder.h"
#include "ZelvaneCore/Text/PathText.h"
#include "ZelvaneCore/Text/UnicodeText.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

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

    // A place already resolved: it has no other name of its own.
    void addResolved(const std::string& real, std::vector<std::string>& into) const { keep(real, into); }

    // Whether `path` is the home or a folder holding it, the root included: as a key place it
    // would take in everything the user keeps.
    bool takesInHome(std::string_view path) const {
        return path == "/" || isAtOrBelow(home_.written(), path) || isAtOrBelow(home_.real(), path);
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

// How far the walk for links below the key places goes. A key folder holds a few dozen entries
// and a few links; the bounds only keep a huge or looping tree from slowing every context that
// is built, and every check from comparing against thousands of places.
constexpr int walkedEntries = 2000;
constexpr int walkedDepth = 8;
constexpr int followedLinks = 100;

// Dotfile managers link single key files, or one folder, into a key folder rather than the
// folder itself: wherever a link at any depth below a key place leads is a key place too, and
// is walked in turn, being one. A place already walked, or lying in one, is not walked again,
// so links that loop end the walk rather than repeat it.
void addLinkedKeys(std::vector<std::string>& keys, const Names& names, const HomePlaces::Resolver& resolve) {
    namespace fs = std::filesystem;
    std::vector<std::string> places; // where they really lie; grows as links are found
    for (const std::string& place : keys) {
        if (auto real = resolve(place)) places.push_back(std::move(*real));
    }
    std::vector<std::string> walked;
    int entriesLeft = walkedEntries;
    int linksLeft = followedLinks;
    for (std::size_t next = 0; next < places.size() && entriesLeft > 0; ++next) {
        const std::string place = places[next];
        if (std::any_of(walked.begin(), walked.end(), [&](const std::string& done) { return isAtOrBelow(place, done); })) {
            continue;
        }
        walked.push_back(place);
        std::error_code error;
        fs::recursive_directory_iterator entry(place, fs::directory_options::skip_permission_denied, error);
        for (; !error && entry != fs::recursive_directory_iterator() && entriesLeft > 0; entry.increment(error)) {
            --entriesLeft;
            if (entry.depth() + 1 >= walkedDepth) entry.disable_recursion_pending();
            std::error_code notLink;
            if (!entry->is_symlink(notLink)) continue;
            if (linksLeft-- == 0) return;
            auto target = resolve(entry->path().string());
            if (!target || names.takesInHome(*target)) continue;
            names.addResolved(*target, keys);
            places.push_back(std::move(*target));
        }
    }
}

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
    for (const char* variable : {"GNUPGHOME", "PASSWORD_STORE_DIR"}) {
        if (const auto folder = folderNamed(environment, variable)) names.add(*folder, places.keys);
    }
    if (resolve) addLinkedKeys(places.keys, names, resolve);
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
