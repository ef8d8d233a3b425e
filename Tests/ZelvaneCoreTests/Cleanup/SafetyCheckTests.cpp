/*
 * Runs SafetyCheck::evaluate over tables of paths and compares the verdict and the ordered reasons
 * with expected ones. A test sets up a SafetyContext (home, installed and running apps, link
 * resolver, guarded places), then judge() puts one node at a path in a fresh tree and evaluates
 * it, and expectAll() does that for each row of a table. Most rows are plain text paths; the link
 * tests build real files and links in a scratch folder first, because a context collects its
 * guarded places when it is constructed. The later tests also replace those places through
 * HomePlaces::find and walk upwards from each one, to show that no folder above it gets a mild
 * verdict.
 */
#include "ZelvaneCore/Cleanup/SafetyCheck.h"

#include "Fixtures/DiskFixture.h"
#include "Fixtures/PathTree.h"
#include "ZelvaneCore/Text/PathText.h"

#include <gtest/gtest.h>

#include <map>

using namespace zelvane;
using fixtures::PathTree;
using Verdict = SafetyReport::Verdict;

namespace {

// The expected reasons are written out in full and compared letter by letter, so rewording a
// reason in the check means rewording it here too.
const std::string systemFolder = "The system needs this folder. Remove items inside it instead.";
const std::string commandLine = "Software installed from the command line lives here.";
const std::string partOfSystem = "Part of the system. Removing it can stop this computer from starting or apps from working.";
const std::string keychains = "Holds your saved passwords and certificates.";
// The apostrophe is the typographic one, U+2019. A plain ASCII apostrophe would make each row that
// uses this text fail.
const std::string sharedLibrary = "Every app keeps its files in this folder. Remove one app\u2019s items inside it instead.";
const std::string sharedByAll = "Shared by all users of this computer and used by installed software.";
const std::string librarySection = "A whole section of your Library, where apps and the system keep their data.";
const std::string otherUser = "Belongs to another user of this computer.";
// This platform's own system folders and homes are spoken of as the system and this computer.
const std::string platformFolder = "The system needs this folder. Remove items inside it instead.";
// Same text as partOfSystem. The two names tell a reader which family of paths a row is about,
// while the comparison sees one string.
const std::string partOfPlatform = "Part of the system. Removing it can stop this computer from starting or apps from working.";
const std::string otherPlatformUser = "Belongs to another user of this computer.";
const std::string cloud = "Synced with a cloud service: deleting it here removes it from your other devices too.";
const std::string anApp = "An app. Use Uninstall Apps to remove it together with its settings and data.";
// The reason expected when no rule has anything to say about an item. For an old file the age
// sentence is joined to this same string, so it stays one reason.
const std::string nothingKnown = "Nothing is known about this item. Make sure you do not need it.";
const std::string appCache = "App cache. The app rebuilds it; it may start slower once.";
const std::string notReal = "This is not a file or folder that can be deleted.";

// Decides whether judge() makes a folder or a file. The kind can change the answer for one path:
// Tool.app in Downloads is an app as a folder, but nothing is known about it as a file.
enum class Kind { folder, file };

// One table row. The reasons are listed in the order the report must give them, because that order
// is compared too.
struct Case {
    std::string path;
    Kind kind;
    Verdict verdict;
    std::vector<std::string> reasons;
};

// Flattens a report into its title and one indented line per reason. Comparing two such strings
// checks verdict, wording, number and order of reasons at once, and a failure prints both reports
// readably. A safe report with one reason becomes "Safe to delete", a line break, two spaces and
// the reason.
std::string show(const SafetyReport& report) {
    std::string out = std::string(SafetyReport::title(report.verdict));
    for (const auto& reason : report.reasons) out += "\n  " + reason;
    return out;
}

// Judges a single path. The age reaches the node only for a file; for a folder it is dropped. The
// default of a month keeps the sentence about files untouched for over 3 years out of the ordinary
// rows.
SafetyReport judge(const std::string& path, Kind kind, const SafetyContext& context,
                   AgeBucket age = AgeBucket::month) {
    // A new tree for each call, so nodes from an earlier row cannot influence a later one.
    PathTree tree("/");
    // The root already exists in a tree made for "/", so it is taken as it is instead of being
    // added as a folder.
    const auto node = path == "/" ? tree.root()
                      : kind == Kind::folder ? tree.folder(path)
                                             : tree.file(path, 10, FileCategory::other, age);
    // Evaluated while the tree is still alive, since the verdict depends on where the node hangs
    // in it. The report is returned by value and outlives the tree.
    return SafetyCheck::evaluate(node, context);
}

// Uses EXPECT, not ASSERT, so one wrong row does not hide the rows after it. The path is appended
// to the failure text because the flattened report does not contain it.
void expectAll(const std::vector<Case>& cases, const SafetyContext& context) {
    for (const auto& c : cases) {
        const SafetyReport expected{c.verdict, c.reasons};
        EXPECT_EQ(show(judge(c.path, c.kind, context)), show(expected)) << c.path;
    }
}

// The rows come in contrasting pairs. /usr/bin/zip is blocked but /usr/local, under the same
// parent, only needs a check. /tmp is blocked but /tmp/build is not. /home/al2 must count as
// another user's home although its text begins with /home/al, so names are compared by whole path
// components.
TEST(SafetyCheck, WhereTheItemLiesOnThisPlatform) {
    // A context given just a home has no installed or running apps, so these rows depend on
    // location alone.
    const SafetyContext context("/home/al");
    expectAll(
        {
            {"/", Kind::folder, Verdict::blocked, {systemFolder}},
            {"/home", Kind::folder, Verdict::blocked, {platformFolder}},
            {"/home/al", Kind::folder, Verdict::blocked, {systemFolder}}, // the home folder keeps its own text
            {"/home/al/Library", Kind::folder, Verdict::blocked, {systemFolder}},
            {"/etc", Kind::folder, Verdict::blocked, {platformFolder}},
            {"/tmp", Kind::folder, Verdict::blocked, {platformFolder}},
            {"/media", Kind::folder, Verdict::blocked, {platformFolder}},
            {"/root", Kind::folder, Verdict::blocked, {platformFolder}},
            {"/opt", Kind::folder, Verdict::blocked, {systemFolder}}, // a macOS folder as well
            {"/etc/passwd", Kind::file, Verdict::blocked, {partOfPlatform}},
            {"/var/lib/dpkg", Kind::folder, Verdict::blocked, {partOfPlatform}},
            {"/boot/vmlinuz", Kind::file, Verdict::blocked, {partOfPlatform}},
            {"/usr/bin/zip", Kind::file, Verdict::blocked, {partOfSystem}},
            {"/usr/local", Kind::folder, Verdict::check, {commandLine}},
            {"/usr/local/bin/tool", Kind::file, Verdict::check, {commandLine}},
            {"/opt/homebrew", Kind::folder, Verdict::check, {commandLine}},
            // scratch and mount folders hold the user's own things
            {"/tmp/build", Kind::folder, Verdict::unknown, {nothingKnown}},
            {"/media/al/stick/photo.jpg", Kind::file, Verdict::unknown, {nothingKnown}},
            {"/home/al2/notes", Kind::folder, Verdict::check, {otherPlatformUser}},
            {"/home/bob", Kind::folder, Verdict::check, {otherPlatformUser}},
            {"/home/al/notes", Kind::folder, Verdict::unknown, {nothingKnown}},
            {"/home/al/Library/Caches/x", Kind::folder, Verdict::safe, {appCache}},
            {"/home/al/Library/Caches", Kind::folder, Verdict::blocked, {sharedLibrary}},
        },
        context);
}

// The same rules with a home below /Users. Exceptions sit inside stricter areas: /private/var/db/x
// is blocked while /private/var/folders needs a check, and /Users/Shared is blocked while a folder
// inside it is merely unknown.
TEST(SafetyCheck, WhereTheItemLiesOnMacPaths) {
    const SafetyContext context("/Users/alice");
    // The Library of this context's home. /Library/Fonts, outside the home, gets the reason about
    // all users, while Fonts in here gets the one about a section of your Library.
    const std::string L = "/Users/alice/Library";
    expectAll(
        {
            {"/Users", Kind::folder, Verdict::blocked, {systemFolder}},
            {"/Users/Shared", Kind::folder, Verdict::blocked, {systemFolder}},
            {"/Users/Shared/Build", Kind::folder, Verdict::unknown, {nothingKnown}},
            {"/Users/bob", Kind::folder, Verdict::check, {otherUser}},
            {"/Users/alice2/notes", Kind::folder, Verdict::check, {otherUser}},
            {"/System/Library", Kind::folder, Verdict::blocked, {partOfSystem}},
            {"/private/etc/hosts", Kind::file, Verdict::blocked, {partOfSystem}},
            {"/private/var/db/x", Kind::folder, Verdict::blocked, {partOfSystem}},
            {"/private/var/folders", Kind::folder, Verdict::check, {sharedByAll}},
            {"/Library/Fonts", Kind::folder, Verdict::check, {sharedByAll}},
            {L + "/Keychains", Kind::folder, Verdict::blocked, {keychains}},
            {L + "/Keychains/login.keychain-db", Kind::file, Verdict::blocked, {keychains}},
            {L + "/Mail", Kind::folder, Verdict::blocked, {sharedLibrary}},
            {L + "/Application Support", Kind::folder, Verdict::blocked, {sharedLibrary}},
            {L + "/Fonts", Kind::folder, Verdict::check, {librarySection}},
            {L + "/Mobile Documents/com~apple~CloudDocs/a.txt", Kind::file, Verdict::check, {cloud}},
            {L + "/CloudStorage/Drive/a.txt", Kind::file, Verdict::check, {cloud}},
            {L + "/Mobile Documents", Kind::folder, Verdict::blocked, {sharedLibrary}},
        },
        context);
}

// A personal folder gets its reason for the folder itself, not for what is in it: Documents needs
// a check, yet report.pdf inside it is unknown. Media libraries are recognised by their extension
// wherever they lie, which the row on /mnt/disk shows.
TEST(SafetyCheck, PersonalFoldersLibrariesAndBundles) {
    SafetyContext context("/home/al");
    // Each entry gives path, bundle identifier, name and version. The path ties a bundle on disk
    // to its entry, and the identifier then ties that entry to the running apps.
    context.installedApps = {
        AppInfo{"/Applications/Editor.app", "com.example.editor", "Editor", "1.0"},
        AppInfo{"/Applications/Idle.app/", "com.example.idle", "Idle", "2.0"},
    };
    // Editor counts as running, so its bundle gets the request to quit it in place of the general
    // app reason. Idle is installed but not running and keeps the general one.
    context.runningBundleIDs = {"com.example.editor"};
    // Fills the kind into the shared sentence: "TV library" gives "A TV library. What is in it
    // exists nowhere else ...".
    const auto libraryReason = [](std::string kind) {
        return "A " + kind + ". What is in it exists nowhere else on this computer; make sure it is backed up.";
    };
    expectAll(
        {
            {"/home/al/Documents", Kind::folder, Verdict::check, {"This is your whole Documents folder, with everything in it."}},
            {"/home/al/Music", Kind::folder, Verdict::check, {"This is your whole Music folder, with everything in it."}},
            {"/home/al/Documents/report.pdf", Kind::file, Verdict::unknown, {nothingKnown}},
            {"/home/al/Pictures/Family.photoslibrary", Kind::folder, Verdict::check, {libraryReason("Photos library")}},
            {"/mnt/disk/Songs.musiclibrary", Kind::folder, Verdict::check, {libraryReason("Music library")}},
            {"/home/al/Movies/Trip.imovielibrary", Kind::folder, Verdict::check, {libraryReason("iMovie library")}},
            {"/home/al/Movies/Cut.fcpbundle", Kind::folder, Verdict::check, {libraryReason("Final Cut Pro library")}},
            {"/home/al/Music/Song.logicx", Kind::folder, Verdict::check, {libraryReason("Logic project")}},
            {"/home/al/Movies/Shows.tvlibrary", Kind::folder, Verdict::check, {libraryReason("TV library")}},
            {"/Applications/Editor.app", Kind::folder, Verdict::check, {"Editor is open. Quit it before removing it."}},
            {"/Applications/Idle.app", Kind::folder, Verdict::check, {anApp}}, // listed with a trailing slash
            {"/home/al/Downloads/Tool.app", Kind::folder, Verdict::check, {anApp}},
            {"/home/al/Downloads/Tool.app", Kind::file, Verdict::unknown, {nothingKnown}},
            // an app bundle inside the Library that is not installed gets no app reason
            {"/home/al/Library/Helpers/Tool.app", Kind::folder, Verdict::unknown, {nothingKnown}},
        },
        context);
}

// Covers how an entry in the Library is tied to an app, by identifier or by name, and how that
// reason combines with the kind of place and with rulebook findings. Leftovers nobody claims are
// safe where the place can be rebuilt, as in HTTPStorages, and unknown where it may hold data, as
// in Containers.
TEST(SafetyCheck, LibraryOwnershipAndRulebookFindings) {
    SafetyContext context("/home/al");
    // The apps are chosen to collide. One identifier is the beginning of another, and Go has a
    // name of two characters, one short of the minimum for claiming by name.
    context.installedApps = {
        AppInfo{"/Applications/Editor.app", "com.example.editor", "Editor", "1.0"},
        AppInfo{"/Applications/Editor Pro.app", "com.example.editor.pro", "Editor Pro", "1.0"},
        AppInfo{"/Applications/Notes.app", "com.example.notes", "Notes", "1.0"},
        AppInfo{"/Applications/Go.app", "com.example.go", "Go", "1.0"},
    };
    // Only com.example.editor runs. Editor Pro's identifier begins with it but must not be
    // reported as open, which its preferences row confirms.
    context.runningBundleIDs = {"com.example.editor"};
    const std::string L = "/home/al/Library";
    // com.example.editor.pro.plist begins with both com.example.editor (18 characters) and
    // com.example.editor.pro (22), each followed by a dot, so the longer one decides and the text
    // names Editor Pro. In com.example.notesplus the character after com.example.notes is "p", so
    // Notes does not claim it. A group container carries a leading team part before the
    // identifier, and a file deeper inside still belongs to the container's owner.
    expectAll(
        {
            // a running owner, a regenerable place and no rulebook finding: the check comes first
            {L + "/Logs/com.example.editor", Kind::folder, Verdict::check,
             {"Editor is open and may be using this.", "Log files. Only useful for diagnosing a past problem."}},
            {L + "/Saved Application State/com.example.editor.savedState", Kind::folder, Verdict::check,
             {"Editor is open and may be using this.", "Saved window state of Editor. The app recreates it."}},
            {L + "/Saved Application State/com.example.notes.savedState", Kind::folder, Verdict::safe,
             {"Saved window state of Notes. The app recreates it."}},
            // the longest claiming identifier wins
            {L + "/Preferences/com.example.editor.pro.plist", Kind::file, Verdict::check,
             {"Preferences of Editor Pro, which is installed. The app may lose settings or data."}},
            {L + "/Preferences/ByHost/com.example.notes.ABC.plist", Kind::file, Verdict::check,
             {"Preferences of Notes, which is installed. The app may lose settings or data."}},
            {L + "/Group Containers/ABCDE12345.com.example.notes/x", Kind::file, Verdict::check,
             {"Shared container of Notes, which is installed. The app may lose settings or data."}},
            // an identifier must be followed by a dot to claim
            {L + "/Containers/com.example.notesplus", Kind::folder, Verdict::unknown,
             {"Sandbox container in your Library that no installed app claims."}},
            {L + "/HTTPStorages/org.gone.app", Kind::folder, Verdict::safe, {"Web data. Whatever made it recreates it when needed."}},
            // by name, case ignored, only where names count and for names of three characters or more
            {L + "/Application Support/notes/db", Kind::file, Verdict::check,
             {"App data of Notes, which is installed. The app may lose settings or data."}},
            {L + "/Containers/notes", Kind::folder, Verdict::unknown, {"Sandbox container in your Library that no installed app claims."}},
            {L + "/Application Support/go", Kind::folder, Verdict::unknown, {"App data in your Library that no installed app claims."}},
            // an owned entry with a rulebook finding shows the finding only
            {L + "/Caches/com.example.notes", Kind::folder, Verdict::safe, {appCache}},
            {L + "/Application Support/Code/Cache", Kind::folder, Verdict::safe, {appCache}},
            {L + "/Application Support/MobileSync/Backup/0001", Kind::folder, Verdict::check,
             {"iPhone or iPad backup. May be the only backup of that device."}},
            {"/home/al/src/shop/node_modules", Kind::folder, Verdict::safe, {"Dependencies of \u201Cshop\u201D. Reinstall with npm install."}},
            {"/home/al/Downloads/Setup.dmg", Kind::file, Verdict::check, {"Installer. Safe to remove once what it installs is on this computer."}},
        },
        context);
}

// Nodes that stand for no single item on disk are refused before any rule about paths could give a
// milder answer.
TEST(SafetyCheck, SyntheticNodesAreNeverDeletable) {
    const SafetyContext context("/home/al");
    PathTree tree("/");
    const auto small = tree.smallFiles("/home/al/Downloads", 10, std::nullopt);
    const auto hidden = FileNode::make("Hidden space", FileNode::Kind::hidden, 10, 0);
    // Attached to the root, so this node does have a place in the tree. It must be refused because
    // of its kind, not because it lacks a parent.
    tree.root()->adopt(hidden);
    // An ordinary folder by kind, but never adopted by a tree. It shows that a normal kind is not
    // enough when no path can be formed.
    const auto orphan = FileNode::make("lost", FileNode::Kind::folder, 0, 0); // no path at all
    for (const auto& node : {small, hidden, orphan}) {
        EXPECT_EQ(show(SafetyCheck::evaluate(node, context)), show({Verdict::blocked, {notReal}})) << node->name;
    }
}

// Covers what identical copies and age add to a report, and that reasons are sorted by severity
// while the strictest one sets the verdict.
TEST(SafetyCheck, IdenticalCopiesOldFilesAndOrderOfReasons) {
    SafetyContext context("/home/al");
    // The context asks this callback whether another copy of a node is kept, and shows the
    // returned path in the reason. Here it answers by name alone, so a test picks the answer
    // through the file name it judges.
    context.identicalCopy = [](const FileNode& node) -> std::optional<std::string> {
        if (node.name == "copy.jpg" || node.name == "Report.photoslibrary") return "/home/al/Pictures/original.jpg";
        if (node.name == "elsewhere.jpg") return "/srv/photos/original.jpg";
        // No value means no copy is known, and the node is then judged by the other rules alone.
        return std::nullopt;
    };
    // The home part of the copy's path is shortened for display: /home/al/Pictures/original.jpg is
    // shown as ~/Pictures/original.jpg. The copy also settles the verdict, so the text about
    // nothing being known does not appear beside it.
    EXPECT_EQ(show(judge("/home/al/Desktop/copy.jpg", Kind::file, context)),
              show({Verdict::safe, {"An identical copy is kept at ~/Pictures/original.jpg."}}));
    // A copy outside the home keeps its full path.
    EXPECT_EQ(show(judge("/home/al/Desktop/elsewhere.jpg", Kind::file, context)),
              show({Verdict::safe, {"An identical copy is kept at /srv/photos/original.jpg."}}));
    // The age sentence extends the existing reason. As a separate reason it would be shown on a
    // line of its own and the strings would differ.
    EXPECT_EQ(show(judge("/home/al/old.txt", Kind::file, context, AgeBucket::older)),
              show({Verdict::unknown, {nothingKnown + " It has not been modified in over 3 years."}}));
    // judge() does not pass an age on for a folder, so the plain text without the age sentence is
    // expected.
    EXPECT_EQ(show(judge("/home/al/old", Kind::folder, context, AgeBucket::older)), show({Verdict::unknown, {nothingKnown}}));

    // Added check (library), safe (copy): the check leads however they were added.
    EXPECT_EQ(show(judge("/home/al/Report.photoslibrary", Kind::folder, context)),
              show({Verdict::check,
                    {"A Photos library. What is in it exists nowhere else on this computer; make sure it is backed up.",
                     "An identical copy is kept at ~/Pictures/original.jpg."}}));

    // safe (rulebook), check (running owner) as added: listed check first.
    SafetyContext running("/home/al");
    // The identifier equals the name of the cache folder judged below, so the folder is claimed by
    // an app that is also running.
    running.installedApps = {AppInfo{"/Applications/Cachey.app", "com.example.cachey", "Cachey", "1"}};
    running.runningBundleIDs = {"com.example.cachey"};
    // Reports a copy for whatever node it is asked about, which adds a third reason to the cache
    // folder.
    running.identicalCopy = [](const FileNode&) -> std::optional<std::string> { return "/home/al/b"; };
    // One check and two safe reasons give the verdict check, the strictest of them. The check
    // reason moves to the front and the two safe ones keep their order: the cache finding, then
    // the copy.
    EXPECT_EQ(show(judge("/home/al/Library/Caches/com.example.cachey", Kind::folder, running)),
              show({Verdict::check, {"Cachey is open and may be using this.", appCache, "An identical copy is kept at ~/b."}}));
}

// The home is written with the single code point U+00E9, the judged paths with "e" followed by the
// combining accent U+0301. The bytes differ (C3 A9 against 65 CC 81), so a byte comparison would
// take the user's own home for someone else's.
TEST(SafetyCheck, ComposedAndDecomposedNamesMatch) {
    SafetyContext context("/home/Jos\u00e9");
    EXPECT_EQ(judge("/home/Jose\u0301", Kind::folder, context).verdict, Verdict::blocked);
    // Personal folders must be found below the differently encoded home too, so more than the home
    // path itself has to match.
    EXPECT_EQ(judge("/home/Jose\u0301/Documents", Kind::folder, context).headline(),
              "This is your whole Documents folder, with everything in it.");
}

// Matching by name needs three characters as a reader counts them. The first name is "e", U+0301
// and U+00E9: five bytes and three code points, but two characters. Counting bytes or code points
// would let it claim folders.
TEST(SafetyCheck, OwnersByNameCountCharactersNotBytes) {
    SafetyContext context("/home/al");
    // Two characters in five bytes: too short to claim anything by name.
    context.installedApps = {AppInfo{"/Applications/Ee.app", "com.example.ee", "e\u0301\u00e9", "1"},
                             AppInfo{"/Applications/Ole.app", "com.example.ole", "\u00d6le", "1"}};
    // The folder name is the same two letters in capitals, so it would match if the name were long
    // enough. That leaves the length as the reason it goes unclaimed.
    EXPECT_EQ(judge("/home/al/Library/Application Support/\u00c9\u00c9", Kind::folder, context).headline(),
              "App data in your Library that no installed app claims.");
    // Three characters are enough. Case is ignored for the accented letter as well as for the
    // ASCII ones, and the reason shows the app's own spelling, not the folder's.
    EXPECT_EQ(judge("/home/al/Library/Application Support/\u00f6LE", Kind::folder, context).headline(),
              "App data of \u00d6le, which is installed. The app may lose settings or data.");
}

// Pins the number and the title of each verdict, so that inserting or reordering verdicts does not
// go unnoticed.
TEST(SafetyCheck, VerdictTitlesAndRawValues) {
    const struct {
        int raw;
        const char* title;
    } cases[] = {{0, "Safe to delete"}, {1, "Nothing known"}, {2, "Check first"}, {3, "Don\u2019t delete"}};
    for (const auto& c : cases) {
        const auto verdict = SafetyReport::verdictFromRaw(c.raw);
        // ASSERT, because the next line dereferences the optional and must not run when it is
        // empty.
        ASSERT_TRUE(verdict);
        EXPECT_EQ(SafetyReport::title(*verdict), c.title);
    }
    // -1 and 4 lie just outside the range 0 to 3 on either side and must give no value instead of
    // an invalid verdict.
    EXPECT_FALSE(SafetyReport::verdictFromRaw(-1));
    EXPECT_FALSE(SafetyReport::verdictFromRaw(4));
    // Verdicts compare by severity. expectNoneDeletedUnseen() relies on this order when it asks
    // for "at least check".
    EXPECT_LT(Verdict::safe, Verdict::unknown);
    EXPECT_LT(Verdict::check, Verdict::blocked);
}

} // namespace

// Shows that the resolver decides where an item really lies, and that the home stays the home
// under both its written and its real path.
TEST(SafetyCheck, APathThroughALinkIsJudgedWhereItLeads) {
    // On the real file system: a link to "/" in a scratch folder.
    const fixtures::ScratchTree scratch;
    // The link must exist on disk before anything is judged, because resolving a path looks at the
    // real file system.
    const std::string link = scratch.symlink("to-root", "/");
    const SafetyContext context("/home/al");
    // The tree holds a folder under the link's path, but the path resolves to /etc, so it gets the
    // verdict and the text of /etc itself.
    const auto etc = judge(link + "/etc", Kind::folder, context);
    EXPECT_EQ(etc.verdict, Verdict::blocked);
    EXPECT_EQ(etc.headline(), platformFolder);
    EXPECT_EQ(judge(link + "/usr/bin", Kind::folder, context).verdict, Verdict::blocked);
    // The link itself is only a link: deleting it leaves "/" alone.
    EXPECT_EQ(judge(link, Kind::file, context).verdict, Verdict::unknown);
    // Judged by its text alone it would be nothing known.
    SafetyContext textOnly("/home/al");
    // Without a resolver a path is taken as written. The same folder then looks like any other
    // folder in the scratch area, which proves that resolving made the difference above.
    textOnly.resolve = nullptr;
    EXPECT_EQ(judge(link + "/etc", Kind::folder, textOnly).verdict, Verdict::unknown);

    // A home reached through a link (/home/al really being /var/home/al) stays the home, also
    // where a tree names it by its real place.
    SafetyContext linkedHome("/home/al");
    // Imitates the link without touching the disk: /home/al/Downloads/x.bin becomes
    // /var/home/al/Downloads/x.bin, and a path already below the real home comes back unchanged.
    linkedHome.resolve = [](const std::string& path) -> std::optional<std::string> {
        // The slash in the second test keeps a neighbour such as /home/al2 from being moved along
        // with the home.
        if (path == "/home/al" || path.starts_with("/home/al/")) return "/var" + path;
        if (path.starts_with("/var/home/al")) return path;
        // Any other path cannot be resolved in this setup.
        return std::nullopt;
    };
    expectAll({{"/var/home/al/Downloads/x.bin", Kind::file, Verdict::unknown, {nothingKnown}},
               {"/home/al/Downloads/x.bin", Kind::file, Verdict::unknown, {nothingKnown}},
               {"/var/home/al/Documents", Kind::folder, Verdict::check,
                {"This is your whole Documents folder, with everything in it."}},
               {"/var/home/al", Kind::folder, Verdict::blocked, {systemFolder}}},
              linkedHome);
}

// A home whose real place lies below /var, as on image-based systems: the home and what lies
// below it win over the system tree, which still holds everything else in it. A service
// account whose home is a program folder takes nothing out of the system's trees.
TEST(SafetyCheck, AHomeBelowVarIsTheHomeNotTheSystem) {
    SafetyContext context("/var/home/al");
    // Returns each path unchanged, so the result does not depend on which links or folders exist
    // on the machine running the test.
    context.resolve = [](const std::string& path) -> std::optional<std::string> { return path; };
    // Three levels meet here. /var is a system tree, /var/home/al is cut out of it as the user's
    // own, and its siblings are cut out as other users' homes. /var/home itself still belongs to
    // the system, so it is blocked although the homes in it are not.
    expectAll({{"/var/home/al/.cache/someapp", Kind::folder, Verdict::safe, {appCache}},
               {"/var/home/al/notes.txt", Kind::file, Verdict::unknown, {nothingKnown}},
               {"/var/home/al", Kind::folder, Verdict::blocked, {systemFolder}},
               {"/var/home/al/Library/Caches", Kind::folder, Verdict::blocked, {sharedLibrary}},
               {"/var/home", Kind::folder, Verdict::blocked, {partOfPlatform}},
               // the other homes there are other users' folders, as under /home
               {"/var/home/bob", Kind::folder, Verdict::check, {otherPlatformUser}},
               {"/var/home/bob/notes.txt", Kind::file, Verdict::check, {otherPlatformUser}},
               {"/var/home/al2/notes.txt", Kind::file, Verdict::check, {otherPlatformUser}},
               {"/var/lib/someapp", Kind::folder, Verdict::blocked, {partOfPlatform}}},
              context);

    // A service account's home is a program's own folder: the system tree keeps its say there.
    const auto identity = [](const std::string& path) -> std::optional<std::string> { return path; };
    // The home lies inside a program folder. If it were treated like a user's home, .cache/someapp
    // below it would come out as a safe app cache.
    SafetyContext daemon("/usr/sbin");
    SafetyContext database("/var/lib/postgresql");
    database.resolve = identity;
    // Here the home is itself a folder that holds other system data. Winning over the system tree
    // would expose /var/lib/dpkg.
    SafetyContext packages("/var/lib");
    packages.resolve = identity;
    expectAll({{"/usr/sbin/.cache/someapp", Kind::folder, Verdict::blocked, {partOfPlatform}}}, daemon);
    // Both rows below the database's home stay with the system, while a real user's home under
    // /var/home is still recognised from this account's point of view.
    expectAll({{"/var/lib/postgresql/15/main", Kind::folder, Verdict::blocked, {partOfPlatform}},
               {"/var/lib/postgresql/.cache/someapp", Kind::folder, Verdict::blocked, {partOfPlatform}},
               {"/var/home/bob/notes.txt", Kind::file, Verdict::check, {otherPlatformUser}}},
              database);
    expectAll({{"/var/lib/dpkg", Kind::folder, Verdict::blocked, {partOfPlatform}}}, packages);

    // With /home leading into /var/home, another user's home named by its real place is theirs.
    SafetyContext linked("/home/al");
    linked.resolve = [](const std::string& path) -> std::optional<std::string> {
        return path.starts_with("/home/") ? "/var" + path : path;
    };
    expectAll({{"/var/home/bob/notes.txt", Kind::file, Verdict::check, {otherPlatformUser}},
               {"/home/bob/notes.txt", Kind::file, Verdict::check, {otherPlatformUser}},
               {"/var/home/al/notes.txt", Kind::file, Verdict::unknown, {nothingKnown}}},
              linked);
}

// This platform's keychains are kept as the Library's are: each folder and all below it.
TEST(SafetyCheck, KeysAndPasswordsAreNeverDeleted) {
    SafetyContext context("/home/al");
    // Resolving is switched off, so the rows test the path rules on the text alone.
    context.resolve = nullptr;
    // Key folders are bound to their place below the home and matched by whole components. That is
    // why .ssh-old and projects/.ssh are not key folders, and why bob's .ssh falls under the rule
    // for other users.
    expectAll({{"/home/al/.ssh", Kind::folder, Verdict::blocked, {keychains}},
               {"/home/al/.ssh/id_ed25519", Kind::file, Verdict::blocked, {keychains}},
               {"/home/al/.gnupg", Kind::folder, Verdict::blocked, {keychains}},
               {"/home/al/.gnupg/private-keys-v1.d/A1B2.key", Kind::file, Verdict::blocked, {keychains}},
               {"/home/al/.local/share/keyrings", Kind::folder, Verdict::blocked, {keychains}},
               {"/home/al/.local/share/keyrings/login.keyring", Kind::file, Verdict::blocked, {keychains}},
               {"/home/al/.local/share/kwalletd/kdewallet.kwl", Kind::file, Verdict::blocked, {keychains}},
               {"/home/al/.password-store/mail/work.gpg", Kind::file, Verdict::blocked, {keychains}},
               {"/home/al/.pki/nssdb", Kind::folder, Verdict::blocked, {keychains}},
               // names that only begin like them are other folders
               {"/home/al/.ssh-old", Kind::folder, Verdict::unknown, {nothingKnown}},
               {"/home/al/.local/share/keyrings-backup", Kind::folder, Verdict::unknown, {nothingKnown}},
               {"/home/al/projects/.ssh", Kind::folder, Verdict::unknown, {nothingKnown}},
               // another user's keys are another user's folder
               {"/home/bob/.ssh", Kind::folder, Verdict::check, {otherPlatformUser}}},
              context);

    // The home's keys wherever the home lies, and through the link that leads to it.
    SafetyContext belowVar("/var/home/al");
    belowVar.resolve = [](const std::string& path) -> std::optional<std::string> { return path; };
    // Being a key place outranks both /var as a system tree and the home's exemption from it, so
    // the reason is about keys, not about the system.
    expectAll({{"/var/home/al/.ssh/id_ed25519", Kind::file, Verdict::blocked, {keychains}}}, belowVar);
    SafetyContext linked("/home/al");
    // With this resolver /home/al/.gnupg lies at /var/home/al/.gnupg, and the key folder must be
    // refused under either name.
    linked.resolve = [](const std::string& path) -> std::optional<std::string> {
        return path.starts_with("/home/") ? "/var" + path : path;
    };
    expectAll({{"/var/home/al/.gnupg/pubring.kbx", Kind::file, Verdict::blocked, {keychains}},
               {"/home/al/.gnupg/pubring.kbx", Kind::file, Verdict::blocked, {keychains}}},
              linked);
}

namespace {

// Expected for a folder that is no key place itself but has one somewhere below it. It calls for a
// check, since deleting the folder would take the keys along.
const std::string keysInside = "Your saved passwords and certificates are kept in a folder inside it.";

// Turns a map into the lookup that HomePlaces::find takes, so a test sets its own variables and
// the real environment does not leak in. The map is moved into the returned function, which
// therefore owns it and stays valid after this call.
HomePlaces::Environment environmentOf(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        // A name missing from the map counts as an unset variable, which is not the same as one
        // set to empty text.
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

// Every place the context guards, and every folder between it and the home (or the root, for
// a place outside the home): none of them may go without the review. Inside a key place
// everything is refused.
void expectNoneDeletedUnseen(const SafetyContext& context) {
    std::vector<std::string> places = context.places.keys;
    places.insert(places.end(), context.places.shared.begin(), context.places.shared.end());
    // With no places the loops below would run zero times and the test would pass without checking
    // anything.
    ASSERT_FALSE(places.empty());
    for (const std::string& place : places) {
        // Climbs one component at a time and stops before the home or the root, which are not
        // judged here. For a place /home/al/.local/share/keyrings it judges keyrings, share and
        // .local. For one below /data/al/share it goes up to /data. The stop is a text comparison,
        // so the home must be spelled the way the places are.
        for (std::string folder = place; folder != "/" && folder != context.home;
             folder = PathText::deletingLastPathComponent(folder)) {
            // Accepts check or blocked, since a folder above a place may be refused for a reason
            // of its own. Each step is judged as a folder, even where the place is a single file
            // found through a link.
            EXPECT_GE(judge(folder, Kind::folder, context).verdict, Verdict::check) << folder << " above " << place;
        }
    }
    // Shared folders are left out on purpose: what lies inside them is judged item by item,
    // whereas an arbitrary name inside a key place must be blocked.
    for (const std::string& place : context.places.keys) {
        EXPECT_EQ(judge(place + "/secret", Kind::file, context).verdict, Verdict::blocked) << place;
    }
}

} // namespace

// The folders every app keeps its files in are refused themselves, as the Library's shared
// folders are; what lies inside them is judged item by item.
TEST(SafetyCheck, TheFoldersEveryAppUsesAreKeptWhole) {
    SafetyContext context("/home/al");
    context.resolve = nullptr;
    // Emptied so that the refusals below come from the fixed locations under the home, not from
    // places collected for the context.
    context.places = {};
    // .cache is blocked while .cache/someapp is safe, so refusing a shared folder does not spread
    // to its contents. .configs shows that a longer name with the same beginning is a different
    // folder.
    expectAll({{"/home/al/.local", Kind::folder, Verdict::blocked, {sharedLibrary}},
               {"/home/al/.local/share", Kind::folder, Verdict::blocked, {sharedLibrary}},
               {"/home/al/.local/state", Kind::folder, Verdict::blocked, {sharedLibrary}},
               {"/home/al/.config", Kind::folder, Verdict::blocked, {sharedLibrary}},
               {"/home/al/.cache", Kind::folder, Verdict::blocked, {sharedLibrary}},
               {"/home/al/.config/someapp", Kind::folder, Verdict::unknown, {nothingKnown}},
               {"/home/al/.local/share/someapp", Kind::folder, Verdict::unknown, {nothingKnown}},
               {"/home/al/.cache/someapp", Kind::folder, Verdict::safe, {appCache}},
               {"/home/al/.configs", Kind::folder, Verdict::unknown, {nothingKnown}},
               {"/home/bob/.config", Kind::folder, Verdict::check, {otherPlatformUser}}},
              context);

    // Moved by the XDG variables, cleaned as the home is; a relative one names nothing.
    context.places = HomePlaces::find("/home/al",
                                      environmentOf({{"XDG_DATA_HOME", "/data//al/share/"},
                                                     {"XDG_CONFIG_HOME", "/data/al/./config"},
                                                     {"XDG_CACHE_HOME", "cache"},
                                                     {"XDG_STATE_HOME", "/data/al/state"}}),
                                      nullptr);
    // /data//al/share/ is guarded as /data/al/share and /data/al/./config as /data/al/config. The
    // relative value "cache" adds no place, so /home/al/cache stays unknown. The key folders under
    // the data folder move along with it, which makes /data/al a folder with keys inside.
    expectAll({{"/data/al/share", Kind::folder, Verdict::blocked, {sharedLibrary}},
               {"/data/al/config", Kind::folder, Verdict::blocked, {sharedLibrary}},
               {"/data/al/state", Kind::folder, Verdict::blocked, {sharedLibrary}},
               {"/data/al/share/keyrings/login.keyring", Kind::file, Verdict::blocked, {keychains}},
               {"/data/al/share/kwalletd", Kind::folder, Verdict::blocked, {keychains}},
               {"/data/al", Kind::folder, Verdict::check, {keysInside}},
               {"/data/al/config/someapp", Kind::folder, Verdict::unknown, {nothingKnown}},
               {"/home/al/cache", Kind::folder, Verdict::unknown, {nothingKnown}},
               // still refused where they would be without the variables
               {"/home/al/.local/share/keyrings", Kind::folder, Verdict::blocked, {keychains}},
               {"/home/al/.config", Kind::folder, Verdict::blocked, {sharedLibrary}}},
              context);
    // The walk leaves the home here: from /data/al/share/keyrings it passes share and al and ends
    // at /data, which must need a check as well.
    expectNoneDeletedUnseen(context);
}

// A key folder that is a link is refused where it leads, and the folders that hold it there
// need a look first. On the real file system: a home in a scratch folder.
TEST(SafetyCheck, KeyFoldersAreFoundWhereTheyReallyLie) {
    const fixtures::ScratchTree scratch;
    const std::string home = scratch.at("al");
    scratch.write("al/dotfiles/ssh/id_ed25519", "key");
    // The whole .ssh folder is a link, so everything in dotfiles/ssh becomes part of a key place.
    scratch.symlink("al/.ssh", home + "/dotfiles/ssh");
    scratch.write("elsewhere/store/mail.gpg", "password");
    // This target lies outside the home, so the folders above it are not covered by any rule about
    // the home and depend on the collected places.
    scratch.symlink("al/.password-store", scratch.at("elsewhere/store"));
    scratch.write("al/.local/share/keyrings/login.keyring", "keyring");

    // Constructed after the files and links are written, because the key folders' real locations
    // are looked up at this point.
    const SafetyContext context(home);
    // dotfiles/ssh is blocked as the target of .ssh, and dotfiles, one level up, needs a check.
    // The link .ssh is blocked too, although it is judged as a file: a key place is refused under
    // its own name as well as where it leads.
    expectAll({{home + "/dotfiles/ssh", Kind::folder, Verdict::blocked, {keychains}},
               {home + "/dotfiles/ssh/id_ed25519", Kind::file, Verdict::blocked, {keychains}},
               {home + "/dotfiles", Kind::folder, Verdict::check, {keysInside}},
               {scratch.at("elsewhere/store/mail.gpg"), Kind::file, Verdict::blocked, {keychains}},
               {scratch.at("elsewhere"), Kind::folder, Verdict::check, {keysInside}},
               {home + "/.ssh", Kind::file, Verdict::blocked, {keychains}},
               {home + "/dotfiles-old", Kind::folder, Verdict::unknown, {nothingKnown}}},
              context);
    expectNoneDeletedUnseen(context);

    // The same through a link to the home: the places are named as the home is written.
    const std::string linkedHome = scratch.symlink("linked-al", home);
    const SafetyContext linked(linkedHome);
    // One folder has two spellings, through the link and by its real path, and both must be
    // refused whichever of them the context was given as its home.
    expectAll({{linkedHome + "/dotfiles/ssh/id_ed25519", Kind::file, Verdict::blocked, {keychains}},
               {home + "/dotfiles/ssh/id_ed25519", Kind::file, Verdict::blocked, {keychains}},
               {home + "/dotfiles", Kind::folder, Verdict::check, {keysInside}}},
              linked);
}

// Dotfile managers link single key files, or one folder, into a key folder: wherever a link
// inside a key place leads, at any depth and through a chain of links, is a key place, and what
// holds it needs a look. Links that loop end the walk, and one that leads back to the home does
// not make the whole home a key place.
TEST(SafetyCheck, KeysLinkedIntoAKeyFolderAreFoundWhereTheyLie) {
    const fixtures::ScratchTree scratch;
    const std::string home = scratch.at("al");
    scratch.write("al/dotfiles/ssh/id_ed25519", "key");
    scratch.write("al/.ssh/known_hosts", "hosts");
    // A relative target counts from the folder holding the link: from al/.ssh it leads to
    // al/dotfiles/ssh/id_ed25519. Only that file becomes a key place, so dotfiles/ssh needs a
    // check and is not blocked, unlike when the whole folder is linked.
    scratch.symlink("al/.ssh/id_ed25519", "../dotfiles/ssh/id_ed25519");
    scratch.write("al/vault/private-keys/ABC.key", "key");
    // A subfolder of a key folder is the link here, so all of vault/private-keys becomes a key
    // place and vault is the folder above it.
    scratch.symlink("al/.gnupg/private-keys-v1.d", home + "/vault/private-keys");
    scratch.write("al/stash/site.gpg", "password");
    scratch.symlink("al/links/site.gpg", "../stash/site.gpg");
    // Two hops from three levels down: this link leads to links/site.gpg, which leads on to
    // stash/site.gpg. The end of the chain has to be guarded, not just its first stop.
    scratch.symlink("al/.password-store/web/mail/site.gpg", home + "/links/site.gpg");
    scratch.write("al/backup/keys/old.key", "key");
    // Lies in a folder that was itself reached through a link, so the walk must continue inside
    // targets. From al/vault/private-keys the path leads to al/backup/keys.
    scratch.symlink("al/vault/private-keys/older", "../../backup/keys");
    // This link and the next both lead back to al/.ssh. A walk that did not remember where it had
    // been would go round forever.
    scratch.symlink("al/.ssh/again", "../.ssh");
    scratch.symlink("al/.ssh/itself", ".");
    // Leads to the home. Taking it as a key place would block everything the user owns; the
    // Projects rows below show that this does not happen.
    scratch.symlink("al/.ssh/home", "..");
    scratch.write("al/Projects/notes.txt", "notes");

    const SafetyContext context(home);
    expectAll({{home + "/dotfiles/ssh/id_ed25519", Kind::file, Verdict::blocked, {keychains}},
               {home + "/dotfiles/ssh", Kind::folder, Verdict::check, {keysInside}},
               {home + "/dotfiles", Kind::folder, Verdict::check, {keysInside}},
               {home + "/vault/private-keys/ABC.key", Kind::file, Verdict::blocked, {keychains}},
               {home + "/vault", Kind::folder, Verdict::check, {keysInside}},
               {home + "/stash/site.gpg", Kind::file, Verdict::blocked, {keychains}},
               {home + "/stash", Kind::folder, Verdict::check, {keysInside}},
               {home + "/backup/keys/old.key", Kind::file, Verdict::blocked, {keychains}},
               {home + "/backup", Kind::folder, Verdict::check, {keysInside}},
               {home + "/Projects", Kind::folder, Verdict::unknown, {nothingKnown}},
               {home + "/Projects/notes.txt", Kind::file, Verdict::unknown, {nothingKnown}}},
              context);
    expectNoneDeletedUnseen(context);

    // GnuPG's and the password store's folders where their variables put them, walked the same
    // way.
    scratch.write("gnupg/pubring.kbx", "keys");
    scratch.write("elsewhere/trustdb.gpg", "trust");
    // A link out of a folder that was itself moved by a variable. Its target must be guarded as
    // well, and the folder holding that target needs a check.
    scratch.symlink("gnupg/trustdb.gpg", scratch.at("elsewhere/trustdb.gpg"));
    scratch.write("passwords/bank.gpg", "password");
    SafetyContext moved(home);
    // Replaces the places collected by the constructor. The real resolver is passed along, because
    // without it the link to trustdb.gpg would not be followed.
    moved.places = HomePlaces::find(home,
                                    environmentOf({{"GNUPGHOME", scratch.at("gnupg")},
                                                   {"PASSWORD_STORE_DIR", scratch.at("passwords")}}),
                                    PathText::resolved);
    expectAll({{scratch.at("gnupg/pubring.kbx"), Kind::file, Verdict::blocked, {keychains}},
               {scratch.at("gnupg"), Kind::folder, Verdict::blocked, {keychains}},
               {scratch.at("elsewhere/trustdb.gpg"), Kind::file, Verdict::blocked, {keychains}},
               {scratch.at("elsewhere"), Kind::folder, Verdict::check, {keysInside}},
               {scratch.at("passwords/bank.gpg"), Kind::file, Verdict::blocked, {keychains}}},
              moved);
    expectNoneDeletedUnseen(moved);
}

// The places below the home the tables name, for a home anywhere: none of them, and no folder
// between one of them and the home, can be deleted without a look.
TEST(SafetyCheck, NoFolderAboveAGuardedPlaceIsDeletedUnseen) {
    // One home below /home, one inside the /var system tree and one below /Users, since each falls
    // under different location rules that could override the guarded places.
    for (const std::string home : {"/home/al", "/var/home/al", "/Users/alice"}) {
        SafetyContext context(home);
        // With no environment and no resolver, neither variables nor links can add or move a
        // place, so the result comes from the tables and the home alone.
        context.places = HomePlaces::find(home, nullptr, nullptr);
        // Each table entry must give exactly one place. A dropped entry would otherwise go
        // unnoticed, because the walk below only visits the places that were found.
        EXPECT_EQ(context.places.keys.size(), HomePlaces::keyFolders.size());
        EXPECT_EQ(context.places.shared.size(), HomePlaces::sharedFolders.size());
        expectNoneDeletedUnseen(context);
    }
}
