/*
 * Checks the context menu of a chart node against a small home folder that is scanned anew for
 * each test. Entries are computed from the app state and a node, which may be null, and run()
 * carries out one action on that same state. The tests compare titles and enabled flags, then run
 * actions and look at the current folder, tab, hover, collector and scan session. The last test
 * ties the QMenu to the same entries, index by index.
 */
#include "Zelvane/Services/PreviewPanel.h"
#include "Zelvane/Services/QuickLook.h"
#include "Zelvane/Platform/Admin.h"
#include "Zelvane/Models/Assistant.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/Visualization/NodeMenu.h"
#include "Fixtures/ScannedHome.h"

#include <QMenu>
#include <QtTest>

using namespace zelvane;
using namespace zelvane::fixtures;
using Action = NodeMenu::Action;

namespace {

QStringList titles(const std::vector<NodeMenu::MenuItem>& entries) {
    QStringList out;
    for (const auto& e : entries) out << (e.isDivider() ? QString("—") : e.title);
    return out;
}

// Gives the first entry with the action, or null when the menu has none. The pointer reaches into
// the vector passed in and is good only while that vector lives; a temporary will do within one
// statement, as in the ancestor check below.
const NodeMenu::MenuItem* find(const std::vector<NodeMenu::MenuItem>& entries, Action action) {
    for (const auto& e : entries)
        if (e.action == action) return &e;
    return nullptr;
}

const QStringList lastGroup{"Go to Enclosing Folder", "Rescan Current Folder", "Rescan"};

} // namespace

class NodeMenuTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    // References to the world's own members, so a state or session that the world puts in place
    // later is seen here too. They bind during construction, which is why world is declared above
    // them.
    const QString& home = world.home;
    std::unique_ptr<AppState>& state = world.state;
    ScanSession*& session = world.session;

    FileNode::Ptr node(const QString& relative) { return world.node(relative); }

private slots:
    void init() {
        qunsetenv("ANTHROPIC_API_KEY");
        // The && chain stops at the first write that fails, and a failed QVERIFY in init() keeps
        // Qt Test from running the test function. b holds 1,500,000 + 1,100,000 = 2,600,000 bytes,
        // in a file and a subfolder. The empty folder needs mkpath, as no file brings it into
        // being.
        QVERIFY(world.scan([](const QString& home) {
            return writeFile(home + "/Downloads/a.bin", 3'000'000) && writeFile(home + "/Downloads/b/inner.bin", 1'500'000) &&
                   writeFile(home + "/Downloads/b/deeper/deep.bin", 1'100'000) && QDir().mkpath(home + "/Downloads/empty") &&
                   writeFile(home + "/notes.txt", 20'000);
        }));
    }
    void cleanup() {
        world.reset();
        // Elevation is set through static calls, so it would outlive the world and carry over into
        // the next test.
        Admin::resetElevation();
    }

    // A row gives a key for the node, the tab shown and the expected titles. A list whose last
    // entry is “Rescan” stands for the whole menu, such as the 8 + 3 = 11 entries of a file; the
    // other lists pin down only the first titles.
    void entriesFollowTheNodesKind_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<AppState::SidebarTab>("tab");
        QTest::addColumn<QStringList>("expected");
        const QStringList fileGroup{"Preview", "Show in File Manager", "Open in Terminal", "Ask Assistant About “a.bin”", "—",
                                    "Is It Safe to Delete?", "Move “a.bin” to Collector", "—"};
        QTest::newRow("no node") << "" << AppState::SidebarTab::files << lastGroup;
        QTest::newRow("small files") << "small" << AppState::SidebarTab::files << lastGroup;
        QTest::newRow("hidden space") << "hidden" << AppState::SidebarTab::files
                                      << QStringList{"More Info on Hidden Space",
                                                     "Rescan as Administrator to Reveal Hidden Space", "—"} + lastGroup;
        QTest::newRow("file") << "Downloads/a.bin" << AppState::SidebarTab::files << fileGroup + lastGroup;
        QTest::newRow("file on a page") << "Downloads/a.bin" << AppState::SidebarTab::cleanup
                                        << QStringList{"Show in Explore"} + fileGroup + lastGroup;
        QTest::newRow("folder with children") << "Downloads/b" << AppState::SidebarTab::files
                                              << QStringList{"Expand “b”", "Preview"};
        QTest::newRow("folder on the assistant tab") << "Downloads/b" << AppState::SidebarTab::assistant
                                                     << QStringList{"Expand “b”", "Preview"};
        QTest::newRow("folder on the history page") << "Downloads/b" << AppState::SidebarTab::history
                                                    << QStringList{"Show in Explore", "Preview"};
        QTest::newRow("empty folder") << "Downloads/empty" << AppState::SidebarTab::files
                                      << QStringList{"Preview", "Show in File Manager"};
    }
    void entriesFollowTheNodesKind() {
        QFETCH(QString, which);
        QFETCH(AppState::SidebarTab, tab);
        QFETCH(QStringList, expected);
        // Stays null for the empty key. Small files and hidden space are made by hand; any other
        // key is a path in the scanned home.
        FileNode::Ptr n;
        if (which == "small") n = FileNode::make("smaller files", FileNode::Kind::smallFiles, 10, 3);
        else if (which == "hidden") n = FileNode::make("Hidden space", FileNode::Kind::hidden, 10, 0);
        else if (!which.isEmpty()) n = node(which);
        QVERIFY(which.isEmpty() || n);
        state->setSidebarTab(tab);
        const QStringList shown = titles(NodeMenu::entries(*state, n));
        // Rows list the whole menu, or how it begins.
        QCOMPARE(shown.mid(0, expected.size()), expected);
        // endsWith() compares the last element as a whole, not the end of its text. This size
        // check is what catches surplus entries, since mid() has cut them off above.
        if (expected.endsWith("Rescan")) QCOMPARE(shown.size(), expected.size());
    }

    void enabledStatesFollowTheState() {
        // The vector is a snapshot: after navigate() it has to be fetched again to show the new
        // flags.
        auto entries = NodeMenu::entries(*state, node("Downloads"));
        QVERIFY(!find(entries, Action::goToEnclosingFolder)->enabled); // at the root
        QVERIFY(find(entries, Action::collect)->enabled);

        state->navigate(node("Downloads"));
        entries = NodeMenu::entries(*state, node("Downloads"));
        QVERIFY(find(entries, Action::goToEnclosingFolder)->enabled);
        QVERIFY(!find(entries, Action::collect)->enabled); // the current folder
        QVERIFY(find(entries, Action::inspectSafety)->enabled);
        QVERIFY(!find(NodeMenu::entries(*state, session->root()), Action::collect)->enabled); // an ancestor
        for (const auto& e : entries)
            if (e.action != Action::collect) QVERIFY(e.isDivider() || e.enabled);

        NodeMenu::run(*state, {}, Action::goToEnclosingFolder);
        QCOMPARE(state->current(), session->root());
    }

    void showInExploreLeavesThePageWithTheItemHovered() {
        state->setSidebarTab(AppState::SidebarTab::history);
        const auto deep = node("Downloads/b/deeper/deep.bin");
        // One jump from the root to the file's folder, three levels down: the last back entry is
        // the root, not Downloads or b.
        NodeMenu::run(*state, deep, Action::showInExplore);
        QCOMPARE(state->sidebarTab(), AppState::SidebarTab::files);
        QCOMPARE(state->current(), node("Downloads/b/deeper"));
        QCOMPARE(state->backStack().back(), session->root());
        QCOMPARE(state->hovered(), deep);

        // Its folder already shown: only the hovered node changes.
        const auto before = state->backStack().size();
        // Cleared first, so the check below shows that run() set it again.
        state->setHovered({});
        NodeMenu::run(*state, deep, Action::showInExplore);
        QCOMPARE(state->backStack().size(), before);
        QCOMPARE(state->hovered(), deep);
    }

    void askingTheAssistantSendsThePathOnly() {
        const auto downloads = node("Downloads");
        NodeMenu::run(*state, downloads, Action::askAssistant);
        QCOMPARE(state->sidebarTab(), AppState::SidebarTab::assistant);
        const auto& transcript = state->assistant().entries();
        QVERIFY(!transcript.empty());
        QCOMPARE(transcript.front().text, "What is " + home + "/Downloads and is it safe to delete?");

        // A node whose link to the root is gone has no path: nothing is asked, the tab stays.
        state->setSidebarTab(AppState::SidebarTab::files);
        // Made without a parent, so no chain leads up to the root from which a path could be
        // built.
        const auto orphan = FileNode::make("orphan", FileNode::Kind::file, 10, 1);
        const auto asked = transcript.size();
        NodeMenu::run(*state, orphan, Action::askAssistant);
        QCOMPARE(state->sidebarTab(), AppState::SidebarTab::files);
        QCOMPARE(state->assistant().entries().size(), asked);
    }

    void expandCollectAndTheHiddenSpaceSheet() {
        NodeMenu::run(*state, node("Downloads"), Action::expand);
        QCOMPARE(state->current(), node("Downloads"));
        const auto a = node("Downloads/a.bin");
        NodeMenu::run(*state, a, Action::preview);
        QCOMPARE(QuickLook::shared().url(), QUrl::fromLocalFile(home + "/Downloads/a.bin"));
        // a.bin lies inside the current folder and can be collected; the folder itself could not.
        NodeMenu::run(*state, a, Action::collect);
        QCOMPARE(state->collector().size(), std::size_t{1});
        QCOMPARE(state->collector().front(), a);
        NodeMenu::run(*state, FileNode::make("Hidden", FileNode::Kind::hidden, 1, 0), Action::moreInfoOnHiddenSpace);
        QVERIFY(state->showsSpaceSheet());
    }

    void rescanRepeatsTheLastWayOfScanning() {
        // The administrator scan runs the built program, so it succeeds and sets the way.
        Admin::setExecutableOverride(ZELVANE_EXECUTABLE);
        Admin::setElevation(plainShell());
        NodeMenu::run(*state, {}, Action::rescan);
        // run() returns with the scan already under way, so both flags can be read at once.
        // QTRY_VERIFY then spins the event loop until the scan ends, for at most 30 seconds.
        QVERIFY(session->isScanning());
        QVERIFY(!session->isAdminScan());
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);

        NodeMenu::run(*state, FileNode::make("Hidden", FileNode::Kind::hidden, 1, 0), Action::rescanAsAdministrator);
        QVERIFY(session->isAdminScan());
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        // Ending is not enough, since a failed scan would end too; the plain rescan below repeats
        // the administrator way because this one succeeded.
        QCOMPARE(session->phase(), ScanSession::Phase::done());
        NodeMenu::run(*state, {}, Action::rescan);
        QVERIFY(session->isScanning());
        QVERIFY(session->isAdminScan());
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);

        // With no source open there is nothing to rescan.
        state->showSources();
        NodeMenu::run(*state, {}, Action::rescan);
        NodeMenu::run(*state, {}, Action::rescanAsAdministrator);
        QVERIFY(!session->isScanning());
    }

    void theMenuShowsTheEntriesAndRunsThem() {
        const auto b = node("Downloads/b");
        state->navigate(node("Downloads"));
        // The test owns the menu, which goes at the end of the function, before cleanup() resets
        // the state its actions work on.
        std::unique_ptr<QMenu> menu(NodeMenu::menu(*state, b));
        // Fetched with the state unchanged since the menu was built, so index i means the same
        // entry in both.
        const auto entries = NodeMenu::entries(*state, b);
        const auto actions = menu->actions();
        QCOMPARE(actions.size(), static_cast<qsizetype>(entries.size()));
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const auto& e = entries[static_cast<std::size_t>(i)];
            QCOMPARE(actions[i]->isSeparator(), e.isDivider());
            if (e.isDivider()) continue;
            QCOMPARE(actions[i]->text(), e.title);
            QCOMPARE(actions[i]->isEnabled(), e.enabled);
        }
        actions.front()->trigger(); // "Expand “b”"
        QCOMPARE(state->current(), b);
    }
};

QTEST_MAIN(NodeMenuTests)
#include "NodeMenuTests.moc"
