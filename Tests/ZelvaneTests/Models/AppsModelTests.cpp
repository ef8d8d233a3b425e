/*
 * Runs AppsModel against fixture homes made of real files, bundles and links, then checks what it
 * lists, which Library items it ties to an app, and what a removal leaves on disk and says in its
 * message. Tests mostly write files first, start a load, wait on the event loop until it ends,
 * then select or uninstall. The model's replaceable hooks, such as remove and findInstances, let a
 * test count calls, force failures or hold a removal half way. One test runs a second copy of this
 * program in a private mount namespace, and the administrator test hands its commands to a plain
 * shell.
 */
#include "Zelvane/Models/AppsModel.h"

#include "Zelvane/Platform/Admin.h"

#include "Fixtures/AppFixtures.h"
#include "Fixtures/BundleHome.h"
#include "Fixtures/FileOwnerRights.h"
#include "Fixtures/PrivateMounts.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/ScriptedAsker.h"
#include "Fixtures/TempFolder.h"
#include "Fixtures/UninstallerHome.h"
#include "ZelvaneCore/DiskModel/Format.h"

#include <QProcess>
#include <QScopeGuard>
#include <QThreadPool>
#include <array>
#include <QtTest>

#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvane;
using fixtures::BundleHome;
namespace fs = std::filesystem;

namespace {

// Folders made unreadable below must stay so for a test run by root.
const bool ownerRights = fixtures::dropFileOverrides();

// A model over a fixture home that knows no other installed apps and asks no search tool.
struct Fixture {
    // Declared before the model, so it is built first and is still there while the model is
    // destroyed.
    BundleHome home;
    AppsModel model;
    // Atomic, so the count holds whichever thread the model calls the hook from.
    std::atomic<int> otherCalls = 0;
    // The hook returns a copy of this set as it stands at the call, so a test fills it before
    // load().
    std::unordered_set<std::string> others;

    // The hook captures this, so a Fixture has to stay where it was built. Tests keep it as a
    // local variable and replace further hooks on the model directly.
    Fixture() {
        model.appFolders = {home.path("Applications")};
        model.library = home.library();
        model.otherInstalledIDs = [this] {
            ++otherCalls;
            return others;
        };
    }
    // Returns the bundle's path, which is also what select() takes. With bytes at zero no data
    // file is written and the bundle holds only what the fixture puts there. The data is written
    // out in full because the model measures allocated storage, not file length.
    std::string app(const std::string& name, const std::string& id, std::size_t bytes = 0) {
        const std::string bundle = home.bundle("Applications/" + name + ".app", {{"CFBundleIdentifier", id}});
        if (bytes) home.file("Applications/" + name + ".app/Contents/Resources/data", std::string(bytes, 'x'));
        return bundle;
    }
    // The model pairs such a file with an app through its name, so tests pass the bundle
    // identifier, alone or with an ending such as .plist, as the name.
    std::string libraryFile(const std::string& location, const std::string& name, std::size_t bytes) {
        return home.file("Library/" + location + "/" + name, std::string(bytes, 'y'));
    }
    void load() {
        model.load();
        // The macro turns the event loop while it waits, which the model needs to hand over its
        // result. On a timeout it returns from this helper only, and the calling test runs on with
        // the failure recorded.
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 20000);
    }
    // Related items arrive later through the event loop, so a caller has to wait for them with a
    // QTRY macro before reading them.
    void select(const std::string& url) {
        model.setSelection(url);
        model.refreshRelated();
    }
    // Keeps the model's order, so comparing the result checks the sorting as well as the content.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : model.apps()) result.push_back(entry.app.name);
        return result;
    }
    std::vector<std::string> relatedPaths() const {
        std::vector<std::string> result;
        for (const auto& item : model.related()) result.push_back(item.item.url);
        return result;
    }
    const AppsModel::Entry& entry(const std::string& name) const {
        for (const auto& e : model.apps()) {
            if (e.app.name == name) return e;
        }
        // qFatal ends the program, so no return value is needed after it. The reference returned
        // above points into the model's list, which is why tests copy the entry before they start
        // a removal or another load.
        qFatal("no such app");
    }
    // Editor with a cache and preferences, loaded and selected with both items listed.
    std::array<std::string, 3> editorWithItems() {
        // The sizes are far apart on purpose: related() lists the largest first, so the cache of
        // 20,000 bytes is item 0 and the preferences of 10 bytes are item 1. Tests that pick items
        // by index depend on this.
        const std::string bundle = app("Editor", "com.example.editor", 50'000);
        const std::string cache = libraryFile("Caches", "com.example.editor", 20'000);
        const std::string prefs = libraryFile("Preferences", "com.example.editor.plist", 10);
        load();
        select(bundle);
        // On failure QTRY_COMPARE expands to a bare return, which does not compile in a function
        // that returns an array. The lambda gives the macro a void function to return from.
        [&] { QTRY_COMPARE(model.related().size(), std::size_t(2)); }();
        return {bundle, cache, prefs};
    }
    // Waits for the removal pass and the load it starts.
    void removed() {
        // Both flags are tested in one condition, so a wait cannot end between the removal and the
        // reload that follows it. Afterwards the lists, the message and stubborn() belong to the
        // finished pass.
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRemoving() && !model.isLoading(), 20000);
    }
};

// Storage is counted in allocated blocks, which differs from file length and between file systems.
// Expected figures are therefore taken from this function, not written as literals.
std::int64_t allocated(const std::string& path) { return AppsModel::size(path); }

// Set in a copy of this test run inside a private mount namespace: the home it is to use.
constexpr const char* linkedHomeVariable = "ZELVANE_TEST_LINKED_HOME";

} // namespace

// QtTest runs each private slot as a test of its own, with initTestCase before the others.
// removeFromALinkedHome stands above the slots section, so it runs only when a test calls it.
class AppsModelTests : public QObject {
    Q_OBJECT
    fixtures::QtTestEnvironment environment;

    // The removal proper, run in the private mount namespace with `written` as the home.
    void removeFromALinkedHome(const std::string& written) {
        // Has to match the target of the bind mount in
        // aHomeReachedThroughALinkIsRemovedFromWhereItLies. `written` is the other name of the
        // same home, the one that passes through the link.
        const std::string real = "/var/home/al";
        const QByteArray home = qgetenv("HOME");
        // This model is given no folders, unlike the one in Fixture, so the environment has to
        // name the linked home before the model is built.
        qputenv("HOME", QByteArray::fromStdString(written));
        qunsetenv("XDG_DATA_HOME"); // the Trash in the home, as the desktop keeps it
        AppsModel model;
        // Empty answers keep the machine's own apps and processes from influencing the result.
        model.otherInstalledIDs = [] { return std::unordered_set<std::string>{}; };
        model.findInstances = [](const std::string&) { return std::vector<RunningApps::Instance>{}; };
        std::vector<std::string> removed;
        connect(&model, &AppsModel::removed, &model, [&](const std::vector<std::string>& paths) {
            // Appends instead of assigning, so the total checked at the end holds however many
            // signals the pass sends.
            removed.insert(removed.end(), paths.begin(), paths.end());
        });
        model.load();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 20000);
        const std::string editor = real + "/Applications/Editor.app";
        for (const auto& entry : model.apps()) {
            // Selects by the path the model itself listed, so the test does not presume which of
            // the home's two names the model uses.
            if (entry.app.name == "Editor") model.setSelection(entry.app.url);
        }
        QVERIFY(model.selectedEntry());
        model.refreshRelated();
        // The three are the cache, the preferences file and the Application Support item that sits
        // behind the planted link.
        QTRY_COMPARE(model.related().size(), std::size_t(3));
        model.uninstall(*model.selectedEntry(), model.related());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRemoving() && !model.isLoading(), 20000);

        // Gone without administrator rights, into the Trash in the home; only the item behind
        // the planted link is left, for the administrator step, which refuses it as well.
        const std::string linked = real + "/Library/Application Support/com.example.editor";
        QCOMPARE(model.stubborn(), std::vector<std::string>{linked});
        // The planted link leads to this folder, so the item still being here shows that the
        // removal did not follow the link.
        QVERIFY(fs::exists(real + "/Elsewhere/com.example.editor"));
        QVERIFY(!fs::exists(editor));
        QVERIFY(!fs::exists(real + "/Library/Caches/com.example.editor"));
        QVERIFY(!fs::exists(real + "/Library/Preferences/com.example.editor.plist"));
        QVERIFY(fs::exists(real + "/.local/share/Trash/files/Editor.app/Contents/Info.plist"));
        QVERIFY(model.message()->startsWith("Removed part of Editor ("));
        QVERIFY(model.message()->endsWith("1 item need administrator rights."));
        // Named as the scanned trees name them, with the home's link resolved.
        QCOMPARE(removed.size(), std::size_t(3));
        // The three announced paths are the bundle, the cache and the preferences; the refused
        // item is not among them. None may start with /home/al, the name HOME was given, since a
        // listener comparing paths with a scanned tree would then find no match.
        for (const auto& path : removed) QVERIFY2(path.starts_with(real + "/"), path.c_str());
        qputenv("HOME", home);
    }

private slots:
    // When initTestCase fails, QtTest skips the remaining tests. Without this check the unreadable
    // folder in the next test could be read by root and would get a size.
    void initTestCase() { QVERIFY(ownerRights); }

    void listsAppsLargestFirstTiesInListingOrderUnreadableLast() {
        Fixture f;
        f.app("Small", "com.small.app", 10'000);
        f.app("Big", "com.big.app", 400'000);
        f.app("TieA", "com.tie.a", 100'000);
        f.app("TieB", "com.tie.b", 100'000);
        // Its Info.plist can be reached, its folder not listed: listed, not sized.
        const std::string locked = f.app("Locked", "com.locked.app", 500'000);
        // Mode 0300 leaves the owner write and search permission but no read permission. A path
        // inside, such as Contents/Info.plist, can still be opened by name, while listing the
        // folder itself fails.
        QCOMPARE(::chmod(locked.c_str(), 0300), 0);

        f.model.load();
        QVERIFY(f.model.isLoading());
        f.model.load(); // ignored while the first runs
        // Read before the event loop has run, so the number goes up when a load starts, not when
        // it ends. A second load that was not ignored would make it 2.
        QCOMPARE(f.model.generation(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!f.model.isLoading(), 20000);
        ::chmod(locked.c_str(), 0755);
        // One query per load: a count of 2 would mean the ignored load() had asked as well.
        QCOMPARE(f.otherCalls.load(), 1);

        std::vector<std::string> ties;
        // The expected order of the tied apps is read from the listing itself, because a directory
        // may return TieA and TieB in either order.
        for (const auto& app : AppInfo::installed(f.model.appFolders)) {
            if (app.name.starts_with("Tie")) ties.push_back(app.name);
        }
        const auto names = f.names();
        QCOMPARE(names.size(), std::size_t(5));
        QCOMPARE(names[0], std::string("Big"));
        QVERIFY((std::vector<std::string>{names[1], names[2]}) == ties);
        QCOMPARE(names[3], std::string("Small"));
        QCOMPARE(names[4], std::string("Locked"));
        QCOMPARE(f.model.apps()[1].size, f.model.apps()[2].size);
        QVERIFY(f.model.apps()[0].size > f.model.apps()[1].size);
        QVERIFY(f.model.apps()[3].size > 0);
        // Locked holds 500,000 bytes, more than Big, yet sorts last, because a bundle that cannot
        // be listed counts as 0.
        QCOMPARE(f.model.apps()[4].size, std::int64_t(0));
        QVERIFY(f.model.index());
        // The program's own identifier is in the set although this home holds no bundle that
        // carries it.
        QVERIFY(f.model.installedIDs().contains(AppsModel::ownBundleID));
        QVERIFY(f.model.installedIDs().contains("com.tie.b"));
    }

    void sizesFilesFoldersAndMissingPaths() {
        BundleHome home;
        const std::string file = home.file("data.bin", std::string(20'000, 'z'));
        const std::string folder = home.folder("folder");
        home.file("folder/a", std::string(30'000, 'a'));
        home.file("folder/b", std::string(5'000, 'b'));
        fs::create_symlink(folder, home.path("link"));
        struct stat info {};
        ::stat(file.c_str(), &info);
        // st_blocks counts units of 512 bytes on Linux whatever the file system's block size is,
        // hence the fixed factor.
        QCOMPARE(allocated(file), std::int64_t(info.st_blocks) * 512);
        // Only a lower bound: 30,000 and 5,000 bytes are each rounded up to whole blocks, and the
        // folder may take some storage itself.
        QVERIFY(allocated(folder) >= 35'000);
        // A link given as the path is followed, so it measures as the folder it leads to.
        QCOMPARE(allocated(home.path("link")), allocated(folder));
        QCOMPARE(allocated(home.path("missing")), std::int64_t(0));
    }

    // An access time counts as a use only when it is later than the modification time. With both
    // at 1,600,000,000 the answer is empty; with access at 1,700,000,000 that access time is
    // returned. The answer is also empty when the bundle names no executable, names one outside
    // Contents/MacOS, or does not exist.
    void lastUseIsWhenTheProgramWasReadAfterItWasWritten() {
        BundleHome home;
        const struct {
            const char* executableKey; // nullptr: no key
            double accessed;
            double modified;
            std::optional<double> expected;
        } cases[] = {
            {"Tool", 1'700'000'000, 1'600'000'000, 1'700'000'000},
            {"Tool", 1'600'000'000, 1'600'000'000, std::nullopt}, // never started since written
            {"Tool", 1'500'000'000, 1'600'000'000, std::nullopt},
            {nullptr, 1'700'000'000, 1'600'000'000, std::nullopt},
            {"../Tool", 1'700'000'000, 1'600'000'000, std::nullopt}, // not inside Contents/MacOS
        };
        int n = 0;
        for (const auto& c : cases) {
            const std::string name = "Applications/App" + std::to_string(n++) + ".app";
            const std::string bundle = c.executableKey
                                           ? home.bundle(name, {{"CFBundleIdentifier", "a.b"}, {"CFBundleExecutable", c.executableKey}})
                                           : home.bundle(name, {{"CFBundleIdentifier", "a.b"}});
            // The program is written in both places with the same times. For the key "../Tool" the
            // file Contents/Tool therefore exists and looks used, so the empty answer comes from
            // its location and not from a missing file.
            for (const std::string& program : {bundle + "/Contents/MacOS/Tool", bundle + "/Contents/Tool"}) {
                // home.file() takes a path relative to the home; the + 1 drops the slash after the
                // home's own path.
                home.file(program.substr(home.path().size() + 1), "#!/bin/sh\n");
                // utimensat takes the access time first, then the modification time. The times are
                // set after the file is written, since writing would change them again.
                const timespec times[2] = {{time_t(c.accessed), 0}, {time_t(c.modified), 0}};
                QCOMPARE(::utimensat(AT_FDCWD, program.c_str(), times, 0), 0);
            }
            QCOMPARE(AppsModel::lastUsed(bundle), c.expected);
        }
        QCOMPARE(AppsModel::lastUsed(home.path("Applications/Missing.app")), std::optional<double>());
    }

    // Two separate rules are covered. A path under /System/ is protected, with the slash included,
    // so /SystemApps is not. The program's own identifier is protected wherever the bundle lies,
    // even in /tmp, but only on an exact match: another letter case or an added ".helper" does not
    // count.
    void protectsSystemAppsAndThisProgram() {
        const struct {
            AppInfo app;
            bool isProtected;
        } cases[] = {
            {{"/System/Applications/Notes.app", "com.example.notes", "Notes", ""}, true},
            {{"/System/Library/CoreServices/Finder.app", "com.example.finder", "Finder", ""}, true},
            {{"/SystemApps/Notes.app", "com.example.notes", "Notes", ""}, false},
            {{"/Applications/Zelvane.app", "com.Ombrell.Zelvane", "Zelvane", ""}, true},
            {{"/tmp/Elsewhere.app", "com.Ombrell.Zelvane", "Copy", ""}, true},
            {{"/Applications/Other.app", "com.ombrell.zelvane", "Other", ""}, false},
            {{"/Applications/Other.app", "com.Ombrell.Zelvane.helper", "Other", ""}, false},
        };
        for (const auto& c : cases) QCOMPARE(AppsModel::isProtected(c.app), c.isProtected);
    }

    void relatedItemsFollowTheSelection() {
        Fixture f;
        const std::string editor = f.app("Editor", "com.example.editor", 1000);
        const std::string viewer = f.app("Viewer", "com.example.viewer", 1000);
        const std::string small = f.libraryFile("Caches", "com.example.editor", 1000);
        const std::string large = f.libraryFile("Application Support", "com.example.editor", 90'000);
        // This entry takes no storage, so it sorts behind the other two items of the app.
        const std::string gone = f.home.libraryEntry("Preferences", "com.example.editor.plist");
        const std::string viewerPrefs = f.libraryFile("Preferences", "com.example.viewer.plist", 100);

        // Before any load there is no index: selecting leaves nothing related.
        f.select(editor);
        QVERIFY(f.model.related().empty());
        // Gives a result that may have been posted the chance to arrive, so the second check does
        // not pass merely for being early.
        QCoreApplication::processEvents();
        QVERIFY(f.model.related().empty());

        // The load's hand-over lists the selected app's items, largest first.
        f.load();
        QTRY_COMPARE(f.relatedPaths(), (std::vector<std::string>{large, small, gone}));
        // One gone since the Library was listed stays, with size 0.
        fs::remove(large);
        f.select(editor);
        // Once deleted, `large` measures 0 and falls behind `small`. It ties with `gone`, also at
        // 0, and stays ahead of it.
        QTRY_COMPARE(f.relatedPaths(), (std::vector<std::string>{small, large, gone}));
        QCOMPARE(f.model.related()[1].size, std::int64_t(0));

        // A result for an app no longer selected is dropped; the one selected when it arrives
        // receives its own.
        f.select(editor);
        f.select(viewer);
        // The list is emptied at once when another app is selected, so the editor's items are not
        // shown under the viewer while the new result is on its way.
        QVERIFY(f.model.related().empty());
        QTRY_COMPARE(f.relatedPaths(), std::vector<std::string>{viewerPrefs});
        // The editor's result may come in after the viewer's, so the list is compared once more
        // after a short wait.
        QTest::qWait(50);
        QCOMPARE(f.relatedPaths(), std::vector<std::string>{viewerPrefs});

        // Uninstalled behind the model's back: the next load drops the selection.
        fs::remove_all(viewer);
        // Set up after the last selection made by hand, so the single signal counted below is the
        // one the load sends when it drops the selection.
        QSignalSpy selection(&f.model, &AppsModel::selectionChanged);
        f.load();
        QCOMPARE(f.model.selection(), std::optional<std::string>());
        QCOMPARE(selection.count(), 1);
        QVERIFY(f.model.related().empty());
        QCOMPARE(f.names(), std::vector<std::string>{"Editor"});
    }

    // A leftover group is the set of Library items that share an identifier no installed app
    // accounts for. The groups sort by total, so org.big.Tool with about 80,100 bytes comes first
    // and io.empty.Gone with 0 last. The two groups of 8,000 bytes tie and fall back to the
    // identifier, where NET.A comes before net.b.
    void leftoversByTotalWithTiesByIdentifier() {
        Fixture f;
        f.app("Kept", "com.kept.app", 1000);
        const std::string bigCache = f.libraryFile("Caches", "org.big.Tool", 80'000);
        const std::string bigPrefs = f.libraryFile("Preferences", "org.big.Tool.plist", 100);
        f.libraryFile("Caches", "net.b.Same", 8'000);
        f.libraryFile("Preferences", "net.b.Same.plist", 0);
        f.libraryFile("Caches", "NET.A.Same", 8'000);
        f.libraryFile("Preferences", "NET.A.Same.plist", 0);
        f.home.libraryEntry("Preferences", "io.empty.Gone.plist");
        f.home.libraryEntry("Saved Application State", "io.empty.Gone.savedState", true);
        // Its vendor still has an app, and another is known to the machine at large.
        f.libraryFile("Caches", "com.kept.helper", 5'000);
        f.libraryFile("Preferences", "com.kept.helper.plist", 5);
        f.libraryFile("Caches", "io.elsewhere.App", 5'000);
        f.libraryFile("Preferences", "io.elsewhere.App.plist", 5);
        // Set before the load, because the load asks for these identifiers and filters the
        // leftovers with them.
        f.others = {"io.elsewhere.App"};

        f.load();
        std::vector<std::string> identifiers;
        for (const auto& leftover : f.model.leftovers()) identifiers.push_back(leftover.group.identifier);
        QCOMPARE(identifiers, (std::vector<std::string>{"org.big.Tool", "NET.A.Same", "net.b.Same", "io.empty.Gone"}));
        const auto& big = f.model.leftovers().front();
        QCOMPARE(big.items.size(), std::size_t(2));
        QCOMPARE(big.items[0].item.url, bigCache); // the group's order, by path
        QCOMPARE(big.items[1].item.url, bigPrefs);
        QCOMPARE(big.total(), allocated(bigCache) + allocated(bigPrefs));
        QCOMPARE(f.model.leftovers().back().total(), std::int64_t(0));
        QCOMPARE(f.otherCalls.load(), 1);
    }

    void uninstallingMovesTheAppAndChosenItemsToTheTrash() {
        Fixture f;
        const auto [app, cache, prefs] = f.editorWithItems();
        const auto entry = f.entry("Editor");
        const auto items = f.model.related();
        const int generation = f.model.generation();

        // items[0] is the cache, the larger of the two. Only the items handed over are removed, so
        // whatever the user left unticked has to survive.
        f.model.uninstall(entry, {items[0]}); // the cache only: the preferences stay
        QVERIFY(f.model.isRemoving());
        f.removed();
        // The test environment points XDG_DATA_HOME at its own folder, and the Trash lies directly
        // below it with files/ for the content and info/ for the records.
        const std::string trash = qEnvironmentVariable("XDG_DATA_HOME").toStdString() + "/Trash";
        QVERIFY(!fs::exists(app) && !fs::exists(cache) && fs::exists(prefs));
        QVERIFY(fs::exists(trash + "/files/Editor.app/Contents/Info.plist"));
        const std::string record = fixtures::fileContents(trash + "/info/Editor.app.trashinfo");
        // The record names the place the bundle came from, which is what a file manager reads to
        // put it back.
        QVERIFY2(record.starts_with("[Trash Info]\nPath=" + app + "\nDeletionDate="), record.c_str());
        QVERIFY(fs::exists(trash + "/info/com.example.editor.trashinfo"));
        // Nothing changes between the load and the removal here, so the sizes measured earlier add
        // up to the figure in the message.
        const QString bytes = QString::fromStdString(Format::bytes(entry.size + items[0].size));
        QCOMPARE(f.model.message(), std::optional<QString>("Removed Editor: " + bytes + " moved to the Trash."));
        QVERIFY(f.model.stubborn().empty());
        // The pass ends with a load, which no longer lists the app and drops the selection.
        QCOMPARE(f.model.generation(), generation + 1);
        QVERIFY(f.model.apps().empty());
        QCOMPARE(f.model.selection(), std::optional<std::string>());
    }

    void removalReportsWhatFailedAndSkipsWhatIsGone() {
        Fixture f;
        const auto [app, cache, prefs] = f.editorWithItems();
        const auto entry = f.entry("Editor");
        const auto items = f.model.related();

        // The hook may run on a worker thread while the test waits in the event loop, so the
        // record of calls is guarded. The test reads it only after removed(), when the pass is
        // over.
        std::mutex lock;
        std::vector<std::string> asked;
        std::unordered_set<std::string> refused{cache, prefs};
        // Returning false marks the path as failed: it goes into stubborn() and its size stays out
        // of the message. The hook captures the list of refused paths by reference, so changing
        // that list alters the next pass.
        f.model.remove = [&](const std::string& path) {
            const std::lock_guard guard(lock);
            asked.push_back(path);
            if (refused.contains(path)) return false;
            fs::remove_all(path);
            return true;
        };
        f.model.uninstall(entry, items);
        f.model.uninstall(entry, items); // dropped while the first runs
        f.removed();
        // The bundle is tried first, then the items in the order given. Had the second uninstall()
        // run too, the cache and the preferences would appear twice.
        QCOMPARE(asked, (std::vector<std::string>{app, cache, prefs}));
        // Only the bundle went, so its size alone is reported.
        const QString bytes = QString::fromStdString(Format::bytes(entry.size));
        QCOMPARE(f.model.message(),
                 std::optional<QString>("Removed part of Editor (" + bytes + "). 2 items need administrator rights."));
        QCOMPARE(f.model.stubborn(), (std::vector<std::string>{cache, prefs}));

        // One failure: no plural ending, the verb stays.
        refused = {prefs};
        asked.clear();
        f.model.uninstall(entry, items);
        f.removed();
        QCOMPARE(asked, (std::vector<std::string>{cache, prefs})); // the bundle is gone: skipped
        QCOMPARE(f.model.message(), std::optional<QString>("Removed part of Editor (" +
                                                           QString::fromStdString(Format::bytes(items[0].size)) +
                                                           "). 1 item need administrator rights."));

        // Everything gone already, a dangling link among it: nothing asked, nothing freed, and
        // a full pass empties what the last one left.
        fs::remove(prefs);
        // The link's target does not exist, so the path counts as gone and is not handed to the
        // remove hook, although the link itself is there.
        fs::create_symlink(f.home.path("nowhere"), prefs);
        asked.clear();
        f.model.uninstall(entry, items);
        f.removed();
        QVERIFY(asked.empty());
        QCOMPARE(f.model.message(),
                 std::optional<QString>("Removed Editor: " + QString::fromStdString(Format::bytes(0)) + " moved to the Trash."));
        QVERIFY(f.model.stubborn().empty());
    }

    // Image-based systems keep homes in /var/home, reached through /home. Here /var/home holds
    // the fixture home and /home/al leads to it, in a private mount namespace; a copy of this
    // test run in there does the removal, and a failure shows in its output.
    void aHomeReachedThroughALinkIsRemovedFromWhereItLies() {
        // This function plays two parts. With the variable set it is the copy inside the namespace
        // and does the removal; without it, it is the outer run that prepares the mounts and
        // starts that copy.
        if (const QByteArray home = qgetenv(linkedHomeVariable); !home.isEmpty()) {
            removeFromALinkedHome(home.toStdString());
            return;
        }
        fixtures::UninstallerHome fixture;
        fixture.fill();
        // A folder of the app's items that is a link the user or someone else put there.
        const std::string support = fixture.home.path("Library/Application Support");
        fs::rename(support, fixture.home.path("Elsewhere"));
        // The target is relative to Library, so the link leads to Elsewhere in the same home, also
        // once that home is mounted at /var/home/al.
        fs::create_directory_symlink("../Elsewhere", support);
        // Passed to the copy as its argument, so that it runs this one test and not the whole
        // class.
        const QByteArray function = QTest::currentTestFunction();
        // The callback returns an empty string on success and otherwise the reason for the
        // failure. No answer at all means that the namespace could not be had.
        const auto answer = fixtures::inPrivateMounts([&]() -> std::string {
            // The system's /var cannot take a new folder: a scratch one in its place will.
            if (auto failed = fixtures::mountScratchVolume(fs::exists("/var/home") ? "/var/home" : "/var"); !failed.empty())
                return failed;
            if (auto failed = fixtures::bindMount(fixture.home.path(), "/var/home/al"); !failed.empty()) return failed;
            // Comes after the bind mount: a fixture home that itself lies under /home would be
            // hidden by this volume before it could be bound.
            if (auto failed = fixtures::mountScratchVolume("/home"); !failed.empty()) return failed;
            fs::create_directory_symlink("/var/home/al", "/home/al");
            // A new process image starts with fresh QtTest state and sees the mounts. The variable
            // is set in the child only, so the outer run keeps its own part.
            const pid_t copy = ::fork();
            if (copy == 0) {
                ::setenv(linkedHomeVariable, "/home/al", 1);
                // execv takes pointers to writable characters, so the name is held in an array and
                // not passed as a string literal.
                char program[] = "AppsModelTests";
                std::string name = function.toStdString();
                char* arguments[] = {program, name.data(), nullptr};
                ::execv("/proc/self/exe", arguments);
                ::_exit(127);
            }
            int status = 0;
            if (copy < 0 || ::waitpid(copy, &status, 0) != copy) return "the copy of the test did not run";
            // A failed execv ends the child with 127, so it is reported as a failure like a failed
            // check. Death by a signal fails WIFEXITED.
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "the removal in the linked home failed: see above";
        });
        if (!answer) QSKIP("This machine offers no private mount namespaces.");
        QVERIFY2(answer->empty(), answer->c_str());
    }

    void aRemovalConfirmedWhileAnotherRunsRunsAfterIt() {
        // The waiting request is an app in the first round and a leftover in the second, each with
        // a fixture of its own.
        for (const bool secondIsLeftover : {false, true}) {
            Fixture f;
            const std::string editor = f.app("Editor", "com.example.editor", 1000);
            const std::string viewer = f.app("Viewer", "com.example.viewer", 1000);
            const std::string cache = f.libraryFile("Caches", "com.example.editor", 100);
            const std::string painter = f.libraryFile("Caches", "org.gone.Painter", 100);
            f.libraryFile("Preferences", "org.gone.Painter.plist", 10);
            f.model.findInstances = [](const std::string&) { return std::vector<RunningApps::Instance>{}; };
            f.load();
            // Copied, as is the viewer's entry, because the load after a removal replaces the
            // lists they come from.
            const auto leftover = f.model.leftovers().front();
            const auto viewerEntry = f.entry("Viewer");

            // The first removal holds on its bundle until the test lets it go; its cache resists.
            std::mutex lock;
            std::condition_variable released;
            bool go = false;
            std::vector<std::string> asked;
            // `go` is set under the mutex, so the change cannot fall between the hook's test of it
            // and its sleep. Calling this twice does no harm, which matters because the guard
            // below calls it again.
            const auto release = [&] {
                {
                    const std::lock_guard guard(lock);
                    go = true;
                }
                released.notify_all();
            };
            // A check that fails early lets the held removal go before what it uses goes.
            const auto releaseAtExit = qScopeGuard([&] {
                release();
                // The hook uses the mutex, the condition and the list by reference. The guard is
                // declared after them, so at scope exit it runs before they are destroyed, and
                // this wait lets pool work finish first.
                QThreadPool::globalInstance()->waitForDone();
            });
            f.model.remove = [&](const std::string& path) {
                std::unique_lock guard(lock);
                asked.push_back(path);
                // Waiting gives up the mutex until `go` is true, and does not sleep at all if it
                // already is. Only the editor's bundle holds, so the second removal passes
                // straight through.
                if (path == editor) released.wait(guard, [&] { return go; });
                if (path == cache) return false;
                fs::remove_all(path);
                return true;
            };
            // The last argument lists the running copies to quit first. It is empty here, so the
            // removal begins without waiting for a process.
            f.model.uninstallAfterQuitting(f.entry("Editor"), {{{cache, LibraryLocation::caches}, 100}}, {});
            QVERIFY(f.model.isRemoving());
            if (secondIsLeftover) {
                f.model.removeLeftover(leftover);
            } else {
                f.model.uninstallAfterQuitting(viewerEntry, {}, {});
                // An app whose removal is still queued already counts as being uninstalled.
                QVERIFY(f.model.isUninstalling(viewer));
            }
            release();
            f.removed();

            const std::string second = secondIsLeftover ? painter : viewer;
            QVERIFY2(!fs::exists(editor) && !fs::exists(second), second.c_str());
            // The editor comes first in the list, and the second target has to be in it as well,
            // so the waiting request was kept and not dropped.
            QCOMPARE(asked.front(), editor);
            QVERIFY(std::find(asked.begin(), asked.end(), second) != asked.end());
            // The message is that of the pass that ran last, while the check below finds the first
            // pass's failure still in stubborn().
            QCOMPARE(f.model.message().value_or(""), secondIsLeftover ? AppsModel::removalMessage("Painter", leftover.total(), 0)
                                                                      : AppsModel::removalMessage("Viewer", viewerEntry.size, 0));
            // The first one's cache is still offered for the administrator step, and the lists
            // were loaded after both.
            QCOMPARE(f.model.stubborn(), std::vector<std::string>{cache});
            QVERIFY(!f.model.isUninstalling(viewer));
            QCOMPARE(f.names(), secondIsLeftover ? std::vector<std::string>{"Viewer"} : std::vector<std::string>{});
        }
    }

    void aProtectedAppIsNeverRemoved() {
        Fixture f;
        // The bundle lies in the fixture's Applications folder, so its identifier alone makes it
        // protected.
        const std::string self = f.app("Zelvane", AppsModel::ownBundleID, 1000);
        f.load();
        const auto entry = f.entry("Zelvane");
        QVERIFY(entry.isProtected);
        const int generation = f.model.generation();
        bool asked = false;
        // The assignment both notes the call and reports success, so a removal that did go ahead
        // would not be held up by the hook.
        f.model.remove = [&](const std::string&) { return asked = true; };
        f.model.uninstall(entry, {});
        QVERIFY(!f.model.isRemoving());
        QCoreApplication::processEvents();
        QVERIFY(!asked && fs::exists(self));
        QCOMPARE(f.model.message(), std::optional<QString>());
        // An unchanged generation shows that the refused request did not start a load either.
        QCOMPARE(f.model.generation(), generation);
    }

    // The message uses the last part of the identifier as the name: org.gone.Painter becomes
    // "Painter".
    void removingALeftoverNamesItsProduct() {
        Fixture f;
        const std::string cache = f.libraryFile("Caches", "org.gone.Painter", 30'000);
        const std::string prefs = f.libraryFile("Preferences", "org.gone.Painter.plist", 10);
        f.load();
        QCOMPARE(f.model.leftovers().size(), std::size_t(1));
        const auto leftover = f.model.leftovers().front();
        f.model.removeLeftover(leftover);
        f.removed();
        QVERIFY(!fs::exists(cache) && !fs::exists(prefs));
        QCOMPARE(f.model.message(), std::optional<QString>("Removed Painter: " +
                                                           QString::fromStdString(Format::bytes(leftover.total())) +
                                                           " moved to the Trash."));
        QVERIFY(f.model.leftovers().empty());
    }

    // The figure is what went, measured as it went: a link goes as the link, a file whose
    // other name stays in the documents moves none of its storage, a file whose two names both
    // go counts once, and what the app wrote while it quit is counted with the rest.
    void theFigureIsWhatWentMeasuredAsItWent() {
        fixtures::UninstallerHome fixture;
        AppsModel model;
        fixture.configure(model);
        const std::string bundle = fixture.app("Editor", "com.example.editor", 300'000);
        const std::string report = fixture.home.file("Documents/report.pdf", std::string(2'000'000, 'r'));
        const std::string cache = fixture.home.folder("Library/Caches/com.example.editor");
        const std::string support = fixture.home.folder("Library/Application Support/com.example.editor");
        const std::string container = fixture.home.path("Library/Containers/com.example.editor");
        const std::string index = fixture.home.file("Library/Caches/com.example.editor/index", std::string(40'000, 'i'));
        const std::string database = fixture.home.file("Library/Application Support/com.example.editor/own.db", std::string(20'000, 'd'));
        const std::string shared = fixture.home.file("Library/Caches/com.example.editor/shared", std::string(400'000, 's'));
        // Both names of this file lie in folders that are removed, so its storage is freed, but
        // must be counted once. The next link is the opposite case: its other name stays in
        // Documents.
        fs::create_hard_link(shared, support + "/shared");
        fs::create_hard_link(report, support + "/report.pdf");
        fs::create_directories(fs::path(container).parent_path());
        // The item is itself a link to the user's Documents. Removing it must take the link and
        // leave the folder behind it alone.
        fs::create_directory_symlink(fixture.home.path("Documents"), container);

        model.load();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 20000);
        model.setSelection(bundle);
        model.refreshRelated();
        QTRY_COMPARE(model.related().size(), std::size_t(3));
        // Uses lstat, so the container is measured as a link and not as the Documents folder it
        // leads to. A path that cannot be read gives -1 and spoils the sum, which makes the final
        // comparison fail.
        const auto blocks = [](const std::string& path) {
            struct stat info {};
            return ::lstat(path.c_str(), &info) == 0 ? std::int64_t(info.st_blocks) * 512 : std::int64_t(-1);
        };
        // `shared` enters once despite its two names, and the report of 2,000,000 bytes does not
        // enter at all, since its storage stays in use.
        std::int64_t went = allocated(bundle) + blocks(index) + blocks(shared) + blocks(database) + blocks(container);
        // Asked to quit, the app writes its cache out before it goes.
        bool running = true;
        // The instance is made up. The terminate hook below is replaced as well, so no signal is
        // sent to whatever process may have that number.
        model.findInstances = [&](const std::string&) {
            return running ? std::vector<RunningApps::Instance>{{4242, 7, "x"}} : std::vector<RunningApps::Instance>{};
        };
        model.terminate = [&](const RunningApps::Instance&) {
            // Written after the related items were measured, so a message built from the earlier
            // sizes would be about 500,000 bytes short. `went` is raised here and read once the
            // removal is over.
            went += blocks(fixture.home.file("Library/Caches/com.example.editor/written on quit", std::string(500'000, 'w')));
            running = false;
            return true;
        };
        model.uninstallAfterQuitting(*model.selectedEntry(), model.related(), model.runningInstances(model.selectedEntry()->app));
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRemoving() && !model.isLoading(), 20000);

        // The container is tested with is_symlink, because exists would follow a link that was
        // still there and say nothing about the link itself.
        QVERIFY(!fs::exists(bundle) && !fs::exists(cache) && !fs::exists(support) && !fs::is_symlink(container));
        QCOMPARE(fixtures::fileContents(report), std::string(2'000'000, 'r'));
        QCOMPARE(model.message().value_or(""), AppsModel::removalMessage("Editor", went, 0));
    }

    void theAdministratorStepDeletesWhatRootFindsUnchanged() {
        Fixture f;
        // The administrator step runs the program's own executable, and the running process here
        // is the test, so the built program is named explicitly.
        Admin::setExecutableOverride(ZELVANE_EXECUTABLE);
        // Root's run without a prompt; the launcher notes each command it was given.
        QStringList commands;
        std::function<void()> duringPrompt;
        Admin::setElevation({"/bin/sh",
                             [&](const QString& command, const QString&) {
                                 // Runs when the command has been put together but not yet
                                 // started. A change made in duringPrompt therefore falls between
                                 // the model's look at the files and the moment the command acts
                                 // on them.
                                 commands << command;
                                 if (duringPrompt) duringPrompt();
                                 return QStringList{"-c", command};
                             },
                             126});
        // Fills stubborn() with exactly the given paths by removing a made-up leftover while the
        // hook refuses everything. The paths have to exist, since a removal skips what is gone.
        const auto stubbornAfterRemoval = [&](const std::vector<std::string>& paths) {
            const AppsModel::Leftover leftover = [&] {
                AppsModel::Leftover l{{"org.x.Y", {}}, {}};
                for (const auto& path : paths) l.items.push_back({{path, LibraryLocation::caches}, 1});
                return l;
            }();
            f.model.remove = [](const std::string&) { return false; };
            f.model.removeLeftover(leftover);
            f.removed();
            QCOMPARE(f.model.stubborn(), paths);
        };

        // Ten paths, one with quotes, a newline and a leading dash in its name: eight shown,
        // all ten sent and deleted.
        std::vector<std::string> ten;
        for (int i = 0; i < 9; ++i) ten.push_back(f.libraryFile("Caches", "org.x.Y" + std::to_string(i), 10));
        ten.push_back(f.home.folder("Library/Caches/-it's \"q\"\nx"));
        f.home.file("Library/Caches/-it's \"q\"\nx/inner", "i");
        stubbornAfterRemoval(ten);
        fixtures::ScriptedAsker asker;
        f.model.removeStubbornAsAdministrator(); // Cancel
        // A reference into the asker, so it also shows alerts that are added later.
        const auto& asked = asker.asked;
        QCOMPARE(asked.size(), std::size_t(1));
        QVERIFY(commands.isEmpty() && !f.model.isRemoving());
        QCOMPARE(f.model.stubborn(), ten);
        const auto& alert = asked.front();
        QCOMPARE(alert.title, QString("Delete 10 items as Administrator?"));
        QCOMPARE(alert.action, QString("Delete Forever"));
        QCOMPARE(alert.look, Asker::Look::critical);
        QVERIFY(alert.destructive);
        // Eight paths on lines of their own need 7 line breaks, and 2 more set off the closing
        // sentence. The name with a newline in it is the tenth, so it is not shown and does not
        // disturb the count.
        QCOMPARE(alert.text.count('\n'), 7 + 2);
        QVERIFY(alert.text.startsWith(QString::fromStdString(ten[0]) + "\n"));
        QVERIFY(alert.text.endsWith(QString::fromStdString(ten[7]) + "\n\nThese are deleted forever, not moved to the Trash."));

        asker.agree();
        // Measured before the step runs, because nothing is left to measure afterwards.
        std::int64_t held = 0;
        for (const auto& path : ten) held += allocated(path);
        f.model.removeStubbornAsAdministrator();
        QVERIFY(f.model.isRemoving());
        f.removed();
        QCOMPARE(commands.size(), 1);
        // Each path travels as one quoted argument of the form device:inode:/path, so the command
        // can tell whether the path still leads to the same file.
        QCOMPARE(commands.front().count(QRegularExpression("'[0-9]+:[0-9]+:/")), 10); // every path, with its device and inode
        for (const auto& path : ten) QVERIFY2(!fs::exists(path), path.c_str());
        QVERIFY(f.model.stubborn().empty());
        QCOMPARE(f.model.message().value_or(""), AppsModel::administratorMessage(held, true));
        QVERIFY(f.model.message()->startsWith("Removed the remaining items: "));

        // Root's own count: a file whose other name stays in the documents frees nothing.
        const std::string logs = f.home.folder("Library/Logs/org.x.Y");
        const std::string own = f.home.file("Library/Logs/org.x.Y/own.log", std::string(30'000, 'o'));
        const std::string report = f.home.file("Documents/report.pdf", std::string(300'000, 'r'));
        fs::create_hard_link(report, logs + "/report.pdf");
        // Only own.log is expected in the figure; the report of 300,000 bytes keeps its name in
        // Documents.
        const std::int64_t ownBytes = allocated(own);
        stubbornAfterRemoval({logs});
        f.model.removeStubbornAsAdministrator();
        f.removed();
        QVERIFY(!fs::exists(logs) && fs::exists(report));
        QCOMPARE(f.model.message().value_or(""), AppsModel::administratorMessage(ownBytes, true));

        // A folder on the way turned into a link while the prompt was up: root leaves the item.
        const std::string cache = f.libraryFile("Logs", "org.x.Y.log", 10);
        stubbornAfterRemoval({cache});
        // The file can still be reached under its old path and is the same inode, so comparing
        // numbers alone would let it through. The item has to be left because its path now passes
        // through a link.
        duringPrompt = [&] {
            fs::rename(f.home.path("Library/Logs"), f.home.path("Library/Logs.moved"));
            fs::create_directory_symlink(f.home.path("Library/Logs.moved"), f.home.path("Library/Logs"));
        };
        f.model.removeStubbornAsAdministrator();
        f.removed();
        // The third command was sent, so the item was turned down by the command itself and not
        // held back by the model.
        QCOMPARE(commands.size(), 3);
        QVERIFY(fs::exists(cache));
        QCOMPARE(f.model.stubborn(), std::vector<std::string>{cache});
        QCOMPARE(f.model.message(), std::optional<QString>("Some items could not be removed."));

        // Nothing that may be sent: no prompt at all, the same outcome.
        duringPrompt = nullptr;
        // One path lies outside the Library and the other behind the link made above. Neither is
        // sent, so the command count stays at 3.
        const std::string outside = f.home.file("Elsewhere/file", "x");
        stubbornAfterRemoval({outside, cache});
        f.model.removeStubbornAsAdministrator();
        f.removed();
        QCOMPARE(commands.size(), 3);
        QCOMPARE(f.model.stubborn(), (std::vector<std::string>{outside, cache}));
        QCOMPARE(f.model.message(), std::optional<QString>("Some items could not be removed."));
        // The elevation is set through a static function and not on the model, so it would outlast
        // this fixture. The launcher also captures local variables by reference.
        Admin::resetElevation();
    }

    void findsQuitsAndLosesACopyRunFromTheBundle() {
        Fixture f;
        const std::string app = f.app("Sleeper", "com.example.sleeper");
        const std::string program = app + "/Contents/MacOS/Sleeper";
        fs::create_directories(app + "/Contents/MacOS");
        // A real copy is needed, not a link: the running process then has an executable that lies
        // inside the bundle.
        fs::copy_file("/bin/sleep", program);
        const std::string other = f.app("Other", "com.example.other");
        const AppInfo info{app, "com.example.sleeper", "Sleeper", ""};
        QVERIFY(f.model.runningInstances(info).empty());

        QProcess copy;
        copy.start(QString::fromStdString(program), {"60"});
        QVERIFY(copy.waitForStarted());
        const auto instances = f.model.runningInstances(info);
        QCOMPARE(instances.size(), std::size_t(1));
        QCOMPARE(instances.front().pid, int(copy.processId()));
        QVERIFY(f.model.runningInstances({other, "com.example.other", "Other", ""}).empty());
        // The same app reached through a link to its folder is the same bundle.
        fs::create_symlink(f.home.path("Applications"), f.home.path("Linked"));
        // The identifier and name are deliberately wrong, so the match rests on the bundle's
        // folder after links are resolved.
        QCOMPARE(f.model.runningInstances({f.home.path("Linked/Sleeper.app"), "x", "x", ""}).size(), std::size_t(1));

        // A copy that no longer runs under that number is left alone.
        auto stale = instances.front();
        // A process number can be used again after its process ends, so an instance also carries a
        // start time. With that off by one, terminate() has to refuse although the number is in
        // use.
        ++stale.startTime;
        QVERIFY(!RunningApps::terminate(stale));
        QCOMPARE(copy.state(), QProcess::Running);

        f.model.quit(instances);
        // Besides waiting, this collects the ended child, so no process is left under that number
        // when the checks below look for it.
        QVERIFY(copy.waitForFinished(10000));
        QCOMPARE(copy.exitStatus(), QProcess::CrashExit); // ended by the signal
        QVERIFY(f.model.runningInstances(info).empty());
        QVERIFY(!RunningApps::isRunning(instances.front()));
        QVERIFY(!RunningApps::terminate(instances.front()));
    }
};

// Creates a QCoreApplication, which gives the tests an event loop without needing a display. The
// moc output is included afterwards because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(AppsModelTests)
#include "AppsModelTests.moc"
