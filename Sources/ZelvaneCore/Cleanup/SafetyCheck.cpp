// Paths and names are compared in their composed Unicode form, so a name typed one way and
// stored the other still matches; nothing else about a path is normalized, and a trailing
// slash deliberately matches none of the folder rules.
#include "ZelvaneCore/Cleanup/SafetyCheck.h"

#include "ZelvaneCore/Cleanup/AppInfo.h"
#include "ZelvaneCore/Cleanup/HomeFolder.h"
#include "ZelvaneCore/Cleanup/HomePlaces.h"
#include "ZelvaneCore/Cleanup/LibraryIndex.h"
#include "ZelvaneCore/Text/PathText.h"
#include "ZelvaneCore/Cleanup/Rulebook.h"
#include "ZelvaneCore/Text/UnicodeText.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zelvane::SafetyCheck {
namespace {

using Verdict = SafetyReport::Verdict;
using Paths = std::unordered_set<std::string_view>;

// Folders the system needs as they are: the macOS ones and this platform's (the roots of its
// system trees, and the folders that hold homes, mounts and scratch space).
const Paths& macFolders() {
    // Matched as whole paths, so "/Library" is found here while "/Library/Fonts" is not; what lies
    // below these folders is left to the tree prefixes and the later rules in addPlace.
    static const Paths paths{"/",       "/System",      "/Library", "/usr",         "/bin",
                             "/sbin",   "/private",     "/private/var", "/private/etc", "/Applications",
                             "/Users",  "/Users/Shared", "/opt",     "/Volumes",     "/cores"};
    return paths;
}
const Paths& platformFolders() {
    // "/home", "/root", "/mnt", "/media" and "/tmp" appear here but not in platformTrees: the
    // folder itself is blocked, yet its contents are not refused as part of a system tree.
    static const Paths paths{"/boot", "/dev", "/etc", "/lib",  "/lib32", "/lib64", "/libx32", "/proc", "/run",
                             "/srv",  "/sys", "/var", "/home", "/root",  "/mnt",   "/media",  "/tmp"};
    return paths;
}

// Whole trees that belong to the system; on this platform only trees that never hold a home.
constexpr std::array<std::string_view, 6> macTrees{"/System/",         "/bin/", "/sbin/", "/private/etc/",
                                                   "/private/var/db/", "/usr/"};
// The closing slash keeps "/lib/" from matching "/lib64/x". The array size must equal the number
// of entries: a spare slot would hold an empty prefix, which every path starts with, and would
// turn the whole disk into system.
constexpr std::array<std::string_view, 12> platformTrees{"/boot/",   "/dev/",  "/etc/", "/lib/", "/lib32/", "/lib64/",
                                                         "/libx32/", "/proc/", "/run/", "/srv/", "/sys/",   "/var/"};

// Names are relative to the home's Library and compared with everything after it, so "Containers"
// matches but "Containers/x/Caches" does not.
const Paths& sharedLibraryFolders() {
    static const Paths names{"Application Support", "Preferences", "Containers", "Group Containers",
                             "Keychains",           "Mobile Documents", "CloudStorage", "Mail",
                             "Messages",            "Accounts",    "Calendars",  "Application Scripts",
                             "Caches",              "Logs",        "Saved Application State", "LaunchAgents",
                             "Photos"};
    return names;
}

constexpr std::array<std::string_view, 6> personalFolders{"Documents", "Desktop", "Downloads",
                                                          "Pictures",  "Movies",  "Music"};

struct Library {
    std::string_view ending;
    std::string_view displayName;
};
// Endings are tested with ends_with, so a spare empty slot would match every name. Keep the size
// in step with the entries.
constexpr std::array<Library, 6> libraries{{{".photoslibrary", "Photos library"},
                                            {".musiclibrary", "Music library"},
                                            {".tvlibrary", "TV library"},
                                            {".imovielibrary", "iMovie library"},
                                            {".fcpbundle", "Final Cut Pro library"},
                                            {".logicx", "Logic project"}}};

// The character after the folder must be a slash, so "/usr/localhost" is not below "/usr/local".
// Pass the folder without a closing slash; "/" as the folder matches only itself.
bool isAtOrBelow(std::string_view path, std::string_view folder) {
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

bool startsWithAny(std::string_view path, std::span<const std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view prefix) { return path.starts_with(prefix); });
}

// The app pointer leads into the vector given to ownership, so it must not outlive that vector.
struct Ownership {
    LibraryLocation location;
    const AppInfo* app; // none when no installed app claims the entry
};

// Longest folder names first, so "Preferences/ByHost" is tried before "Preferences".
const std::vector<LibraryLocation>& locationsByLength() {
    // ownership stops at the first location whose prefix fits. If "Preferences" came first, a file
    // in "Preferences/ByHost" would be looked up under the entry name "ByHost" instead of its own.
    static const std::vector<LibraryLocation> ordered = [] {
        std::vector<LibraryLocation> locations(allLibraryLocations.begin(), allLibraryLocations.end());
        std::stable_sort(locations.begin(), locations.end(), [](LibraryLocation a, LibraryLocation b) {
            return UnicodeText::characterCount(rawValue(a)) > UnicodeText::characterCount(rawValue(b));
        });
        return locations;
    }();
    return ordered;
}

// Finds the Library location a path lies in, then the installed app that claims its entry there.
// No result means the path is in no known location; a result with a null app means the location is
// known but nobody claims the entry. judge treats these two cases differently.
std::optional<Ownership> ownership(std::string_view path, const std::string& library, const std::vector<AppInfo>& apps) {
    for (const LibraryLocation location : locationsByLength()) {
        const std::string prefix = library + "/" + std::string(rawValue(location)) + "/";
        if (!path.starts_with(prefix)) continue;

        // Only the first component below the location counts: for "Caches/com.a.b/x/y" the entry
        // is "com.a.b", so anything deep inside is owned by whoever owns the top entry. Repeated
        // slashes are skipped first, or the entry would come out empty.
        std::string_view rest = path.substr(prefix.size());
        while (rest.starts_with('/')) rest.remove_prefix(1);
        const std::string_view entry = rest.substr(0, rest.find('/'));
        if (entry.empty()) return std::nullopt;

        const std::string identifier = LibraryIndex::identifier(entry, location);
        const AppInfo* owner = nullptr;
        for (const auto& app : apps) {
            // A bundle ID claims itself and whatever continues it after a dot: "com.a.app" claims
            // "com.a.app.helper" but not "com.a.apple".
            const bool claims = identifier == app.bundleID ||
                                (identifier.starts_with(app.bundleID) && identifier.size() > app.bundleID.size() &&
                                 identifier[app.bundleID.size()] == '.');
            // The longest claiming ID wins. With "com.a.app" and "com.a.app.pro" both installed,
            // "com.a.app.pro.cache" goes to the second, whatever the order of the list.
            if (claims && (!owner || UnicodeText::characterCount(app.bundleID) >
                                         UnicodeText::characterCount(owner->bundleID))) {
                owner = &app;
            }
        }
        // The app's display name is only a fallback, for locations that allow it and when no
        // bundle ID claimed the entry. Names under three characters are skipped, and the first app
        // that matches is taken.
        if (!owner && matchesByName(location)) {
            for (const auto& app : apps) {
                if (UnicodeText::characterCount(app.name) >= 3 && UnicodeText::equalIgnoringCase(app.name, entry)) {
                    owner = &app;
                    break;
                }
            }
        }
        return Ownership{location, owner};
    }
    return std::nullopt;
}

// Collects reasons in the order they are found; the final verdict is the greatest one added, so a
// further reason can raise the verdict but not lower it.
class Reasons {
public:
    void add(Verdict verdict, std::string text) { list_.emplace_back(verdict, std::move(text)); }
    bool empty() const { return list_.empty(); }

    // Needs at least one reason, as it reads the front of the list; judge handles the empty case
    // itself. The texts are moved out, so the object is spent afterwards. The stable sort keeps
    // reasons of equal verdict in the order they were added.
    SafetyReport report() && {
        std::stable_sort(list_.begin(), list_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        SafetyReport result{list_.front().first, {}};
        for (auto& [verdict, text] : list_) result.reasons.push_back(std::move(text));
        return result;
    }

private:
    std::vector<std::pair<Verdict, std::string>> list_;
};

bool isSharedFolder(std::string_view path, const std::string& library, const HomePlaces& places) {
    if (path.starts_with(library + "/") && sharedLibraryFolders().contains(path.substr(library.size() + 1))) return true;
    return places.isShared(path);
}

// Where the item lies: the first matching place decides. What lies in the folder of homes
// (/var/home) belongs to its users, not to the system tree around it; a home elsewhere in /var
// is a program's own folder and leaves the system's verdicts as they are. Keys kept among
// installed software (a key folder linked into /opt) are still keys, and a folder that holds
// keys somewhere inside is never deleted unseen, wherever it lies.
void addPlace(Reasons& reasons, const std::string& path, const std::string& home, const std::string& library,
              const HomePlaces& places) {
    // Switches off only the system tree branch below. The exact folder matches are tested before
    // it and stay blocked even when this is true.
    const bool homesRule = HomeFolder(home).outranksSystemAt(path) || HomeFolder::isInHomesFolder(path);
    if (macFolders().contains(path) || platformFolders().contains(path) || path == home || path == library) {
        reasons.add(Verdict::blocked, "The system needs this folder. Remove items inside it instead.");
    } else if ((isAtOrBelow(path, "/usr/local") || path.starts_with("/opt/")) && !places.holdsKeysAt(path)) {
        // Has to be tested before the system trees, since "/usr/local/bin" also starts with
        // "/usr/" and would otherwise be blocked.
        reasons.add(Verdict::check, "Software installed from the command line lives here.");
    } else if (!homesRule && (startsWithAny(path, macTrees) || startsWithAny(path, platformTrees))) {
        reasons.add(Verdict::blocked,
                    "Part of the system. Removing it can stop this computer from starting or apps from working.");
    } else if (isAtOrBelow(path, library + "/Keychains") || places.holdsKeysAt(path)) {
        // Key folders under "/opt/" arrive here because the software branch above turns them away.
        reasons.add(Verdict::blocked, "Holds your saved passwords and certificates.");
    } else if (isSharedFolder(path, library, places)) {
        reasons.add(Verdict::blocked,
                    "Every app keeps its files in this folder. Remove one app\u2019s items inside it instead.");
    } else if (places.holdsKeysInside(path)) {
        reasons.add(Verdict::check, "Your saved passwords and certificates are kept in a folder inside it.");
    } else if (path.starts_with("/Library/") || path.starts_with("/private/")) {
        // Catches what the narrower private trees above left over: "/private/etc/x" has normally
        // been blocked by now, while "/private/tmp/x" gets this milder verdict.
        reasons.add(Verdict::check, "Shared by all users of this computer and used by installed software.");
    } else if (PathText::deletingLastPathComponent(path) == library) {
        reasons.add(Verdict::check, "A whole section of your Library, where apps and the system keep their data.");
    }
}

// Gathers every reason that applies to one path and lets the greatest verdict decide. It looks at
// the path as given and follows no links; evaluate calls it once or twice with different names for
// the same item.
SafetyReport judge(const FileNode::Ptr& node, const SafetyContext& context) {
    const auto rawPath = node && node->isReal() ? node->path() : std::nullopt;
    if (!rawPath) return SafetyReport{Verdict::blocked, {"This is not a file or folder that can be deleted."}};

    const std::string path = UnicodeText::nfc(*rawPath);
    const std::string home = UnicodeText::nfc(context.home);
    const std::string library = home + "/Library";
    const std::string name = UnicodeText::nfc(node->name);
    Reasons reasons;

    // The places below the home as the check is given it, whatever the context found besides.
    HomePlaces places = HomePlaces::find(home, nullptr, nullptr);
    // Appended to the places found from the home itself, so the context can widen what counts as
    // keys or shared but cannot remove anything.
    places.keys.insert(places.keys.end(), context.places.keys.begin(), context.places.keys.end());
    places.shared.insert(places.shared.end(), context.places.shared.begin(), context.places.shared.end());
    addPlace(reasons, path, home, library, places);

    // The slash after the home matters: for the home "/home/a", the path "/home/ab/x" belongs to
    // someone else although it starts with the same letters.
    if (path != home && !path.starts_with(home + "/")) {
        if ((path.starts_with("/Users/") && !isAtOrBelow(path, "/Users/Shared")) || path.starts_with("/home/") ||
            HomeFolder::isInHomesFolder(path)) {
            reasons.add(Verdict::check, "Belongs to another user of this computer.");
        }
    }

    // Only the folder itself is flagged; a file in Downloads gets no reason from this loop.
    for (const auto folder : personalFolders) {
        if (path == home + "/" + std::string(folder)) {
            reasons.add(Verdict::check, "This is your whole " + std::string(folder) + " folder, with everything in it.");
            break;
        }
    }

    for (const auto& kind : libraries) {
        if (name.ends_with(kind.ending)) {
            reasons.add(Verdict::check, "A " + std::string(kind.displayName) +
                                            ". What is in it exists nowhere else on this computer; make sure it is backed up.");
            break;
        }
    }

    // The two cloud folders themselves do not match because of the closing slash; they are already
    // blocked as shared Library folders.
    if (path.starts_with(library + "/Mobile Documents/") || path.starts_with(library + "/CloudStorage/")) {
        reasons.add(Verdict::check, "Synced with a cloud service: deleting it here removes it from your other devices too.");
    }

    // Only a folder named like a bundle can be one, so only then are the apps looked through.
    if (node->kind == FileNode::Kind::folder && name.ends_with(".app")) {
        // An installed app is recognized by where it lies, not by its bundle ID, so a second copy
        // in another folder does not count as the installed one. Its location is brought to the
        // same composed form as the path before comparing.
        const auto installed = std::find_if(context.installedApps.begin(), context.installedApps.end(), [&](const AppInfo& app) {
            return UnicodeText::nfc(BundlePath::standardized(app.url)) == path;
        });
        const bool isInstalled = installed != context.installedApps.end();
        // isInstalled must be tested first, as the iterator may be the end of the list.
        if (isInstalled && context.runningBundleIDs.contains(installed->bundleID)) {
            reasons.add(Verdict::check, installed->name + " is open. Quit it before removing it.");
        } else if (isInstalled || !path.starts_with(library + "/")) {
            // A bundle inside the Library that is not an installed app gets no reason here and is
            // left to the ownership rules below.
            reasons.add(Verdict::check, "An app. Use Uninstall Apps to remove it together with its settings and data.");
        }
    }

    // A finding explains the item more precisely than its Library location can, so the general
    // ownership texts below are added only when there is none.
    const auto finding = Rulebook::classify(node, context.home);
    if (finding) {
        reasons.add(finding->verdict == Rulebook::Verdict::safe ? Verdict::safe : Verdict::check,
                    finding->what + ". " + finding->consequence);
    }

    if (const auto owned = ownership(path, library, context.installedApps)) {
        const std::string title(zelvane::title(owned->location));
        const bool regenerable = isRegenerable(owned->location);
        if (owned->app) {
            // Added even when there is a finding, because the rule table is not told which apps
            // are running.
            if (context.runningBundleIDs.contains(owned->app->bundleID)) {
                reasons.add(Verdict::check, owned->app->name + " is open and may be using this.");
            }
            if (!finding && regenerable) {
                reasons.add(Verdict::safe, title + " of " + owned->app->name + ". The app recreates it.");
            } else if (!finding) {
                reasons.add(Verdict::check,
                            title + " of " + owned->app->name + ", which is installed. The app may lose settings or data.");
            }
        } else if (!finding && regenerable) {
            reasons.add(Verdict::safe, title + ". Whatever made it recreates it when needed.");
        } else if (!finding) {
            reasons.add(Verdict::unknown, title + " in your Library that no installed app claims.");
        }
    }

    // The callback is optional, and an unset one counts as no copy. A copy adds a reason but does
    // not weaken a greater verdict found above.
    if (const auto copy = context.identicalCopy ? context.identicalCopy(*node) : std::nullopt) {
        reasons.add(Verdict::safe, "An identical copy is kept at " + PathText::abbreviatingWithTilde(*copy, context.home) + ".");
    }

    // Must return before report, which cannot work on an empty list. The age is mentioned for
    // files only.
    if (reasons.empty()) {
        std::string text = "Nothing is known about this item. Make sure you do not need it.";
        if (node->kind == FileNode::Kind::file && node->age == AgeBucket::older) {
            text += " It has not been modified in over 3 years.";
        }
        return SafetyReport{Verdict::unknown, {std::move(text)}};
    }
    return std::move(reasons).report();
}

// A path inside the home folder's real place, named through the home folder, so a home
// reached through a link (as on systems where /home leads into /var) is still judged as home.
std::string namedThroughHome(const std::string& path, const std::optional<std::string>& realHome,
                             const std::string& home) {
    // With the home "/home/a" really at "/var/home/a", "/var/home/a/x" becomes "/home/a/x". A real
    // home of "/" is left out, or the disk's root would be renamed to the home.
    if (!realHome || *realHome == home || *realHome == "/" || !isAtOrBelow(path, *realHome)) return path;
    return home + path.substr(realHome->size());
}

// Where the item really is: its folder with every link resolved, its own name kept (deleting a
// link removes the link, not what it leads to).
std::optional<std::string> resolvedPath(const std::string& path, const SafetyContext& context) {
    if (path == "/" || !path.starts_with('/')) return std::nullopt;
    // When the folder cannot be resolved there is no second place to judge, and evaluate keeps its
    // first report.
    const auto folder = context.resolve(PathText::deletingLastPathComponent(path));
    if (!folder) return std::nullopt;
    const std::string name(PathText::lastPathComponent(path));
    // A folder of "/" already ends in a slash, and adding another would give "//name", which the
    // path rules would not match.
    return *folder == "/" ? "/" + name : *folder + "/" + name;
}

// The item judged as if it lay at `path`: the same kind, age and copies, another place.
SafetyReport judgeAt(const std::string& path, const FileNode::Ptr& node, const SafetyContext& context) {
    const auto standIn = chain(path, node->kind);
    standIn.back()->age = node->age;
    SafetyContext same = context;
    same.identicalCopy = [&](const FileNode&) {
        return context.identicalCopy ? context.identicalCopy(*node) : std::optional<std::string>();
    };
    return judge(standIn.back(), same);
}

} // namespace

// Judges the item where it is named and, if links lead elsewhere, where it really lies, and
// returns the report with the greater verdict. A harmless looking path through a linked folder
// therefore cannot hide a system place behind it. Without a resolver only the first judgement is
// made.
SafetyReport evaluate(const FileNode::Ptr& node, const SafetyContext& context) {
    const auto path = node && node->isReal() ? node->path() : std::nullopt;
    if (!path || !context.resolve) return judge(node, context);
    const auto realHome = context.resolve(context.home);
    const std::string written = namedThroughHome(*path, realHome, context.home);
    SafetyReport report = written == *path ? judge(node, context) : judgeAt(written, node, context);
    const auto resolved = resolvedPath(*path, context);
    if (!resolved) return report;
    // Both names go through the same renaming before they are compared, so an item whose only link
    // is the one leading to the home is judged once.
    const std::string real = namedThroughHome(*resolved, realHome, context.home);
    if (real == written) return report;
    SafetyReport there = judgeAt(real, node, context);
    // On equal verdicts the report for the path as written is kept, as its reasons fit the name
    // the user sees.
    return there.verdict > report.verdict ? there : report;
}

// Builds a bare line of nodes from the root to the item, root first and item last. Empty
// components are dropped, so "/a//b/" gives "/", "a" and "b"; an empty path or "/" gives the root
// alone, a folder whatever kind was asked for.
std::vector<FileNode::Ptr> chain(const std::string& path, FileNode::Kind kind) {
    std::vector<FileNode::Ptr> nodes{FileNode::make("/", FileNode::Kind::folder, 0, 0)};
    nodes.front()->setBasePath("/");
    std::vector<std::string> components;
    for (std::size_t at = 0; at < path.size();) {
        const auto slash = path.find('/', at);
        const auto end = slash == std::string::npos ? path.size() : slash;
        if (end > at) components.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        auto node = FileNode::make(components[i], last ? kind : FileNode::Kind::folder, 0, 0);
        // Set before the push, while the back of the list is still the parent. Only the upward
        // link is made; the parents are not told of their children.
        node->parent = nodes.back();
        nodes.push_back(std::move(node));
    }
    return nodes;
}

} // namespace zelvane::SafetyCheck
