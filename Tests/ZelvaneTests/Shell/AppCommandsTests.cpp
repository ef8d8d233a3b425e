/*
 * Checks the menu bar built by AppCommands: item titles, order and shortcuts, which items are
 * enabled for a given CommandState, and whether a triggered item reaches its operation. The
 * smaller tests run on Rig, which feeds a hand-made state to the commands and counts the calls
 * that come back; menus take up a new state on refresh, and triggering an item reads the state
 * again. The later tests start a whole ZelvaneApp, drive it through menu actions and key presses,
 * and read the outcome from AppState::shared(). That shared state outlives a single app, so those
 * tests wait for their own folder to become the active source before they go on.
 */
#include "Fixtures/QtTestEnvironment.h"
#include "Zelvane/Platform/DiskUtility.h"
#include "Zelvane/Shell/AppCommands.h"
#include "Zelvane/Shell/ZelvaneApp.h"
#include "Zelvane/Shell/MainWindow.h"
#include "Zelvane/Report/FileListView.h"
#include "Zelvane/State/AppState.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include <cmath>
#include <map>

using namespace zelvane;
using Command = AppCommands::Command;
using Kind = CommandState::SourceKind;
using Visualization = CommandState::Visualization;

namespace {

// Each menu as a user reads it: titles in order, "-" for a separator, the shortcut after a tab.
QStringList picture(QMenu* menu) {
    QStringList lines;
    for (const QAction* action : menu->actions())
        lines << (action->isSeparator() ? QString("-")
                                        : action->text() + (action->shortcut().isEmpty()
                                                                ? QString()
                                                                : "\t" + action->shortcut().toString()));
    return lines;
}

// The enabled items of the whole bar, by title.
QStringList enabled(QMenuBar& bar) {
    // Titles come out in menu order, while the expected lists are put together in another order,
    // so callers that compare longer lists sort both sides first. Each entry on the bar must carry
    // a menu, because it is followed without a check.
    QStringList titles;
    for (QAction* top : bar.actions())
        for (const QAction* action : top->menu()->actions())
            if (!action->isSeparator() && action->isEnabled()) titles << action->text();
    return titles;
}

// The items enabled on the start screen of a desktop with a disk utility. The expected lists below
// are built by adding to this one, and the case without a disk utility filters one title out.
const QStringList always{"About Zelvane", "Settings…", "Quit Zelvane", "Scan Folder…", "Launch Disk Utility…",
                         "Uninstall Apps…"};

// An open folder with a finished tree and a path, from which the cases knock out one flag at a
// time. atRoot goes in negated: openFolder(false) describes a folder below the root, the one that
// enables "Enclosing Folder" and "Rescan Current Folder".
CommandState openFolder(bool atRoot, Visualization visualization = Visualization::sunburst) {
    CommandState s;
    s.active = CommandState::Source{Kind::folder, true, false};
    s.current = CommandState::Folder{!atRoot, true};
    s.visualization = visualization;
    s.hasDiskUtility = true;
    return s;
}

} // namespace

class AppCommandsTests : public QObject {
    Q_OBJECT
    zelvane::fixtures::QtTestEnvironment home;

    // Commands with every operation connected, counting the calls.
    struct Rig {
        // The bar stands before the commands because they are built on its address; members are
        // destroyed in reverse order, so the bar also outlives them.
        QMenuBar bar;
        AppCommands commands{&bar};
        CommandState state;
        std::map<Command, int> calls;

        Rig() {
            // The source hands out whatever the state member holds at the moment of asking. A test
            // can therefore change the state behind the menus' back and see what they do before a
            // refresh.
            commands.setStateSource([this] { return state; });
            // Entries without a command have nothing to connect and are skipped. The command is
            // copied into the lambda, so the counter does not depend on the loop's item after the
            // loop has ended.
            for (const AppCommands::Item& item : AppCommands::items())
                if (item.command) commands.setAction(*item.command, [this, c = *item.command] { ++calls[c]; });
        }
        // Changes the state and tells the menus, as the running application would. Writing to the
        // state member directly leaves out the refresh, which one test below does on purpose.
        void set(const CommandState& s) {
            state = s;
            commands.refresh();
        }
    };

private slots:
    void menusHoldTheirItemsInOrderWithShortcuts() {
        Rig rig;
        QCOMPARE(rig.bar.actions().size(), 5);
        const QStringList titles{"Zelvane", "File", "Action", "View", "Go"};
        for (int i = 0; i < 5; ++i) QCOMPARE(rig.bar.actions().at(i)->text(), titles.at(i));

        QCOMPARE(picture(rig.commands.menu(0)),
                 QStringList({"About Zelvane", "Check for Updates…", "-", "Settings…\tCtrl+,", "-", "Quit Zelvane\tCtrl+Q"}));
        QCOMPARE(picture(rig.commands.menu(1)), QStringList({"Scan Folder…\tCtrl+O"}));
        QCOMPARE(picture(rig.commands.menu(2)),
                 QStringList({"Rescan\tCtrl+R", "Rescan Current Folder\tCtrl+Alt+R", "Rescan as Administrator…", "-",
                              "Export Scan Result to CSV…\tCtrl+E", "Snapshots and Purgeable Space…", "-",
                              "Move All Items from Current Folder to Collector", "Remove All Items from Collector",
                              "Delete Collected Items…\tCtrl+Shift+Backspace", "-",
                              "Show Current Folder in File Manager\tCtrl+Shift+R", "Open Current Folder in Terminal\tCtrl+Shift+T",
                              "-", "Launch Disk Utility…", "Uninstall Apps…\tCtrl+Shift+U"}));
        QCOMPARE(picture(rig.commands.menu(3)),
                 QStringList({"Show as Treemap\tCtrl+T", "Show as Flow\tCtrl+Alt+F", "Tilt Sunburst in 3D\tCtrl+3",
                              "Ask Assistant\tCtrl+K"}));
        QCOMPARE(picture(rig.commands.menu(4)),
                 QStringList({"Back\tCtrl+[", "Forward\tCtrl+]", "Enclosing Folder\tCtrl+Up", "-",
                              "Back to Disks and Folders\tCtrl+D"}));
    }

    void itemsFollowTheState() {
        // The states grow from one another by small changes, so a difference between two expected
        // lists points at the flag that causes it. For example, startWithCollector adds two
        // collector items to the start screen, and deleting then takes "Delete Collected Items…"
        // away again while "Remove All Items from Collector" stays.
        CommandState start;
        start.hasDiskUtility = true;

        CommandState startWithCollector = start;
        startWithCollector.collectorEmpty = false;

        CommandState deleting = startWithCollector;
        deleting.isDeleting = true;

        CommandState volume = openFolder(true);
        volume.active->kind = Kind::volume;

        CommandState scanning = openFolder(true);
        scanning.active->hasTree = false;

        // Combines a place below the root with history, updates and the treemap, so that the
        // navigation items, the update check and the changed view title show up in one case.
        CommandState history = openFolder(false, Visualization::treemap);
        history.canGoBack = true;
        history.canGoForward = true;
        history.canCheckForUpdates = true;

        CommandState pathless = openFolder(false);
        pathless.current->hasPath = false;

        // What a folder offers at its root in the sunburst. "Rescan Current Folder" and "Enclosing
        // Folder" are left out because they need a place below the root, and "Snapshots and
        // Purgeable Space…" because it needs a volume.
        const QStringList openAtRoot = always + QStringList{"Rescan", "Rescan as Administrator…", "Export Scan Result to CSV…",
                                                            "Move All Items from Current Folder to Collector",
                                                            "Show Current Folder in File Manager", "Open Current Folder in Terminal",
                                                            "Show as Treemap", "Show as Flow", "Tilt Sunburst in 3D",
                                                            "Ask Assistant", "Back to Disks and Folders"};
        // Expected lists are often derived from another list. filter() keeps the titles that
        // match, so the pattern "^(?!Export)" keeps those that do not begin with "Export". In the
        // flow case "Show as Treemap" is first renamed to "Show as Sunburst", then "Show as Flow"
        // and the tilt item are dropped: outside the sunburst there is a way back to it and
        // nothing to tilt.
        const struct {
            const char* name;
            CommandState state;
            QStringList enabled;
        } cases[] = {
            {"start screen", start, always},
            {"start screen of a desktop without a disk utility", CommandState{},
             QStringList(always).filter(QRegularExpression("^(?!Launch Disk Utility)"))},
            {"start screen, collector holds items", startWithCollector,
             always + QStringList{"Remove All Items from Collector", "Delete Collected Items…"}},
            {"deleting", deleting, always + QStringList{"Remove All Items from Collector"}},
            {"folder at its root", openFolder(true), openAtRoot},
            {"volume at its root", volume, openAtRoot + QStringList{"Snapshots and Purgeable Space…"}},
            {"scan without a tree yet", scanning, QStringList(openAtRoot).filter(QRegularExpression("^(?!Export)"))},
            {"one level down in the treemap, with history", history,
             always + QStringList{"Check for Updates…", "Rescan", "Rescan Current Folder", "Rescan as Administrator…",
                                  "Export Scan Result to CSV…", "Move All Items from Current Folder to Collector",
                                  "Show Current Folder in File Manager", "Open Current Folder in Terminal", "Show as Sunburst",
                                  "Show as Flow", "Ask Assistant", "Back", "Forward", "Enclosing Folder",
                                  "Back to Disks and Folders"}},
            {"flow", openFolder(true, Visualization::flow),
             QStringList(openAtRoot)
                 .replaceInStrings("Show as Treemap", "Show as Sunburst")
                 .filter(QRegularExpression("^(?!Show as Flow|Tilt)"))},
            {"a folder without a path", pathless,
             QStringList(openAtRoot).filter(QRegularExpression("^(?!Show Current|Open Current)")) +
                 QStringList{"Rescan Current Folder", "Enclosing Folder"}},
        };
        // One rig serves all cases in turn, so a refresh must also switch off what the case before
        // had enabled. The flow case, for instance, follows the one with history and must lose
        // "Back" and "Forward".
        Rig rig;
        for (const auto& c : cases) {
            rig.set(c.state);
            QStringList got = enabled(rig.bar), want = c.enabled;
            got.sort();
            want.sort();
            // The message names the case and lists what was enabled, since a failure inside a loop
            // would otherwise not tell which row it came from.
            QVERIFY2(got == want, qPrintable(QString("%1: got %2").arg(c.name, got.join(" | "))));
        }
    }

    void tiltIsCheckedWhileTheSunburstIsTilted() {
        Rig rig;
        CommandState tilted = openFolder(true);
        tilted.is3D = true;
        rig.set(tilted);
        QVERIFY(rig.commands.action(Command::tilt3D)->isCheckable());
        QVERIFY(rig.commands.action(Command::tilt3D)->isChecked());
        // This state leaves is3D at its default, so the refresh has to take the tick away again
        // and not merely set it.
        rig.set(openFolder(true));
        QVERIFY(!rig.commands.action(Command::tilt3D)->isChecked());
    }

    void anItemRunsOnlyWhileItsRuleAllowsIt() {
        Rig rig;
        // One level down, the rule for "Enclosing Folder" holds and the trigger gets through to
        // the counter.
        rig.set(openFolder(false));
        rig.commands.action(Command::enclosingFolder)->trigger();
        QCOMPARE(rig.calls[Command::enclosingFolder], 1);

        // The state moves on without the menus hearing of it: the item does nothing.
        rig.state = openFolder(true);
        // The action still counts as enabled here, because nothing has refreshed it, so Qt itself
        // would let the trigger pass. The command has to ask the state source again: the count
        // stays at 1, and the item is found disabled afterwards.
        rig.commands.action(Command::enclosingFolder)->trigger();
        QCOMPARE(rig.calls[Command::enclosingFolder], 1);
        QVERIFY(!rig.commands.action(Command::enclosingFolder)->isEnabled());
    }

    void anItemWithoutItsOperationStaysDisabled() {
        QMenuBar bar;
        AppCommands commands(&bar);
        // A generous state, so that a disabled item can be blamed on the missing operation and not
        // on its rule. Even "About Zelvane", enabled in each case above, stays off until something
        // is connected to it.
        CommandState everything = openFolder(false);
        everything.collectorEmpty = false;
        everything.canGoBack = true;
        everything.canCheckForUpdates = true;
        commands.setStateSource([&] { return everything; });
        QCOMPARE(enabled(bar), QStringList());
        // Connecting an operation updates the item by itself: no refresh stands between this call
        // and the check.
        commands.setAction(Command::back, [] {});
        QCOMPARE(enabled(bar), QStringList({"Back"}));
    }

    // On the start screen: nothing that needs an open source or a collected item.
    void theApplicationOnTheStartScreen() {
        int launched = 0;
        // The layer is shared outside the application object, so it is replaced before the app is
        // built, whose menus are already expected to show the utility as found. The system's layer
        // is put back at the end, since the launch function refers to this test's local counter.
        DiskUtility::layer() = {[] { return std::optional<QString>("/usr/bin/partitionmanager"); },
                                [&](const QString& program) {
                                    // The comparison adds 1 for the path that find() returned and
                                    // 0 for another program, so the final count proves both that a
                                    // launch happened and that it got the right path.
                                    launched += program == "/usr/bin/partitionmanager";
                                    return true;
                                }};
        ZelvaneApp app;
        QStringList got = enabled(*app.mainWindow().menuBar());
        got.sort();
        QStringList want{"About Zelvane", "Settings…", "Quit Zelvane", "Scan Folder…", "Launch Disk Utility…",
                         "Uninstall Apps…"};
        want.sort();
        QCOMPARE(got, want);
        // No update framework here: the item stays disabled.
        QVERIFY(!app.commands().action(Command::checkForUpdates)->isEnabled());
        app.commands().action(Command::launchDiskUtility)->trigger();
        QCOMPARE(launched, 1);

        // A desktop without a disk utility: the item is there, greyed out.
        DiskUtility::layer().find = [] { return std::optional<QString>(); };
        // Replacing find() does not reach the menus on its own; the refresh makes them take up the
        // new answer.
        app.commands().refresh();
        QVERIFY(!app.commands().action(Command::launchDiskUtility)->isEnabled());
        DiskUtility::layer() = DiskUtility::systemLayer();
    }

    // The second largest of seven folders is emptied into the collector with the menu, and
    // Ctrl+Up goes back up: the chart still shows every folder that holds bytes, and the list
    // shows the emptied one last.
    void goingUpAfterEmptyingAFolderShowsEveryOtherFolder() {
        // Each folder gets two equal files, and the sizes fall with the index: "one" holds 2 ×
        // 700,000 bytes, "two" 2 × 600,000, down to "seven" with 2 × 100,000. No two folders tie,
        // so ordering by size must give exactly the order of names.
        const QString folder = home.path("seven");
        const QStringList names{"one", "two", "three", "four", "five", "six", "seven"};
        for (qsizetype i = 0; i < names.size(); ++i) {
            const qint64 half = (names.size() - i) * 100'000;
            QVERIFY(zelvane::fixtures::writeFile(folder + "/" + names[i] + "/a.bin", half));
            QVERIFY(zelvane::fixtures::writeFile(folder + "/" + names[i] + "/b.bin", half));
        }
        ZelvaneApp app;
        app.launch({QUrl::fromLocalFile(folder)});
        AppState& state = AppState::shared();
        // The order of the conditions matters: active() may be null at first, and the shared state
        // may still hold a source from an earlier test, so the path is compared before the end of
        // the scan counts.
        QTRY_VERIFY_WITH_TIMEOUT(state.active() && state.active()->path() == folder && !state.active()->isScanning(), 30000);
        // The key press further down is sent to this window as a shortcut, and Qt matches
        // shortcuts against the active window.
        QVERIFY(QTest::qWaitForWindowActive(&app.mainWindow()));
        const FileNode::Ptr root = state.current();
        QVERIFY(root && root == state.active()->root());
        const auto namesOf = [](const auto& nodes) {
            QStringList shown;
            for (const FileNode::Ptr& node : nodes) shown << QString::fromStdString(node->name);
            return shown;
        };
        QCOMPARE(namesOf(root->children), names);
        const FileNode::Ptr second = root->children[1];
        // The test moves the state directly instead of clicking in the window, then refreshes so
        // that the menu item is checked against the new place.
        state.navigate(second);
        app.commands().refresh();
        QAction* collectAll = app.commands().action(Command::collectAllInCurrentFolder);
        QVERIFY(collectAll->isEnabled());
        collectAll->trigger();
        // The two files of "two" are collected one by one, and their bytes leave the folder's size
        // at once, without a new scan.
        QCOMPARE(state.collector().size(), std::size_t(2));
        QCOMPARE(second->size, 0);

        QTest::keyClick(&app.mainWindow(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(state.current(), root);
        const QStringList holding{"one", "three", "four", "five", "six", "seven"};
        // The same root node is still current, but its children have been put in a new order:
        // "two" now has size 0 and drops from second place to last.
        QCOMPARE(namesOf(root->children), holding + QStringList{"two"});
        std::vector<FileNode::Ptr> ring;
        // Adds up the spans of the innermost segments, which are fractions of the full circle.
        // They must come to 1 within rounding: a gap left where "two" was, 1.2 of the 5.6 million
        // bytes written, would bring the sum to about 0.79.
        double covered = 0;
        for (const Segment& segment : state.segments()) {
            if (segment.depth != 0) continue;
            ring.push_back(segment.node);
            covered += segment.end - segment.start;
        }
        QCOMPARE(namesOf(ring), holding);
        QVERIFY(std::abs(covered - 1.0) < 1e-9);
        // Colours are looked up by node address, so each folder in the ring must have its own
        // entry after the regrouping.
        for (const FileNode::Ptr& node : ring) QVERIFY(state.ringColors().count(node.get()));
        auto* list = app.mainWindow().findChild<FileListView*>();
        QVERIFY(list);
        // The list differs from the chart here: it keeps a row for the emptied folder, where the
        // ring has no segment for it.
        QCOMPARE(namesOf(list->rows().rows()), holding + QStringList{"two"});
    }

    // Ctrl+R during the countdown scans the source anew, which takes its items out of the
    // collector: the countdown stops with them, and nothing is deleted or reported.
    void rescanningDuringTheCountdownStopsIt() {
        const QString folder = home.path("counting");
        QVERIFY(zelvane::fixtures::writeFile(folder + "/a.bin", 300'000));
        ZelvaneApp app;
        AppState& state = AppState::shared();
        state.emptyCollector(); // what an earlier test left
        state.dismissBanner();
        app.launch({QUrl::fromLocalFile(folder)});
        QTRY_VERIFY_WITH_TIMEOUT(state.active() && state.active()->path() == folder && !state.active()->isScanning(), 30000);
        QVERIFY(QTest::qWaitForWindowActive(&app.mainWindow()));
        // Nodes are found by path in the bytes of the file system, hence the conversion through
        // encodeName.
        state.collect(state.current()->node(QFile::encodeName(folder + "/a.bin").toStdString()));
        QCOMPARE(state.collector().size(), std::size_t(1));
        // The shortcut of "Delete Collected Items…". It starts a countdown at 5 and deletes
        // nothing yet, which leaves time for the rescan below.
        QTest::keyClick(&app.mainWindow(), Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(state.countdown(), std::optional<int>(5));

        QTest::keyClick(&app.mainWindow(), Qt::Key_R, Qt::ControlModifier);
        // Checked straight after the key press, without waiting for the scan: the collector and
        // the countdown must be cleared as the rescan starts, or the countdown could run on while
        // the scan is going.
        QVERIFY(state.collector().empty());
        QCOMPARE(state.countdown(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!state.active()->isScanning(), 30000);
        // Asked a second time because the event loop has run meanwhile, and a timer still alive
        // would have had its chance to bring the countdown back or start the deletion.
        QCOMPARE(state.countdown(), std::nullopt);
        QVERIFY(!state.isDeleting());
        QCOMPARE(state.freed(), std::nullopt);
        QVERIFY(QFile::exists(folder + "/a.bin"));
    }
};

// Supplies a main() with a QApplication, which the menus and windows need. The moc file is
// included below because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(AppCommandsTests)
#include "AppCommandsTests.moc"
