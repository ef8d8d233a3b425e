/*
 * Checks the text of the app list, the query that finds apps through the search index, and the
 * runner of outside programs. The list tests lay out app bundles and Library entries under a
 * BundleHome, pass the index's answer in as a plain set, and compare the whole printed text. The
 * query test swaps the program runner for a lambda, so its expected results do not depend on the
 * machine. The runner test starts real programs. Each slot builds the homes it needs, so the slots
 * share no state and can run in any order.
 */
#include "Zelvane/Models/AppsModel.h"
#include "Zelvane/CommandLine/AppList.h"
#include "Zelvane/Platform/ToolProcess.h"

#include "Fixtures/BundleHome.h"

#include <QtTest>

#include <csignal>
#include <sstream>

using namespace zelvane;
using fixtures::BundleHome;

namespace {

// The lookup is a lambda returning the given set, so the real index is never asked and the printed
// totals depend on the arguments alone.
std::string appList(const BundleHome& home, std::unordered_set<std::string> spotlight) {
    CommandLineScan::AppListSources sources{home.path(), {home.path("System/Applications"), home.path("Applications")},
                                            [spotlight] { return spotlight; }};
    std::ostringstream out;
    CommandLineScan::printAppList(sources, out);
    return out.str();
}

} // namespace

class AppListTests : public QObject {
    Q_OBJECT
private slots:
    void printsAppsByNameWithTheirItemsThenTheLeftovers() {
        BundleHome home;
        home.bundle("System/Applications/Zulu.app", {{"CFBundleIdentifier", "net.zulu"}});
        home.bundle("System/Applications/beta.app", {{"CFBundleIdentifier", "org.beta"}});
        // The folder is A.app but the list says Alpha: CFBundleName wins over the file name, which
        // serves for Zulu and beta that have none.
        home.bundle("Applications/A.app", {{"CFBundleIdentifier", "com.example.alpha"}, {"CFBundleName", "Alpha"}},
                    BundleHome::Format::binary);
        // One folder deeper than the others, and its tab must come out as \x09 so that a name
        // cannot break the line layout.
        home.bundle("Applications/Utilities/Tool.app", {{"CFBundleIdentifier", "com.tool.x"}, {"CFBundleName", "Tab\tName"}});
        home.libraryEntry("Caches", "com.example.alpha", true);
        // Zulu gets two items by two routes: this one matches its identifier, the cache below its
        // name.
        home.libraryEntry("Preferences", "net.zulu.plist");
        home.libraryEntry("Caches", "Zulu", true);
        home.libraryEntry("Caches", "com.gone.App", true);
        home.libraryEntry("Preferences", "com.gone.App.plist");
        home.libraryEntry("Caches", "io.found.App", true); // an app elsewhere, known to the search index
        home.libraryEntry("Preferences", "io.found.App.plist");

        // Five identifiers come from four bundles plus io.found.App; com.example.alpha is both
        // installed and in the index, and counts once. The order ignores case, since beta would
        // otherwise follow Zulu.
        QCOMPARE(appList(home, {"io.found.App", "com.example.alpha"}),
                 std::string("4 apps in the Applications folders; 5 app identifiers known in all\n"
                             "  Alpha [com.example.alpha] — 1 Library item\n"
                             "  beta [org.beta] — 0 Library items\n"
                             "  Tab\\x09Name [com.tool.x] — 0 Library items\n"
                             "  Zulu [net.zulu] — 2 Library items\n"
                             "1 leftover group:\n"
                             "  com.gone.App — Caches/com.gone.App, Preferences/com.gone.App.plist\n"));
    }

    void countsLeftoverGroupsInWords() {
        const struct {
            std::vector<std::string> gone; // vendors of deleted apps with a cache and preferences each
            std::string tail;
        } cases[] = {
            {{}, "0 leftover groups:\n"},
            {{"com.gone"}, "1 leftover group:\n  com.gone.App — Caches/com.gone.App, Preferences/com.gone.App.plist\n"},
            {{"org.b", "Com.A"},
             "2 leftover groups:\n  Com.A.App — Caches/Com.A.App, Preferences/Com.A.App.plist\n"
             "  org.b.App — Caches/org.b.App, Preferences/org.b.App.plist\n"},
        };
        // A fresh home for each case keeps one case's leftovers out of the next count. The last
        // case creates org.b first and expects Com.A first, so the order of creation does not
        // decide.
        for (const auto& c : cases) {
            BundleHome home;
            for (const std::string& vendor : c.gone) {
                home.libraryEntry("Caches", vendor + ".App", true);
                home.libraryEntry("Preferences", vendor + ".App.plist");
            }
            QCOMPARE(appList(home, {}), "0 apps in the Applications folders; 0 app identifiers known in all\n" + c.tail);
        }
    }

    // The lines of the answer are paths, and each identifier is read from the bundle found there.
    // No output, blank lines, a missing path, a bundle without an identifier and a plain folder
    // add nothing; a repeated path adds one identifier, and the last line needs no line feed.
    void asksTheSearchIndexForApplicationBundles() {
        BundleHome home;
        const std::string xml = home.bundle("Found.app", {{"CFBundleIdentifier", "io.found.xml"}});
        const std::string binary = home.bundle("Other/Bin.app", {{"CFBundleIdentifier", "io.found.bin"}}, BundleHome::Format::binary);
        const std::string nameless = home.bundle("NoID.app", {{"CFBundleName", "NoID"}});
        const struct {
            std::optional<std::string> output;
            std::unordered_set<std::string> ids;
        } cases[] = {
            {std::nullopt, {}},
            {"", {}},
            {xml + "\n" + binary + "\n", {"io.found.xml", "io.found.bin"}},
            {"\n" + home.path("Missing.app") + "\n" + nameless + "\n" + home.path() + "\n" + xml, {"io.found.xml"}},
            {xml + "\n" + xml + "\n", {"io.found.xml"}},
        };
        for (const auto& c : cases) {
            // Starts empty for each case, so a lookup that never called the runner would fail the
            // comparison below.
            std::vector<std::string> asked;
            auto ids = AppsModel::spotlightAppIDs([&](const std::string& program, const std::vector<std::string>& arguments) {
                asked = arguments;
                asked.insert(asked.begin(), program);
                return c.output;
            });
            QVERIFY(ids == c.ids);
            QVERIFY(asked == (std::vector<std::string>{"/usr/bin/mdfind",
                                                      "kMDItemContentType == 'com.apple.application-bundle'"}));
        }
        // This machine has no such tool, or a working one: either way the call returns.
        AppsModel::spotlightAppIDs();
    }

    // A non-zero exit still yields a result with both streams; only a program that could not be
    // started yields none.
    void runsToolsWithoutAShellAndCollectsBothStreams() {
        auto both = ToolProcess::run("/bin/sh", {"-c", "printf out; printf err >&2; exit 3"});
        QVERIFY(both);
        QCOMPARE(both->standardOutput, std::string("out"));
        QCOMPARE(both->standardError, std::string("err"));
        QCOMPARE(both->exitStatus, 3);

        // More than a pipe holds, on both streams at once.
        auto large = ToolProcess::run("/bin/sh", {"-c", "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2"});
        // Reading one stream to its end before the other would hang here: the child blocks on the
        // full, unread pipe and never closes the first.
        QVERIFY(large);
        QCOMPARE(large->standardOutput.size(), std::size_t(300000));
        QCOMPARE(large->standardError.size(), std::size_t(200000));

        // A shell would have split, expanded or run these; echo merely joins them with spaces.
        auto literal = ToolProcess::run("/bin/echo", {"a; rm -rf x", "$HOME", "`id`"});
        QVERIFY(literal);
        QCOMPARE(literal->standardOutput, std::string("a; rm -rf x $HOME `id`\n"));

        // Death by a signal is reported the way shells do, so SIGTERM, 15, gives 143.
        auto killed = ToolProcess::run("/bin/sh", {"-c", "kill -TERM $$"});
        QVERIFY(killed);
        QCOMPARE(killed->exitStatus, 128 + SIGTERM);

        BundleHome home;
        QVERIFY(!ToolProcess::run(home.path("no-such-tool"), {}));
        QVERIFY(!ToolProcess::run(home.file("not-executable", "#!/bin/sh\necho hi\n"), {}));
    }

};

// These tests show no windows, so a core application without a display is enough.
QTEST_GUILESS_MAIN(AppListTests)
#include "AppListTests.moc"
