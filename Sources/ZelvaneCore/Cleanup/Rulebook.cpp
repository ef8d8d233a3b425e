// The rules look at paths built from the home folder by plain concatenation and compared as
// whole strings, so a home with a trailing slash matches none of them, by design of the callers.
#include "ZelvaneCore/Cleanup/Rulebook.h"

#include "ZelvaneCore/Cleanup/AppInfo.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace zelvane::Rulebook {
namespace {

using Kind = FileNode::Kind;
using Names = std::unordered_set<std::string_view>;

// Places whose contents belong to the system or to installed software. Besides the macOS
// places, this platform's trees that can never hold a home folder.
constexpr std::array<std::string_view, 19> protectedRoots{
    "/System", "/usr",  "/bin", "/sbin", "/private", "/Library", "/Applications",
    "/boot",   "/dev",  "/etc", "/lib",  "/lib32",   "/lib64",   "/libx32",
    "/proc",   "/run",  "/srv", "/sys",  "/var"};

// Both classifyPath() and the search build their paths from this list, so a name added here is
// found as well as rated.
constexpr std::array<std::string_view, 4> deviceSupport{"iOS DeviceSupport", "watchOS DeviceSupport",
                                                        "tvOS DeviceSupport", "visionOS DeviceSupport"};

// The suffix is appended to the home without a separator, so it must begin with a slash. The name
// appears in the finding's text. The search and classifyPath() both read the table below.
struct PackageCache {
    std::string_view suffix;
    std::string_view name;
};
constexpr std::array<PackageCache, 8> packageCaches{{{"/.npm/_cacache", "npm"},
                                                     {"/.pnpm-store", "pnpm"},
                                                     {"/.yarn/cache", "Yarn"},
                                                     {"/.cargo/registry", "Cargo"},
                                                     {"/.gradle/caches", "Gradle"},
                                                     {"/.cocoapods/repos", "CocoaPods"},
                                                     {"/.m2/repository", "Maven"},
                                                     {"/go/pkg/mod", "Go"}}};

constexpr std::array<std::string_view, 7> bundleSuffixes{".app", ".framework", ".bundle", ".plugin",
                                                         ".appex", ".kext", ".xpc"};

const Names& appSupportCaches() {
    static const Names names{"Cache", "Code Cache", "GPUCache", "CachedData", "CacheStorage", "Crashpad"};
    return names;
}

// The macOS installers and disk images, and this platform's packages, self-contained apps and
// disk images: all are what a download leaves behind once the software is installed.
const Names& installerExtensions() {
    // Entries must be in lower case, because classifyFile() lowers the extension before it looks
    // here.
    static const Names names{"dmg", "pkg",  "iso",     "xip",        "mpkg", "deb",
                             "rpm", "appimage", "snap", "flatpak", "flatpakref", "img"};
    return names;
}

const Names& projectFolders() {
    // A name in this set is only a candidate: classifyProject() asks for a further sign before it
    // accepts the more ambiguous ones. The walks do not enter a folder named here, so what is
    // nested inside one is not offered on its own by them.
    static const Names names{"node_modules", "Pods",         ".venv",        "venv",       ".build",
                             "target",       "__pycache__",  ".next",        "DerivedData", ".gradle",
                             ".tox",         ".pytest_cache", ".mypy_cache"};
    return names;
}

// Limits the rule for large old files; a category that falls to the default is not reported by
// that rule, however big the file.
bool isUserContent(FileCategory category) {
    switch (category) {
    case FileCategory::video:
    case FileCategory::audio:
    case FileCategory::images:
    case FileCategory::documents:
    case FileCategory::archives:
    case FileCategory::other: return true;
    default: return false;
    }
}

bool isProtected(std::string_view path) {
    return std::any_of(protectedRoots.begin(), protectedRoots.end(), [&](std::string_view root) {
        // The slash after the root marks a folder boundary: "/usr/local" is protected, "/usrlocal"
        // is not.
        return path == root || (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/');
    });
}

bool isProtectedRoot(std::string_view path) {
    return std::find(protectedRoots.begin(), protectedRoots.end(), path) != protectedRoots.end();
}

bool hasBundleSuffix(std::string_view name) {
    return std::any_of(bundleSuffixes.begin(), bundleSuffixes.end(),
                       [&](std::string_view suffix) { return name.ends_with(suffix); });
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    // std::tolower() is undefined for negative values, which a plain char can hold for bytes above
    // 127, hence the cast to unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool hasChildNamed(const FileNode& folder, std::string_view name) {
    return std::any_of(folder.children.begin(), folder.children.end(),
                       [&](const FileNode::Ptr& child) { return child->name == name; });
}

bool smallFilesAreRecent(const FileNode& node) {
    const auto* cells = node.breakdown();
    // Without a breakdown the ages are unknown, and the files count as recent, so a project is not
    // called idle on missing knowledge.
    if (!cells) return true;
    return std::any_of(allFileCategories.begin(), allFileCategories.end(), [&](FileCategory category) {
        return (*cells)[FileClassifier::cell(category, AgeBucket::month)] > 0 ||
               (*cells)[FileClassifier::cell(category, AgeBucket::year)] > 0;
    });
}

// Counts real walks, not answers taken from the cache. Relaxed order is enough because no other
// data is published through it.
std::atomic<std::uint64_t> projectWalkCount{0};

// Whether anything in the project folder, outside dependency, build and ".git" folders, changed
// within the last year, looking depth first in stored order. The dependency folder being rated
// is one of those folders, so the answer is the project's alone.
bool hasRecentFiles(const FileNode& project) {
    projectWalkCount.fetch_add(1, std::memory_order_relaxed);
    using Visit = FileNode::Visit;
    const bool walkedToTheEnd = project.walkDescendants([](const FileNode::Ptr& child, const FileNode&) {
        switch (child->kind) {
        case Kind::file:
            // One file from the last year settles the question, so the whole walk stops there
            // instead of reading the rest of the project.
            return child->age == AgeBucket::month || child->age == AgeBucket::year ? Visit::stop : Visit::skip;
        case Kind::smallFiles: return smallFilesAreRecent(*child) ? Visit::stop : Visit::skip;
        case Kind::folder:
            return projectFolders().contains(child->name) || child->name == ".git" ? Visit::skip : Visit::descend;
        case Kind::hidden: return Visit::skip;
        }
        return Visit::skip;
    });
    // The walk is cut short only when something recent was met, so reaching the end means the
    // project is idle.
    return !walkedToTheEnd;
}

// The same answer, kept per project folder until any tree changes: every badge and every
// collect of a dependency folder asks it again, and a project may sit beside a million files.
// Each thread keeps its own answers, so the rulebook stays free to run on any thread.
bool projectHasRecentFiles(const FileNode::Ptr& project) {
    struct Answer {
        FileNode::ConstWeak project; // tells a folder from a later one at the same address
        bool recent;
    };
    thread_local std::optional<std::uint64_t> revision;
    thread_local std::unordered_map<const FileNode*, Answer> answers;
    const std::uint64_t now = FileNode::revision();
    // Any change to a tree makes all kept answers void, since it could alter any project. The size
    // bound keeps a thread's map from growing without end while nothing changes.
    if (revision != now || answers.size() >= 4096) {
        answers.clear();
        revision = now;
    }
    // The weak pointer of a deleted folder locks to null and cannot equal `project`, so its answer
    // is not handed to a new folder at the same address.
    if (const auto kept = answers.find(project.get()); kept != answers.end() && kept->second.project.lock() == project) {
        return kept->second.recent;
    }
    const bool recent = hasRecentFiles(*project);
    // An entry for a deleted folder may still hold this address, and a plain insert would leave
    // the old answer in place.
    answers.insert_or_assign(project.get(), Answer{project, recent});
    return recent;
}

// Dependencies inside hidden folders (tool installations) or bundles are not the user's own.
bool isInsideInstalledSoftware(const FileNode& node) {
    // The climb starts at the parent, so a leading dot in the node's own name, as in ".venv", does
    // not count.
    for (auto ancestor = node.parent.lock(); ancestor; ancestor = ancestor->parent.lock()) {
        // The topmost folder is not tested by name, so a tree that was itself rooted at a hidden
        // folder still has its projects rated.
        if (ancestor->parent.expired()) return false;
        if (ancestor->name.starts_with('.') || hasBundleSuffix(ancestor->name)) return true;
    }
    return false;
}

std::string quoted(std::string_view prefix, std::string_view project) {
    return std::string(prefix) + "\u201C" + std::string(project) + "\u201D";
}

Finding make(const FileNode::Ptr& node, PresetID preset, Verdict verdict, std::string what,
             std::string_view consequence) {
    // The last value is isIdle; only the dependency rules in classifyProject() set it afterwards.
    return Finding{node, preset, verdict, std::move(what), std::string(consequence), false};
}

constexpr std::string_view appCacheWhat = "App cache";
constexpr std::string_view appCacheConsequence = "The app rebuilds it; it may start slower once.";
constexpr std::string_view xcodeBuildWhat = "Xcode build data";
constexpr std::string_view xcodeBuildConsequence = "Rebuilt the next time you build the project.";

// Rules are tried from top to bottom and the first match wins. A test on `parentPath` rates each
// direct child of a place, a test on `path` rates the place itself. The paths must already name
// the home as `home` does, because they are compared as text.
std::optional<Finding> classifyPath(const FileNode::Ptr& node, const std::string& path,
                                    const std::string& parentPath, const std::string& home) {
    const std::string library = home + "/Library";
    const std::string xcode = library + "/Developer/Xcode";
    const bool isFolder = node->kind == Kind::folder;

    // With the home "/home/user", the folder "/home/user/.cache/fontconfig" is a finding, while
    // "/home/user/.cache" and anything deeper than its children are not.
    if (parentPath == library + "/Caches" || parentPath == home + "/.cache") {
        return make(node, PresetID::appCaches, Verdict::safe, std::string(appCacheWhat), appCacheConsequence);
    }
    if (parentPath == library + "/Logs") {
        return make(node, PresetID::appCaches, Verdict::safe, "Log files", "Only useful for diagnosing a past problem.");
    }
    // This matches at any depth below Application Support, although the search itself offers only
    // the second and third levels.
    if (isFolder && appSupportCaches().contains(node->name) && path.starts_with(library + "/Application Support/")) {
        return make(node, PresetID::appCaches, Verdict::safe, std::string(appCacheWhat), appCacheConsequence);
    }
    if (parentPath == xcode + "/DerivedData") {
        return make(node, PresetID::buildData, Verdict::safe, std::string(xcodeBuildWhat), xcodeBuildConsequence);
    }
    for (const auto name : deviceSupport) {
        if (parentPath == xcode + "/" + std::string(name)) {
            return make(node, PresetID::buildData, Verdict::safe, "Xcode device support files",
                        "Copied again when the device is next connected.");
        }
    }
    if (path == library + "/Developer/CoreSimulator/Caches") {
        return make(node, PresetID::buildData, Verdict::safe, "Simulator caches", "Rebuilt when a simulator next starts.");
    }
    // The four rules from here on give Verdict::check, which keeps their bytes out of
    // Preset::safeBytes().
    if (parentPath == xcode + "/Archives") {
        return make(node, PresetID::backups, Verdict::check, "Xcode archives",
                    "Needed to symbolicate crashes of builds you shipped.");
    }
    if (path == library + "/Developer/CoreSimulator/Devices") {
        return make(node, PresetID::backups, Verdict::check, "Simulator devices",
                    "Holds the apps and data inside every simulator.");
    }
    if (parentPath == library + "/Application Support/MobileSync/Backup") {
        return make(node, PresetID::backups, Verdict::check, "iPhone or iPad backup",
                    "May be the only backup of that device.");
    }
    if (path == library + "/Containers/com.docker.docker") {
        return make(node, PresetID::backups, Verdict::check, "Docker images and volumes",
                    "Prune from Docker instead; volumes can hold databases.");
    }
    for (const auto& cache : packageCaches) {
        if (path == home + std::string(cache.suffix)) {
            return make(node, PresetID::packageCaches, Verdict::safe, std::string(cache.name) + " download cache",
                        "Packages are downloaded again when needed.");
        }
    }
    return std::nullopt;
}

std::optional<Finding> classifyFile(const FileNode::Ptr& node, const std::string& path,
                                    const std::string& parentPath, const std::string& home) {
    // Only direct children of the two folders qualify. This rule stands before the one for large
    // files, so a big old disk image in Downloads is listed as an installer and not as a large old
    // file.
    if ((parentPath == home + "/Downloads" || parentPath == home + "/Desktop") &&
        installerExtensions().contains(lowerCase(BundlePath::extension(node->name)))) {
        return make(node, PresetID::installers, Verdict::check, "Installer",
                    "Safe to remove once what it installs is on this computer.");
    }
    // All conditions must hold together. Files below the home's Library are left out whatever
    // their size and age, as they are apps' data.
    if (node->size >= largeFileSize && node->age == AgeBucket::older && isUserContent(node->category) &&
        !path.starts_with(home + "/Library/")) {
        return make(node, PresetID::largeOldFiles, Verdict::check, "Large " + lowerCase(title(node->category)) + " file",
                    "Not modified in over 3 years. Make sure you do not need it.");
    }
    return std::nullopt;
}

std::optional<Finding> classifyProject(const FileNode::Ptr& node, const FileNode::Ptr& parent,
                                       const std::string& path, const std::string& home) {
    const std::string& name = node->name;
    // The name is tested first because it is cheap and rules out nearly every folder; the climb
    // through the ancestors is left for last.
    if (!projectFolders().contains(name) || path.starts_with(home + "/Library/") || isInsideInstalledSoftware(*node)) {
        return std::nullopt;
    }
    const std::string& project = parent->name;
    // Only dependency findings learn whether their project is idle, because that can cost a walk
    // through the whole project. Build output is rated without it.
    const auto dependencies = [&](std::string what, std::string_view consequence, Verdict verdict) {
        Finding finding = make(node, PresetID::dependencies, verdict, std::move(what), consequence);
        finding.isIdle = !projectHasRecentFiles(parent);
        return finding;
    };
    const auto build = [&](std::string what, std::string_view consequence) {
        return make(node, PresetID::buildData, Verdict::safe, std::move(what), consequence);
    };

    if (name == "node_modules") return dependencies(quoted("Dependencies of ", project), "Reinstall with npm install.", Verdict::safe);
    if (name == "Pods") {
        // The name alone could be any folder, so the file that describes the project must lie
        // beside it. "target" and ".build" below are held to the same rule.
        if (!hasChildNamed(*parent, "Podfile")) return std::nullopt;
        return dependencies(quoted("CocoaPods of ", project), "Reinstall with pod install.", Verdict::safe);
    }
    if (name == ".venv" || name == "venv") {
        // Here the sign lies inside the folder, not beside it. The verdict is only Verdict::check,
        // since recreating the environment depends on a list the project may not have.
        if (!hasChildNamed(*node, "pyvenv.cfg")) return std::nullopt;
        return dependencies(quoted("Python environment of ", project),
                            "Recreating it needs the project's list of requirements.", Verdict::check);
    }
    if (name == "target") {
        if (!hasChildNamed(*parent, "Cargo.toml")) return std::nullopt;
        return build(quoted("Rust build output of ", project), "Rebuilt by cargo build.");
    }
    if (name == ".build") {
        if (!hasChildNamed(*parent, "Package.swift")) return std::nullopt;
        return build(quoted("Swift build output of ", project), "Rebuilt by swift build.");
    }
    if (name == ".gradle") return build(quoted("Gradle build cache of ", project), "Rebuilt on the next build.");
    if (name == "DerivedData") return build(std::string(xcodeBuildWhat), xcodeBuildConsequence);
    // What remains is "__pycache__", ".next", ".tox", ".pytest_cache" and ".mypy_cache". A name
    // added to projectFolders() without a branch of its own ends here too and is rated safe.
    return build(quoted("Build cache of ", project), "Recreated automatically.");
}

// The bytes of findings that no other listed finding of the same selection already holds.
std::int64_t outermostBytes(const std::vector<Finding>& findings, bool safeOnly) {
    // A set, so that a node listed in several findings is counted once.
    std::unordered_set<const FileNode*> listed;
    for (const auto& finding : findings) {
        // With `safeOnly`, a safe finding inside one that needs a check still counts, because the
        // outer one is not in the set.
        if (!safeOnly || finding.verdict == Verdict::safe) listed.insert(finding.node.get());
    }
    std::int64_t total = 0;
    for (const FileNode* node : listed) {
        bool nested = false;
        // The climb goes past the direct parent, since a listed folder may lie several levels up.
        // A listed folder of 300 MB that holds a listed one of 100 MB adds 300, not 400.
        for (auto up = node->parent.lock(); up && !nested; up = up->parent.lock()) nested = listed.contains(up.get());
        if (!nested) total += node->size;
    }
    return total;
}

// One search over one tree, good for a single run(). It first locates the home, then looks up the
// known places under each of the home's names, and last walks the rest of the tree. The order
// matters: the walk steps around what the earlier steps have fenced, and needs the way to the
// home. It keeps references to the root and the home, so both must outlive it.
class Search {
public:
    Search(const FileNode::Ptr& root, const HomeFolder& home) : root_(root), home_(home) {}

    std::vector<Finding> run() {
        findHome();
        // The tree names the home one way or the other: the place is looked up under both.
        for (const auto& name : home_.names()) searchFixedPlaces(name);

        const auto* base = root_->basePath();
        if (base && isProtectedRoot(*base) && !home_.holds(*base)) {
            // A system tree is walked only on the way to a home that lies in it.
            if (!homeWay_.contains(root_.get())) return std::move(findings_);
            // Marking the root makes the walk test the root's children too against the way to the
            // home.
            narrowed_.insert(root_.get());
        }
        walk();
        // A plain return would copy a member, so the list is moved out, which leaves the search
        // empty.
        return std::move(findings_);
    }

private:
    // The home's folder in the tree, and the folders above it up to the root.
    void findHome() {
        // The first name that leads to a folder settles the matter. The home itself is not put
        // into homeWay_; walk() recognises it by homeNode_.
        for (const auto& name : home_.names()) {
            if (const auto node = root_->node(name); node && node->kind == Kind::folder) {
                homeNode_ = node.get();
                for (auto up = node->parent.lock(); up; up = up->parent.lock()) homeWay_.insert(up.get());
                return;
            }
        }
    }

    void searchFixedPlaces(const std::string& home) {
        const std::string library = home + "/Library";
        const std::string xcode = library + "/Developer/Xcode";

        std::vector<std::string> containers{library + "/Caches",
                                            home + "/.cache",
                                            library + "/Logs",
                                            xcode + "/DerivedData",
                                            xcode + "/Archives",
                                            library + "/Application Support/MobileSync/Backup"};
        for (const auto name : deviceSupport) containers.push_back(xcode + "/" + std::string(name));
        for (const auto& path : containers) {
            if (const auto node = root_->node(path)) {
                // The walk must not enter a container again, because its children are offered
                // right here, each as a candidate of its own.
                fenced_.insert(node.get());
                for (const auto& child : node->children) consider(child);
            }
        }

        std::vector<std::string> places{library + "/Developer/CoreSimulator/Caches",
                                        library + "/Developer/CoreSimulator/Devices",
                                        library + "/Containers/com.docker.docker"};
        for (const auto& cache : packageCaches) places.push_back(home + std::string(cache.suffix));
        for (const auto& path : places) {
            if (const auto node = root_->node(path)) {
                fenced_.insert(node.get());
                // These places are rated as a whole, in contrast to the containers above, whose
                // children are rated one by one.
                consider(node);
            }
        }

        if (const auto support = root_->node(library + "/Application Support")) {
            for (const auto& app : support->children) {
                if (app->kind != Kind::folder) continue;
                for (const auto& inner : app->children) {
                    if (inner->kind != Kind::folder) continue;
                    if (appSupportCaches().contains(inner->name)) consider(inner);
                    // Some apps keep caches one level further down, as in "Application
                    // Support/Editor/Profile/Cache". A cache folder inside another may give two
                    // findings; outermostBytes() counts their bytes once.
                    for (const auto& deeper : inner->children) {
                        if (deeper->kind == Kind::folder && appSupportCaches().contains(deeper->name)) consider(deeper);
                    }
                }
            }
        }

        for (const auto& path : {home + "/Downloads", home + "/Desktop"}) {
            if (const auto node = root_->node(path)) {
                for (const auto& child : node->children) {
                    // Neither folder is fenced, so the walk still visits both for projects and
                    // large old files. Only files are offered here, because the installer rule
                    // applies to files alone.
                    if (child->kind == Kind::file) consider(child);
                }
            }
        }

        // The walk leaves out the whole Library, so anything in it is offered only through the
        // lookups above.
        if (const auto node = root_->node(library)) fenced_.insert(node.get());
    }

    void consider(const FileNode::Ptr& node) {
        // The same node can come up again under another name of the home or in the walk; the set
        // lets only the first visit through. Nodes that are too small are turned away before they
        // are recorded.
        if (node->size < minimumSize || !classified_.insert(node.get()).second) return;
        if (auto finding = classify(node, home_)) findings_.push_back(std::move(*finding));
    }

    // Depth first, children in stored order.
    void walk() {
        using Visit = FileNode::Visit;
        // The root's own children are as many as a wide folder holds: their paths are the root's
        // and a name, built in one buffer rather than each from its ancestors.
        const std::optional<std::string> rootPath = root_->path();
        std::string childPath;
        root_->walkDescendants([this, &rootPath, &childPath](const FileNode::Ptr& child, const FileNode& folder) {
            if (fenced_.contains(child.get())) return Visit::skip;
            // This test comes before those on system trees, hidden names and bundles, so the home
            // is entered whatever it is called and wherever it lies.
            if (child.get() == homeNode_) return Visit::descend;
            // Below a narrowed folder nothing is rated: a child either leads to the home or is
            // skipped, files included.
            if (narrowed_.contains(&folder)) return wayToTheHome(*child);
            if (&folder == root_.get() && child->isReal()) {
                if (child->basePath()) {
                    // A child with a base path of its own is judged by that path, not by the
                    // root's path and its name.
                    if (isProtectedRoot(*child->basePath())) return wayToTheHome(*child);
                } else if (rootPath && child->isReal()) {
                    // A root of "/" is replaced by nothing, so that "var" gives "/var" and not
                    // "//var", which would match no protected root.
                    childPath.assign(*rootPath == "/" ? std::string_view{} : std::string_view{*rootPath});
                    childPath.push_back('/');
                    childPath.append(child->name);
                    if (isProtectedRoot(childPath)) return wayToTheHome(*child);
                }
            }
            if (child->kind == Kind::file) {
                // The same size and age limits as in classifyFile() are tested here first, which
                // spares most files the cost of building their paths. Installers need no second
                // chance, as searchFixedPlaces() has already offered them.
                if (child->size >= largeFileSize && child->age == AgeBucket::older) consider(child);
            } else if (child->kind == Kind::folder) {
                if (projectFolders().contains(child->name)) {
                    // The folder is rated but not entered, whether or not a finding comes of it.
                    consider(child);
                } else if (!child->name.starts_with('.') && !hasBundleSuffix(child->name)) {
                    // Hidden folders and bundles stay closed, in line with
                    // isInsideInstalledSoftware(), which would refuse the projects inside them
                    // anyway.
                    return Visit::descend;
                }
            }
            return Visit::skip;
        });
    }

    // Inside a system tree only the folders that lead to the home are entered.
    FileNode::Visit wayToTheHome(const FileNode& node) {
        if (!homeWay_.contains(&node)) return FileNode::Visit::skip;
        // Marking the folder carries the restriction one level down. With the home at
        // "/var/home/user" in a tree rooted at "/", "var" and "home" are narrowed in turn, and
        // from "user" on the walk is unrestricted again.
        narrowed_.insert(&node);
        return FileNode::Visit::descend;
    }

    const FileNode::Ptr& root_;
    const HomeFolder& home_;
    const FileNode* homeNode_ = nullptr;
    std::unordered_set<const FileNode*> homeWay_;  // the folders above the home
    std::unordered_set<const FileNode*> narrowed_; // system folders walked only toward the home
    std::vector<Finding> findings_;
    // Skipped by walk() together with everything below them.
    std::unordered_set<const FileNode*> fenced_;
    // Nodes already judged, whether or not a finding came of it.
    std::unordered_set<const FileNode*> classified_;
};

} // namespace

std::optional<PresetID> presetIDFromRaw(int raw) {
    // The length of allPresetIDs is the bound, so the cast holds only while the enum's values run
    // from 0 without gaps.
    if (raw < 0 || raw >= static_cast<int>(allPresetIDs.size())) return std::nullopt;
    return static_cast<PresetID>(raw);
}

std::string_view title(PresetID id) {
    // Indexed by the enum's value, so the order must be that of PresetID; the same goes for the
    // summaries below.
    static constexpr std::array<std::string_view, 7> titles{
        "App caches and logs",        "Developer build data", "Package manager caches",
        "Project dependencies",       "Installers and disk images",
        "Large files untouched for over 3 years", "Device backups, archives and simulators"};
    return titles[static_cast<std::size_t>(id)];
}

std::string_view summary(PresetID id) {
    static constexpr std::array<std::string_view, 7> summaries{
        "Apps rebuild these as they run.",
        "Recreated the next time you build.",
        "Downloaded again when needed.",
        "Reinstalled with one command. Idle projects are listed first.",
        "Not needed once the app is installed.",
        "Check each one: it may be the only copy.",
        "Check before removing: some cannot be recreated."};
    return summaries[static_cast<std::size_t>(id)];
}

// Both totals cover the findings still in the preset; presets() may already have cut the list to
// its limit.
std::int64_t Preset::bytes() const { return outermostBytes(findings, false); }
std::int64_t Preset::safeBytes() const { return outermostBytes(findings, true); }

std::optional<Finding> classify(const FileNode::Ptr& node, const HomeFolder& home) {
    if (!node || !node->isReal()) return std::nullopt;
    const auto realPath = node->path();
    const auto parent = node->parent.lock();
    // The root of a tree has no parent and is therefore never a finding itself.
    if (!realPath || !parent) return std::nullopt;
    const auto realParentPath = parent->path();
    if (!realParentPath) return std::nullopt;
    // The rules compare with one spelling of the home, home.written(), so the node's path and its
    // parent's are both brought to that spelling first.
    const std::string path = home.asWritten(*realPath);
    const std::string parentPath = home.asWritten(*realParentPath);
    // The home wins over a system tree that holds its real place.
    if (isProtected(path) && !home.outranksSystemAt(path)) return std::nullopt;

    const std::string& homeText = home.written();
    // The known places come first, so a large old file lying directly in a cache folder is rated
    // as cache and not as a file of the user's own.
    if (auto finding = classifyPath(node, path, parentPath, homeText)) return finding;
    if (node->kind == Kind::file) return classifyFile(node, path, parentPath, homeText);
    return classifyProject(node, parent, path, homeText);
}

std::vector<Preset> presets(const FileNode::Ptr& root, const HomeFolder& home, int limit) {
    std::vector<Finding> found = Search(root, home).run();
    std::vector<Preset> result;
    // A negative limit is taken as 0. A preset that had findings is then still returned, with an
    // empty list.
    const auto keep = static_cast<std::size_t>(std::max(limit, 0));
    for (const PresetID id : allPresetIDs) {
        std::vector<Finding> findings;
        for (const auto& finding : found) {
            if (finding.preset == id) findings.push_back(finding);
        }
        if (findings.empty()) continue;
        // Idle findings come first, then larger ones; equals keep the order in which the search
        // met them. Only dependencies can be idle, so the other presets are sorted by size alone.
        std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
            if (a.isIdle != b.isIdle) return a.isIdle;
            return a.node->size > b.node->size;
        });
        // Cutting must follow the sorting, so that the idle and the largest findings are the ones
        // that stay.
        if (findings.size() > keep) findings.resize(keep);
        result.push_back(Preset{id, std::move(findings)});
    }
    return result;
}

// The total for the whole process over all threads; it only grows, and a difference between two
// readings tells how many walks took place in between.
std::uint64_t projectWalks() { return projectWalkCount.load(std::memory_order_relaxed); }

} // namespace zelvane::Rulebook
