/*
 * Checks how files and folders are rated for removal: one node at a time with classify, and by a
 * search with presets, which groups its findings, leaves out empty groups and ranks the rest. Most
 * trees are built in memory with made-up sizes, categories and ages; the last two tests scan real
 * files. Both calls take the home, and many expectations turn on whether a path lies in it. They
 * do not agree everywhere: the search has a minimum size, a depth limit and folders it does not
 * enter, while classify judges the node it is given.
 */
#include "ZelvaneCore/Cleanup/Rulebook.h"
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/DiskModel/ScanProgress.h"

#include "Fixtures/DiskFixture.h"
#include "Fixtures/PathTree.h"
#include "Fixtures/TreeBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace zelvane;
using fixtures::PathTree;
using Rulebook::PresetID;
using Rulebook::Verdict;

namespace {

// The home that the in-memory trees are written against. It must not end in a slash: with one, the
// places below it are not recognised, as a later test shows.
constexpr const char* home = "/home/al";
// A decimal megabyte, so 250 * MB is 250,000,000 bytes and MB - 1 is 999,999, one byte under the
// search's minimum.
constexpr std::int64_t MB = 1'000'000;

// The part of a finding that the tables compare. The node and isIdle are not in it, so tests that
// care about those check them separately.
struct Expect {
    PresetID preset;
    Verdict verdict;
    std::string what;
    std::string consequence;
};

// Turns an expectation into one line, for example "0/safe/App cache/The app rebuilds it; it may
// start slower once.", so that a mismatch prints as readable text. A verdict other than safe is
// written as check.
std::string describe(const std::optional<Expect>& expect) {
    if (!expect) return "nothing";
    return std::to_string(static_cast<int>(expect->preset)) + "/" +
           (expect->verdict == Verdict::safe ? "safe" : "check") + "/" + expect->what + "/" + expect->consequence;
}

// Reduces a finding to the same text as an expectation, so that the two sides can be compared as
// strings although their types differ.
std::string describe(const std::optional<Rulebook::Finding>& finding) {
    // The explicit empty optional<Expect> picks the overload above; a bare std::nullopt would fit
    // both overloads and not compile.
    if (!finding) return describe(std::optional<Expect>());
    return describe(Expect{finding->preset, finding->verdict, finding->what, finding->consequence});
}

// Where a rule starts matters as much as its path. In Library/Caches, .cache and DerivedData the
// items directly inside are rated, while for package caches and the simulator folders it is the
// folder itself: go/pkg/mod gives a finding and go/pkg/mod/github.com does not. Cache folders in
// Application Support are matched by exact name at any depth, so cache in lower case gives
// nothing. The home must match up to a slash, which keeps /home/al2 apart from /home/al.
TEST(Rulebook, ClassifiesEveryRowOfTheTable) {
    const std::optional<Expect> cache = Expect{PresetID::appCaches, Verdict::safe, "App cache",
                                               "The app rebuilds it; it may start slower once."};
    const std::optional<Expect> xcodeBuild = Expect{PresetID::buildData, Verdict::safe, "Xcode build data",
                                                    "Rebuilt the next time you build the project."};
    const std::optional<Expect> deviceSupport = Expect{PresetID::buildData, Verdict::safe, "Xcode device support files",
                                                       "Copied again when the device is next connected."};
    const std::optional<Expect> none;
    const struct {
        std::string path;
        bool isFolder;
        std::optional<Expect> expect;
    } cases[] = {
        // a, b, c: the items directly inside a known folder, not the folder, not deeper
        {"/home/al/Library/Caches/com.example.app", true, cache},
        {"/home/al/Library/Caches/blob.db", false, cache},
        {"/home/al/Library/Caches", true, none},
        {"/home/al/Library/Caches/com.example.app/deeper", true, none},
        {"/home/al/.cache/pip", true, cache},
        {"/home/al/Library/Logs/DiagnosticReports", true,
         Expect{PresetID::appCaches, Verdict::safe, "Log files", "Only useful for diagnosing a past problem."}},
        // d: folders only, anywhere under Application Support
        {"/home/al/Library/Application Support/Code/Cache", true, cache},
        {"/home/al/Library/Application Support/Google/Chrome/Default/GPUCache", true, cache},
        {"/home/al/Library/Application Support/Code/Cache", false, none},
        {"/home/al/Library/Application Support/Code/cache", true, none},
        // e, f, g
        {"/home/al/Library/Developer/Xcode/DerivedData/App-abc", true, xcodeBuild},
        {"/home/al/Library/Developer/Xcode/DerivedData", true, none},
        {"/home/al/Library/Developer/Xcode/iOS DeviceSupport/17.2", true, deviceSupport},
        {"/home/al/Library/Developer/Xcode/visionOS DeviceSupport/1.0", true, deviceSupport},
        {"/home/al/Library/Developer/CoreSimulator/Caches", true,
         Expect{PresetID::buildData, Verdict::safe, "Simulator caches", "Rebuilt when a simulator next starts."}},
        // h, i, j, k
        {"/home/al/Library/Developer/Xcode/Archives/2024-01-02", true,
         Expect{PresetID::backups, Verdict::check, "Xcode archives", "Needed to symbolicate crashes of builds you shipped."}},
        {"/home/al/Library/Developer/CoreSimulator/Devices", true,
         Expect{PresetID::backups, Verdict::check, "Simulator devices", "Holds the apps and data inside every simulator."}},
        {"/home/al/Library/Application Support/MobileSync/Backup/00008030-ABC", true,
         Expect{PresetID::backups, Verdict::check, "iPhone or iPad backup", "May be the only backup of that device."}},
        {"/home/al/Library/Containers/com.docker.docker", true,
         Expect{PresetID::backups, Verdict::check, "Docker images and volumes",
                "Prune from Docker instead; volumes can hold databases."}},
        // l: every package cache, the folder itself
        {"/home/al/.npm/_cacache", true, Expect{PresetID::packageCaches, Verdict::safe, "npm download cache", "Packages are downloaded again when needed."}},
        {"/home/al/.pnpm-store", true, Expect{PresetID::packageCaches, Verdict::safe, "pnpm download cache", "Packages are downloaded again when needed."}},
        {"/home/al/.yarn/cache", true, Expect{PresetID::packageCaches, Verdict::safe, "Yarn download cache", "Packages are downloaded again when needed."}},
        {"/home/al/.cargo/registry", true, Expect{PresetID::packageCaches, Verdict::safe, "Cargo download cache", "Packages are downloaded again when needed."}},
        {"/home/al/.gradle/caches", true, Expect{PresetID::packageCaches, Verdict::safe, "Gradle download cache", "Packages are downloaded again when needed."}},
        {"/home/al/.cocoapods/repos", true, Expect{PresetID::packageCaches, Verdict::safe, "CocoaPods download cache", "Packages are downloaded again when needed."}},
        {"/home/al/.m2/repository", true, Expect{PresetID::packageCaches, Verdict::safe, "Maven download cache", "Packages are downloaded again when needed."}},
        {"/home/al/go/pkg/mod", true, Expect{PresetID::packageCaches, Verdict::safe, "Go download cache", "Packages are downloaded again when needed."}},
        {"/home/al/go/pkg/mod/github.com", true, none},
        // protected places give nothing, whatever the rest of the path says
        {"/Library/Caches/x", true, none},
        {"/private/var/x", true, none},
        {"/Applications/Tool/node_modules", true, none},
        {"/usr/lib/node_modules", true, none},
        {"/var/cache/node_modules", true, none},
        {"/etc/target", true, none},
        // projects under the Library are not the user's own
        {"/home/al/Library/Application Support/tool/node_modules", true, none},
        // the home's own folders that only look like rulebook places
        {"/home/al2/Library/Caches/x", true, none},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh tree, because Application Support/Code/Cache appears once as a
        // folder and once as a file.
        PathTree tree("/");
        // No files are put into the folder rows, and they are rated all the same: the minimum size
        // belongs to the search, not to classify.
        const auto node = c.isFolder ? tree.folder(c.path) : tree.file(c.path, 5 * MB);
        EXPECT_EQ(describe(Rulebook::classify(node, home)), describe(c.expect)) << c.path;
    }
}

// An installer is recognised by its last extension, in any case, directly in Downloads or Desktop,
// whatever its age. So tool.deb.part is none, and neither is .dmg, which has no name before the
// extension. The large-file rule needs at least 250 MB and the oldest age bucket: trip.mov matches
// at exactly 250,000,000 bytes and not at one byte less. It passes over developer files and the
// Library. Old.DMG meets both rules in Downloads, but in Downloads/sub only the second is left.
TEST(Rulebook, InstallersAndLargeOldFiles) {
    const Expect installer{PresetID::installers, Verdict::check, "Installer",
                           "Safe to remove once what it installs is on this computer."};
    // The category's name goes into the text unchanged, which is why the expected wording is
    // "Large archives file" and "Large images file".
    const auto large = [](std::string kind) {
        return Expect{PresetID::largeOldFiles, Verdict::check, "Large " + kind + " file",
                      "Not modified in over 3 years. Make sure you do not need it."};
    };
    const std::optional<Expect> none;
    const struct {
        std::string path;
        std::int64_t size;
        FileCategory category;
        AgeBucket age;
        std::optional<Expect> expect;
    } cases[] = {
        {"/home/al/Downloads/Tool.dmg", 2 * MB, FileCategory::archives, AgeBucket::month, installer},
        {"/home/al/Desktop/setup.PKG", 2 * MB, FileCategory::archives, AgeBucket::month, installer},
        {"/home/al/Downloads/Xcode.xip", 2 * MB, FileCategory::archives, AgeBucket::month, installer},
        {"/home/al/Downloads/disc.iso", 2 * MB, FileCategory::archives, AgeBucket::month, installer},
        {"/home/al/Downloads/Suite.mpkg", 2 * MB, FileCategory::archives, AgeBucket::month, installer},
        // this platform's packages, self-contained apps and disk images
        {"/home/al/Downloads/tool_1.2_amd64.deb", 2 * MB, FileCategory::archives, AgeBucket::month, installer},
        {"/home/al/Downloads/tool-1.2.x86_64.rpm", 2 * MB, FileCategory::archives, AgeBucket::month, installer},
        {"/home/al/Desktop/Editor-3.1.AppImage", 2 * MB, FileCategory::other, AgeBucket::month, installer},
        {"/home/al/Downloads/editor_42.snap", 2 * MB, FileCategory::other, AgeBucket::month, installer},
        {"/home/al/Downloads/org.example.App.flatpak", 2 * MB, FileCategory::other, AgeBucket::month, installer},
        {"/home/al/Downloads/org.example.App.flatpakref", 2 * MB, FileCategory::other, AgeBucket::month, installer},
        {"/home/al/Downloads/raspios.IMG", 2 * MB, FileCategory::other, AgeBucket::month, installer},
        {"/home/al/Downloads/tool.deb.part", 2 * MB, FileCategory::other, AgeBucket::month, none},
        {"/home/al/Documents/tool.deb", 2 * MB, FileCategory::archives, AgeBucket::month, none},
        // the installer rule wins over the large-old-file rule
        {"/home/al/Downloads/Old.DMG", 300 * MB, FileCategory::archives, AgeBucket::older, installer},
        {"/home/al/Downloads/sub/Old.DMG", 300 * MB, FileCategory::archives, AgeBucket::older, large("archives")},
        {"/home/al/Downloads/notes.txt", 2 * MB, FileCategory::documents, AgeBucket::month, none},
        {"/home/al/Downloads/.dmg", 2 * MB, FileCategory::other, AgeBucket::month, none},
        {"/home/al/Documents/Tool.dmg", 2 * MB, FileCategory::archives, AgeBucket::month, none},
        {"/home/al/Movies/trip.mov", 250 * MB, FileCategory::video, AgeBucket::older, large("video")},
        {"/home/al/Pictures/scan.tiff", 260 * MB, FileCategory::images, AgeBucket::older, large("images")},
        {"/home/al/blob.bin", 260 * MB, FileCategory::other, AgeBucket::older, large("other")},
        {"/home/al/Movies/trip.mov", 250 * MB - 1, FileCategory::video, AgeBucket::older, none},
        {"/home/al/Movies/trip.mov", 250 * MB, FileCategory::video, AgeBucket::threeYears, none},
        {"/home/al/Movies/app.o", 300 * MB, FileCategory::developer, AgeBucket::older, none},
        {"/home/al/Library/Mail/huge.mbox", 300 * MB, FileCategory::other, AgeBucket::older, none},
    };
    for (const auto& c : cases) {
        PathTree tree("/");
        // Category and age come from the row and are not worked out from the name. The .snap and
        // .flatpak rows are marked other and still match, so the installer rule does not depend on
        // the category.
        const auto node = tree.file(c.path, c.size, c.category, c.age);
        EXPECT_EQ(describe(Rulebook::classify(node, home)), describe(c.expect)) << c.path;
    }
}

// Names such as target or venv are too common to be trusted alone, so they need proof: Podfile,
// Cargo.toml or Package.swift beside the folder, or pyvenv.cfg inside it. The file has to be the
// right one in the right place; pyvenv.cfg next to venv, or Cargo.toml next to .build, proves
// nothing. node_modules, .gradle and the listed tool caches need no companion. A hidden folder or
// bundle above the node rules it out, while the node's own leading dot does not.
TEST(Rulebook, ProjectFoldersNeedTheirCompanionFiles) {
    const auto build = [](std::string what, std::string consequence) {
        return Expect{PresetID::buildData, Verdict::safe, std::move(what), std::move(consequence)};
    };
    const std::optional<Expect> none;
    const struct {
        std::string folder;
        std::vector<std::string> companions; // files made beside the folder, or inside it when relative to it
        std::optional<Expect> expect;
    } cases[] = {
        {"/home/al/src/shop/node_modules", {}, Expect{PresetID::dependencies, Verdict::safe, "Dependencies of \u201Cshop\u201D", "Reinstall with npm install."}},
        {"/home/al/src/shop/Pods", {"/home/al/src/shop/Podfile"}, Expect{PresetID::dependencies, Verdict::safe, "CocoaPods of \u201Cshop\u201D", "Reinstall with pod install."}},
        {"/home/al/src/shop/Pods", {}, none},
        {"/home/al/src/shop/.venv", {"/home/al/src/shop/.venv/pyvenv.cfg"}, Expect{PresetID::dependencies, Verdict::check, "Python environment of \u201Cshop\u201D", "Recreating it needs the project's list of requirements."}},
        {"/home/al/src/shop/venv", {"/home/al/src/shop/venv/pyvenv.cfg"}, Expect{PresetID::dependencies, Verdict::check, "Python environment of \u201Cshop\u201D", "Recreating it needs the project's list of requirements."}},
        {"/home/al/src/shop/venv", {"/home/al/src/shop/pyvenv.cfg"}, none},
        {"/home/al/src/shop/target", {"/home/al/src/shop/Cargo.toml"}, build("Rust build output of \u201Cshop\u201D", "Rebuilt by cargo build.")},
        {"/home/al/src/shop/target", {}, none},
        {"/home/al/src/shop/.build", {"/home/al/src/shop/Package.swift"}, build("Swift build output of \u201Cshop\u201D", "Rebuilt by swift build.")},
        {"/home/al/src/shop/.build", {"/home/al/src/shop/Cargo.toml"}, none},
        {"/home/al/src/shop/.gradle", {}, build("Gradle build cache of \u201Cshop\u201D", "Rebuilt on the next build.")},
        {"/home/al/src/shop/DerivedData", {}, build("Xcode build data", "Rebuilt the next time you build the project.")},
        {"/home/al/src/shop/__pycache__", {}, build("Build cache of \u201Cshop\u201D", "Recreated automatically.")},
        {"/home/al/src/shop/.next", {}, build("Build cache of \u201Cshop\u201D", "Recreated automatically.")},
        {"/home/al/src/shop/.tox", {}, build("Build cache of \u201Cshop\u201D", "Recreated automatically.")},
        {"/home/al/src/shop/.pytest_cache", {}, build("Build cache of \u201Cshop\u201D", "Recreated automatically.")},
        {"/home/al/src/shop/.mypy_cache", {}, build("Build cache of \u201Cshop\u201D", "Recreated automatically.")},
        {"/home/al/src/shop/Node_modules", {}, none},
        // inside installed software: hidden folders and bundles
        {"/home/al/.nvm/versions/node/lib/node_modules", {}, none},
        {"/home/al/Apps/Editor.app/Contents/Resources/node_modules", {}, none},
        {"/home/al/Apps/Kit.framework/node_modules", {}, none},
    };
    for (const auto& c : cases) {
        PathTree tree("/");
        const auto node = tree.folder(c.folder);
        // Companions are added before classify runs, because it looks at the tree as it stands at
        // the call. A path like venv/pyvenv.cfg has to land in the folder node already held in
        // node.
        for (const auto& companion : c.companions) tree.file(companion, 10);
        EXPECT_EQ(describe(Rulebook::classify(node, home)), describe(c.expect)) << c.folder;
    }
}

TEST(Rulebook, SyntheticNodesRootsAndHomeWithTrailingSlashGiveNothing) {
    PathTree tree("/");
    const auto cache = tree.folder("/home/al/Library/Caches/com.example.app");
    const auto small = tree.smallFiles("/home/al/Library/Caches", 5 * MB, std::nullopt);
    const auto hidden = FileNode::make("hidden", FileNode::Kind::hidden, 5 * MB, 0);
    // Places the node directly in Caches, where an ordinary item would be rated as an app cache.
    // Its kind, like that of the small-files node above, is then what keeps it from being rated.
    tree.folder("/home/al/Library/Caches")->adopt(hidden);

    EXPECT_FALSE(Rulebook::classify(small, home));
    EXPECT_FALSE(Rulebook::classify(hidden, home));
    EXPECT_FALSE(Rulebook::classify(tree.root(), home));
    EXPECT_FALSE(Rulebook::classify(cache, "/home/al/"));
    // The same node with the home written without the slash, which shows that the slash alone made
    // the line before give nothing.
    EXPECT_TRUE(Rulebook::classify(cache, home));

    // A node whose tree has lost its base path has no path.
    // The tree's root is never tested for being hidden or a bundle.
    PathTree tool("/home/al/.config");
    EXPECT_TRUE(Rulebook::classify(tool.folder("/home/al/.config/node_modules"), home));
    EXPECT_FALSE(Rulebook::classify(tool.folder("/home/al/.config/.x/node_modules"), home));

    auto orphan = fixtures::folder("Caches", {fixtures::folder("x")});
    // The parent is called Caches, but without a base path nothing ties it to the home, so the
    // name does not count.
    EXPECT_FALSE(Rulebook::classify(orphan->children[0], home));
}

// The home under both its names: reached through a link (/home/al really /var/home/al, or a
// link to another disk), or written where it really lies below /var. A scanned tree names its
// folders where they really are.
TEST(Rulebook, AHomeByItsRealPlaceIsTheHome) {
    const std::optional<Expect> cache = Expect{PresetID::appCaches, Verdict::safe, "App cache",
                                               "The app rebuilds it; it may start slower once."};
    const std::optional<Expect> modules = Expect{PresetID::dependencies, Verdict::safe,
                                                 "Dependencies of \u201Cweb\u201D", "Reinstall with npm install."};
    const std::optional<Expect> none;
    // The first argument is the home as written and the second the place where it really lies.
    // Paths below either one count as the home's, as the otherDisk rows show with /data/al and
    // /home/al.
    const HomeFolder linked("/home/al", "/var/home/al");
    const HomeFolder otherDisk("/home/al", "/data/al");
    // With one argument the home has a single name. /var is protected apart from this home, so the
    // check for the home has to win over the protection, yet free nothing beside it:
    // /var/home/node_modules and /var/lib/node_modules still give nothing.
    const HomeFolder belowVar("/var/home/al");
    const struct {
        // A pointer, so that several rows can share the three homes above, which outlive the
        // table.
        const HomeFolder* home;
        std::string path;
        std::optional<Expect> expect;
    } cases[] = {
        {&linked, "/var/home/al/Library/Caches/com.example.app", cache},
        {&linked, "/var/home/al/.cache/pip", cache},
        {&linked, "/var/home/al/src/web/node_modules", modules},
        {&linked, "/var/home/al/Library/Application Support/tool/node_modules", none},
        {&linked, "/var/home/al2/.cache/pip", none},
        {&linked, "/var/home/bob/src/web/node_modules", none},
        {&otherDisk, "/data/al/Library/Caches/com.example.app", cache},
        {&otherDisk, "/data/al/Library/Application Support/tool/node_modules", none},
        {&otherDisk, "/home/al/.cache/pip", cache},
        {&belowVar, "/var/home/al/.cache/pip", cache},
        {&belowVar, "/var/home/al/src/web/node_modules", modules},
        {&belowVar, "/var/home/al/Library/Application Support/tool/node_modules", none},
        {&belowVar, "/var/home/node_modules", none},
        {&belowVar, "/var/lib/node_modules", none},
    };
    for (const auto& c : cases) {
        PathTree tree("/");
        const auto node = tree.folder(c.path);
        EXPECT_EQ(describe(Rulebook::classify(node, *c.home)), describe(c.expect)) << c.home->written() << " " << c.path;
    }
    // A service account whose home is a program folder takes nothing out of it, in /var too:
    // only the folder of homes, /var/home, holds homes there.
    PathTree programs("/");
    EXPECT_FALSE(Rulebook::classify(programs.folder("/usr/sbin/.cache/pip"), "/usr/sbin"));
    EXPECT_FALSE(Rulebook::classify(programs.folder("/bin/src/web/node_modules"), "/bin"));
    EXPECT_FALSE(Rulebook::classify(programs.folder("/var/lib/postgresql/.cache/pip"), "/var/lib/postgresql"));
    EXPECT_FALSE(Rulebook::classify(programs.folder("/var/lib/app/src/web/node_modules"), "/var/lib"));
}

constexpr AgeBucket old = AgeBucket::older;

// Keeps the preset's own order, so comparing the result also checks the ranking. A name does not
// say which node was found, so tests that need to know compare path() as well.
std::vector<std::string> whatOf(const Rulebook::Preset& preset) {
    std::vector<std::string> out;
    for (const auto& finding : preset.findings) out.push_back(finding.node->name + (finding.isIdle ? " idle" : ""));
    return out;
}

// One tree holds places the search must find and close neighbours it must pass over. Fixed places
// in the home are looked up directly; the rest is walked, without entering the Library, hidden
// folders, bundles, system trees or folders that already matched. A node inside a matched folder
// therefore adds to that folder's size and gives no finding of its own. The one exception here is
// a cache folder nested in another cache folder under Application Support, where both are listed.
TEST(Rulebook, SearchFindsFixedPlacesAndWalksTheRest) {
    PathTree tree("/");
    tree.file("/home/al/Library/Caches/com.big/data", 40 * MB);
    tree.file("/home/al/Library/Caches/com.small/data", MB - 1);          // below the search's minimum
    tree.file("/home/al/Library/Application Support/Code/Cache/x", 3 * MB);
    tree.file("/home/al/Library/Application Support/Code/Cache/Cache/x", 2 * MB); // found beside the outer one
    tree.file("/home/al/Library/Application Support/Google/Chrome/Crashpad/x", 2 * MB);
    // Four levels below Application Support, while Crashpad and the inner Cache are three levels
    // down and are found. classify has no such limit and rates a GPUCache at this very place.
    tree.file("/home/al/Library/Application Support/Google/Chrome/Default/GPUCache/x", 2 * MB); // too deep
    tree.file("/home/al/Library/Application Support/Code/Cache", 2 * MB); // a file named like a cache is not one
    tree.file("/home/al/Library/Developer/Xcode/DerivedData/App-abc/x", 9 * MB);
    // Raises App-abc to 18 MB but does not appear among the dependencies, since the walk does not
    // enter the Library.
    tree.file("/home/al/Library/Developer/Xcode/DerivedData/App-abc/node_modules/x", 9 * MB);
    tree.file("/home/al/Library/Mail/huge.mbox", 300 * MB, FileCategory::other, old); // the walk never enters the Library
    tree.file("/home/al/go/pkg/mod/cache/node_modules/x", 5 * MB); // fenced: not entered after it matched
    tree.file("/home/al/go/pkg/mod/big.zip", 300 * MB, FileCategory::archives, old);
    tree.file("/home/al/Downloads/App.dmg", 4 * MB);
    tree.file("/home/al/Downloads/tool_1.2_amd64.deb", 6 * MB);
    tree.file("/home/al/Downloads/tool-1.2.x86_64.rpm", 5 * MB);
    tree.file("/home/al/Desktop/Editor-3.1.AppImage", 3 * MB);
    // One folder too deep for the installer rule, so it is offered as a large old file instead.
    tree.file("/home/al/Downloads/sub/Other.dmg", 400 * MB, FileCategory::archives, old);
    tree.file("/home/al/src/web/node_modules/x", 20 * MB);
    tree.file("/home/al/src/web/node_modules/inner/node_modules/x", 10 * MB); // never visited
    tree.file("/home/al/.nvm/versions/lib/node_modules/x", 20 * MB);
    tree.file("/home/al/Editor.app/Contents/node_modules/x", 20 * MB);
    tree.file("/usr/lib/node_modules/x", 20 * MB);
    tree.file("/var/lib/huge.img", 900 * MB, FileCategory::other, old);
    tree.file("/Library/Caches/big", 900 * MB, FileCategory::other, old);
    // The same project under two roots outside the home: the one in /srv is not offered, the one
    // in /data is.
    tree.file("/srv/data/project/node_modules/x", 20 * MB);
    tree.file("/data/project/node_modules/x", 20 * MB);

    const auto presets = Rulebook::presets(tree.root(), home, 200);
    // The backups preset is absent because nothing in this tree belongs to it and empty presets
    // are not returned. The assertion has to stop the test, since fixed indexes follow.
    ASSERT_EQ(presets.size(), 6u);
    EXPECT_EQ(presets[0].id, PresetID::appCaches);
    // com.big holds 40 MB and Code/Cache 3 + 2 = 5 MB. The inner Cache and Crashpad have 2 MB each
    // and stay in the order in which they were found.
    EXPECT_EQ(whatOf(presets[0]), (std::vector<std::string>{"com.big", "Cache", "Cache", "Crashpad"}));
    EXPECT_EQ(presets[1].id, PresetID::buildData);
    EXPECT_EQ(whatOf(presets[1]), (std::vector<std::string>{"App-abc"}));
    EXPECT_EQ(presets[2].id, PresetID::packageCaches);
    EXPECT_EQ(whatOf(presets[2]), (std::vector<std::string>{"mod"}));
    EXPECT_EQ(presets[3].id, PresetID::dependencies);
    // Both projects are idle because they hold nothing beside the dependency folder, and the files
    // inside that folder do not count as work on the project. The first measures 20 + 10 = 30 MB,
    // the second 20 MB.
    EXPECT_EQ(whatOf(presets[3]), (std::vector<std::string>{"node_modules idle", "node_modules idle"}));
    EXPECT_EQ(presets[3].findings[0].node->path(), "/home/al/src/web/node_modules");
    EXPECT_EQ(presets[3].findings[1].node->path(), "/data/project/node_modules");
    EXPECT_EQ(presets[4].id, PresetID::installers);
    EXPECT_EQ(whatOf(presets[4]), (std::vector<std::string>{"tool_1.2_amd64.deb", "tool-1.2.x86_64.rpm", "App.dmg",
                                                             "Editor-3.1.AppImage"}));
    EXPECT_EQ(presets[5].id, PresetID::largeOldFiles);
    EXPECT_EQ(whatOf(presets[5]), (std::vector<std::string>{"Other.dmg"}));
}

TEST(Rulebook, WalkTakesLargeOldFilesOutsideTheFixedPlaces) {
    PathTree tree("/home/al");
    tree.file("/home/al/Downloads/sub/Other.dmg", 400 * MB, FileCategory::archives, old);
    tree.file("/home/al/Movies/a.mov", 300 * MB, FileCategory::video, old);
    tree.file("/home/al/Movies/b.mov", 500 * MB, FileCategory::video, old);
    tree.file("/home/al/Movies/c.mov", 500 * MB, FileCategory::video, AgeBucket::threeYears);
    tree.file("/home/al/.hidden/d.mov", 500 * MB, FileCategory::video, old);
    const auto presets = Rulebook::presets(tree.root(), home, 200);
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(whatOf(presets[0]), (std::vector<std::string>{"b.mov", "Other.dmg", "a.mov"}));
    EXPECT_EQ(presets[0].findings[1].what, "Large archives file");
}

// The home lies in none of these roots, so there are no fixed places to look up either, and the
// result has to be empty even though node_modules matches by name.
TEST(Rulebook, ScansOfProtectedRootsSkipTheWalk) {
    for (const char* base : {"/Applications", "/usr", "/var"}) {
        PathTree tree(base);
        tree.file(std::string(base) + "/tool/node_modules/x", 20 * MB);
        EXPECT_TRUE(Rulebook::presets(tree.root(), home, 200).empty()) << base;
    }
}

// The search looks the home's places up under both its names and walks through a system tree
// only on the way to a home that lies in it.
TEST(Rulebook, SearchFindsAHomeUnderEitherName) {
    // Writes the same five files below whichever home it is given. The last one lies in the
    // Library and must not be offered, under the home's real name any more than under its written
    // one.
    const auto fill = [](PathTree& tree, const std::string& home) {
        tree.file(home + "/Library/Caches/com.big/data", 40 * MB);
        tree.file(home + "/.cache/pip/x", 2 * MB);
        tree.file(home + "/Downloads/tool_1.2_amd64.deb", 6 * MB);
        tree.file(home + "/src/web/node_modules/x", 20 * MB);
        tree.file(home + "/Library/Application Support/tool/node_modules/x", 20 * MB);
    };
    const struct {
        const char* what;
        std::string base;
        HomeFolder home;
        std::string real; // where the home's files are
    } cases[] = {
        {"a home scanned through its link", "/var/home/al", HomeFolder("/home/al", "/var/home/al"), "/var/home/al"},
        {"a home that is a link to another disk", "/data/al", HomeFolder("/home/al", "/data/al"), "/data/al"},
        {"the whole disk, the home through a link", "/", HomeFolder("/home/al", "/var/home/al"), "/var/home/al"},
        {"the whole disk, the home below /var", "/", HomeFolder("/var/home/al"), "/var/home/al"},
        {"/var scanned, the home in it", "/var", HomeFolder("/var/home/al"), "/var/home/al"},
    };
    for (const auto& c : cases) {
        PathTree tree(c.base);
        fill(tree, c.real);
        // These files are added where the tree covers /var. A walk through all of /var would turn
        // them into further findings and break the counts below, so they show that it goes no
        // further than the way to the home.
        if (c.base == "/" || c.base == "/var") {
            tree.file("/var/lib/app/node_modules/x", 20 * MB);
            tree.file("/var/home/bob/src/node_modules/x", 20 * MB);
            tree.file("/var/cache/big.img", 900 * MB, FileCategory::other, old);
        }
        const auto presets = Rulebook::presets(tree.root(), c.home, 200);
        ASSERT_EQ(presets.size(), 3u) << c.what;
        EXPECT_EQ(Rulebook::title(presets[0].id), "App caches and logs") << c.what;
        EXPECT_EQ(whatOf(presets[0]), (std::vector<std::string>{"com.big", "pip"})) << c.what;
        EXPECT_EQ(presets[1].id, PresetID::dependencies) << c.what;
        // One finding means that the project in the Library, the one in /var/lib and the one in
        // the neighbouring home were all left out.
        ASSERT_EQ(presets[1].findings.size(), 1u) << c.what;
        EXPECT_EQ(presets[1].findings[0].node->path(), c.real + "/src/web/node_modules") << c.what;
        EXPECT_EQ(Rulebook::title(presets[2].id), "Installers and disk images") << c.what;
        EXPECT_EQ(whatOf(presets[2]), (std::vector<std::string>{"tool_1.2_amd64.deb"})) << c.what;
    }
}

// An idle project is one without a file from the last year outside its version control, dependency
// and build folders. Small files lumped into one node are judged by their breakdown of ages;
// without a breakdown their age is unknown, and the project counts as active.
TEST(Rulebook, IdleProjectsComeFirstAndRecentFilesAnywhereWakeThem) {
    // The two breakdowns put 10 bytes on either side of the limit: the year bucket still counts as
    // recent, the threeYears bucket does not. The braces set the other cells to zero.
    FileNode::Breakdown recent{};
    recent[FileClassifier::cell(FileCategory::documents, AgeBucket::year)] = 10;
    FileNode::Breakdown stale{};
    stale[FileClassifier::cell(FileCategory::documents, AgeBucket::threeYears)] = 10;

    const struct {
        const char* name;
        std::function<void(PathTree&, const std::string&)> fill;
        bool idle;
    } cases[] = {
        {"only git and old files",
         [&](PathTree& t, const std::string& p) {
             // The month-old files in this row lie in .git and __pycache__, neither of which
             // counts as work on the project.
             t.file(p + "/.git/HEAD", 10, FileCategory::other, AgeBucket::month);
             t.file(p + "/index.js", 10, FileCategory::developer, AgeBucket::threeYears);
             t.folder(p + "/.next");
             t.file(p + "/dist/__pycache__/x", 10, FileCategory::other, AgeBucket::month);
             t.smallFiles(p, 10, stale);
         },
         true},
        {"recent file at the top", [&](PathTree& t, const std::string& p) { t.file(p + "/index.js", 10); }, false},
        {"recent file in a subfolder",
         [&](PathTree& t, const std::string& p) { t.file(p + "/src/lib/a.js", 10, FileCategory::other, AgeBucket::year); },
         false},
        {"small files with a recent cell", [&](PathTree& t, const std::string& p) { t.smallFiles(p, 10, recent); }, false},
        {"small files without a breakdown", [&](PathTree& t, const std::string& p) { t.smallFiles(p, 10, std::nullopt); }, false},
    };
    for (const auto& c : cases) {
        PathTree tree("/home/al");
        // The active project is ten times the size of the other, so small can come first only
        // because idle projects are put ahead of larger ones.
        tree.file("/home/al/big/node_modules/x", 50 * MB);
        tree.file("/home/al/big/app.js", 10); // recent: not idle
        tree.file("/home/al/small/node_modules/x", 5 * MB, FileCategory::other, AgeBucket::older);
        c.fill(tree, "/home/al/small");
        const auto presets = Rulebook::presets(tree.root(), home, 200);
        // The __pycache__ folder in the first row matches a build data rule but holds 10 bytes,
        // far below the search's minimum, so dependencies stay the only preset.
        ASSERT_EQ(presets.size(), 1u) << c.name;
        const auto& findings = presets[0].findings;
        ASSERT_EQ(findings.size(), 2u) << c.name;
        // An idle small project is expected ahead of big; otherwise size decides and it comes
        // second.
        const auto& small = findings[c.idle ? 0 : 1];
        EXPECT_EQ(small.node->path(), "/home/al/small/node_modules") << c.name;
        EXPECT_EQ(small.isIdle, c.idle) << c.name;
    }
}

// Rating a dependency folder asks whether its project changed within a year, a search through
// everything beside it. Badges and collects rate the same folders over and over: the project
// is searched once, and again only after the tree changed.
TEST(Rulebook, AProjectIsSearchedForRecentFilesOnceUntilTheTreeChanges) {
    PathTree tree("/home/al");
    // Old files give the search something to look through without making the project active.
    for (int i = 0; i < 50; ++i) {
        tree.file("/home/al/app/docs/old" + std::to_string(i), 10, FileCategory::documents, AgeBucket::older);
    }
    // The call returns the file's node, and its parent, which is held weakly and has to be locked,
    // is the folder to rate.
    const auto modules = tree.file("/home/al/app/node_modules/x", 5 * MB)->parent.lock();
    // Pods is not rated without a Podfile beside it. This one is old, so it does not make the
    // project active.
    tree.file("/home/al/app/Podfile", 10, FileCategory::other, AgeBucket::older);
    const auto pods = tree.file("/home/al/app/Pods/y", 5 * MB)->parent.lock();
    const auto other = tree.file("/home/al/other/node_modules/z", 5 * MB)->parent.lock();

    // The counter runs on from whatever was rated earlier in the process, so the test compares
    // differences and not totals.
    const auto before = Rulebook::projectWalks();
    for (int round = 0; round < 3; ++round) {
        for (const auto& node : {modules, pods}) {
            const auto finding = Rulebook::classify(node, home);
            ASSERT_TRUE(finding);
            EXPECT_TRUE(finding->isIdle);
        }
    }
    // Three rounds over two folders make six calls, and they cost one walk. The result must
    // therefore be kept for the project and not for the dependency folder.
    EXPECT_EQ(Rulebook::projectWalks() - before, 1u); // both dependency folders of one project
    ASSERT_TRUE(Rulebook::classify(other, home));
    EXPECT_EQ(Rulebook::projectWalks() - before, 2u); // another project is its own

    // A change to the tree (here a recent file arriving) is seen at once.
    tree.file("/home/al/app/docs/new", 10, FileCategory::documents, AgeBucket::month);
    // The first call walks the changed project again and the second uses that result, which takes
    // the count from 2 to 3.
    EXPECT_FALSE(Rulebook::classify(modules, home)->isIdle);
    EXPECT_FALSE(Rulebook::classify(pods, home)->isIdle);
    EXPECT_EQ(Rulebook::projectWalks() - before, 3u);

    // So is a collected file going away, and coming back.
    const auto fresh = tree.root()->node("/home/al/app/docs/new");
    // Takes the node out of the tree while fresh keeps it alive, so that it can be put back. Both
    // steps have to count as changes, or a remembered answer from before would be returned.
    fresh->detach();
    EXPECT_TRUE(Rulebook::classify(modules, home)->isIdle);
    fresh->reattach();
    EXPECT_FALSE(Rulebook::classify(modules, home)->isIdle);
}

// With sizes 3, 9, 5, 9 and 7 MB the order is app1, app3, app4, app2, app0. The two of 9 MB keep
// the order in which they were found, so the sort must not swap equal sizes.
TEST(Rulebook, LimitKeepsTheLargestAndEqualSizesKeepDiscoveryOrder) {
    PathTree tree("/home/al");
    const std::int64_t sizes[] = {3, 9, 5, 9, 7};
    for (int i = 0; i < 5; ++i) tree.file("/home/al/Library/Caches/app" + std::to_string(i) + "/x", sizes[i] * MB);
    const auto all = Rulebook::presets(tree.root(), home, 200);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(whatOf(all[0]), (std::vector<std::string>{"app1", "app3", "app4", "app2", "app0"}));

    // The limit is applied after sorting and counts findings within the preset. The total then
    // covers what was kept, 9 + 9 = 18 MB, and not the 33 MB in the tree.
    const auto two = Rulebook::presets(tree.root(), home, 2);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(whatOf(two[0]), (std::vector<std::string>{"app1", "app3"}));
    EXPECT_EQ(two[0].bytes(), 18 * MB);
}

// The three folders have 5 MB each, so only discovery order separates them. .gradle was added
// first and its project sorts first by name, yet it comes last, because the fixed places are
// looked up before the walk starts.
TEST(Rulebook, FixedPlacesComeBeforeWalkedOnesOfEqualSize) {
    PathTree tree("/home/al");
    tree.file("/home/al/aaa/.gradle/x", 5 * MB);
    tree.file("/home/al/Library/Developer/Xcode/DerivedData/App-abc/x", 5 * MB);
    tree.file("/home/al/Library/Developer/CoreSimulator/Caches/x", 5 * MB);
    const auto presets = Rulebook::presets(tree.root(), home, 200);
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(whatOf(presets[0]), (std::vector<std::string>{"App-abc", "Caches", ".gradle"}));
}

TEST(Rulebook, PresetBytesCountNestedFindingsOnce) {
    PathTree tree("/home/al");
    tree.file("/home/al/Library/Application Support/Code/Cache/blob", 3 * MB);
    tree.file("/home/al/Library/Application Support/Code/Cache/Cache/blob", 2 * MB);
    tree.file("/home/al/Library/Logs/app/log", 4 * MB);
    const auto presets = Rulebook::presets(tree.root(), home, 200);
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].findings.size(), 3u); // both caches stay listed
    // The findings measure 5, 2 and 4 MB, which adds up to 11. The inner cache is already part of
    // the outer one, so the total is 5 + 4 = 9 MB.
    EXPECT_EQ(presets[0].bytes(), 9 * MB);
    EXPECT_EQ(presets[0].safeBytes(), 9 * MB);

    // safeBytes counts a safe finding inside a finding rated check.
    PathTree mixed("/home/al");
    // The folder is made first to get hold of its node. It has to be rated after pyvenv.cfg is
    // added, since without that file classify gives nothing and there would be no finding to take
    // out of the optional below.
    const auto outer = mixed.folder("/home/al/src/app/venv");
    mixed.file("/home/al/src/app/venv/pyvenv.cfg", 10);
    const auto inner = mixed.folder("/home/al/src/app/venv/lib/__pycache__");
    mixed.file("/home/al/src/app/venv/lib/__pycache__/x", 2 * MB);
    mixed.file("/home/al/src/app/venv/lib/y", 3 * MB);
    // Put together by hand, because classify assigns the two findings to different presets: the
    // environment to dependencies and __pycache__ to build data.
    Rulebook::Preset preset{PresetID::dependencies,
                            {*Rulebook::classify(outer, home), *Rulebook::classify(inner, home)}};
    // The outer folder is 10 + 2,000,000 + 3,000,000 bytes and covers the inner one. For safeBytes
    // the outer finding is rated check and drops out, so the inner 2 MB must be counted by itself
    // and not be skipped as nested.
    EXPECT_EQ(preset.bytes(), outer->size);
    EXPECT_EQ(preset.safeBytes(), 2 * MB);
}

// Ties the raw numbers 0 to 6 to their texts, so reordering the presets shows up here. Numbers
// just outside that range must give no preset.
TEST(Rulebook, PresetTexts) {
    const struct {
        int raw;
        const char* title;
        const char* summary;
    } cases[] = {
        {0, "App caches and logs", "Apps rebuild these as they run."},
        {1, "Developer build data", "Recreated the next time you build."},
        {2, "Package manager caches", "Downloaded again when needed."},
        {3, "Project dependencies", "Reinstalled with one command. Idle projects are listed first."},
        {4, "Installers and disk images", "Not needed once the app is installed."},
        {5, "Large files untouched for over 3 years", "Check each one: it may be the only copy."},
        {6, "Device backups, archives and simulators", "Check before removing: some cannot be recreated."},
    };
    for (const auto& c : cases) {
        const auto id = Rulebook::presetIDFromRaw(c.raw);
        ASSERT_TRUE(id);
        EXPECT_EQ(Rulebook::title(*id), c.title);
        EXPECT_EQ(Rulebook::summary(*id), c.summary);
    }
    EXPECT_FALSE(Rulebook::presetIDFromRaw(-1));
    EXPECT_FALSE(Rulebook::presetIDFromRaw(7));
}

} // namespace

namespace {

// A home of real files: an app cache, an installer, and a project's dependencies kept in the
// Library, where the rulebook never offers them.
void writeHome(const std::string& home) {
    // Each file has 1.5 million bytes, above the search's minimum of one million, and the seed
    // makes the contents differ from file to file.
    const auto write = [&](const std::string& relative, std::uint32_t seed) {
        const std::filesystem::path path = home + "/" + relative;
        // Opening a stream does not create folders, so they have to exist first.
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the data is
        // written out before a scan can start.
        std::ofstream(path, std::ios::binary) << fixtures::noise(1'500'000, seed);
    };
    write("Library/Caches/com.example.app/data", 1);
    write("Downloads/Tool.dmg", 2);
    write("Library/Application Support/tool/node_modules/index.js", 3);
}

std::vector<std::string> titlesOf(const std::vector<Rulebook::Preset>& presets) {
    std::vector<std::string> titles;
    for (const auto& preset : presets) titles.emplace_back(Rulebook::title(preset.id));
    return titles;
}

// The node_modules folder is on disk as well, but dependencies are missing from this list because
// it lies in the Library.
const std::vector<std::string> homeTitles{"App caches and logs", "Installers and disk images"};

} // namespace

// The scanner names a tree where it really is; the home's places are found all the same.
TEST(Rulebook, AScannedHomeReachedThroughALink) {
    const fixtures::ScratchTree scratch;
    writeHome(scratch.at("disk/al"));
    const std::string home = scratch.symlink("al", scratch.at("disk/al"));
    const auto root = DiskScanner(home, std::make_shared<ScanProgress>()).scan();
    ASSERT_TRUE(root);
    // Makes sure the link really leads to another name. If the two were equal, the check below
    // would pass without testing a home with two names.
    ASSERT_NE(*root->basePath(), home); // named by its real path
    // resolving works out the real place from the disk, whereas the in-memory tests pass both
    // names to the constructor.
    EXPECT_EQ(titlesOf(Rulebook::presets(root, HomeFolder::resolving(home), 200)), homeTitles);
}

TEST(Rulebook, AScannedHomeBelowVar) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a home below /var/home";
    std::error_code error;
    // Returns false without an error when the folder already exists, so madeFolder records whether
    // this test created it and has to remove it again.
    const bool madeFolder = std::filesystem::create_directory("/var/home", error);
    if (error) GTEST_SKIP() << "cannot make /var/home: " << error.message();
    std::string pattern = "/var/home/zelvane-test-XXXXXX";
    // mkdtemp replaces the six X characters in place with a unique ending, so it needs the
    // string's own writable buffer, and pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) {
        if (madeFolder) std::filesystem::remove("/var/home", error);
        GTEST_SKIP() << "cannot make a folder below /var/home";
    }
    const std::string home = pattern;
    writeHome(home);
    const auto root = DiskScanner(home, std::make_shared<ScanProgress>()).scan();
    // The result is stored first and checked after the clean-up. A failing ASSERT leaves the
    // function at once and would otherwise leave the test home behind in /var/home.
    std::vector<std::string> titles;
    if (root) titles = titlesOf(Rulebook::presets(root, HomeFolder::resolving(home), 200));
    std::filesystem::remove_all(home, error);
    // Without a recursive delete, this removes the folder only if it is empty, so anything else
    // placed in /var/home in the meantime stays.
    if (madeFolder) std::filesystem::remove("/var/home", error);
    ASSERT_TRUE(root);
    EXPECT_EQ(titles, homeTitles);
}
