/*
 * Drives the navigation bar against a real AppState and real scans of small folders on disk, and
 * checks its crumbs, chart controls and right end, which is Cancel, a rescan notice or the rescan
 * menu. Most tests scan a folder, wait for the end, open the session and lay a bar over the state;
 * they then click in the bar and read the state, or change the state and read the bar. That order
 * matters, since the tests walk the scanned tree through the open session. The bar's static
 * functions are also tested alone, on made-up input. The scanned folder, the default settings and
 * the way administrator scans start are shared between tests, so each test must leave them as it
 * found them or have them reset.
 */
#include "Zelvane/Report/NavigationBar.h"
#include "Zelvane/Platform/Admin.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Fixtures/AppFixtures.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/ViewFixtures.h"
#include "Fixtures/TreeBuilder.h"

#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace zelvane;
using namespace zelvane::fixtures;
using RightEnd = NavigationBar::RightEnd;

namespace {

// A single character, not three dots: labels are compared as whole strings, so a label written
// with "..." would not match.
const QString ellipsis = QString("\u2026");

// Hidden crumbs are included, in the order of the path, because nothing here asks for visibility.
// The test of the deep path filters by isVisible() itself for that reason.
QStringList crumbTitles(const NavigationBar& bar) {
    QStringList titles;
    for (QPushButton* button : bar.crumbButtons()) titles.append(button->text());
    return titles;
}

// Flattens a menu so that one comparison covers order, separators and enabled state: a separator
// becomes "—", and a disabled entry gets a suffix, as in "Rescan Current Folder (off)".
QStringList menuTitles(QMenu* menu) {
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.append(action->isSeparator() ? "—" : action->text() + (action->isEnabled() ? "" : " (off)"));
    return titles;
}

// Keeps the event loop running until the scan ends, for 20 seconds at most, and then insists that
// it ended as done. Tests that expect a failed or cancelled scan wait on isScanning() alone, since
// this helper would report them as errors.
void waitUntilScanned(ScanSession* session) {
    QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 20000);
    QCOMPARE(session->phase().step, ScanSession::Phase::Step::done);
}

// An administrator scan whose child waits for its input, so it runs until cancelled.
void holdAdministratorScans() {
    // The shell runs cat, which ends only when its input closes or it is stopped, and its output
    // is thrown away so that nothing arrives as a scan result. The command's two arguments are
    // ignored, so no scan is started.
    Admin::setElevation({"/bin/sh", [](const QString&, const QString&) { return QStringList{"-c", "cat >/dev/null"}; }, 126});
}

} // namespace

class NavigationBarTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    // The folder most tests scan, written once and shared, so a test that adds a file to it has to
    // remove it again. Its last part, "Library", is the title expected of the first crumb.
    QString tree;

private slots:
    void initTestCase() {
        Theme::apply();
        Typography::apply();
        tree = environment.path("Library");
        // Caches holds 400,000 bytes against 50,000 in Logs, and tests take children[0] to be
        // Caches. Keep it clearly the larger when changing these sizes.
        QVERIFY(writeFile(tree + "/Caches/app/blob.bin", 300'000));
        QVERIFY(writeFile(tree + "/Caches/other.bin", 100'000));
        QVERIFY(writeFile(tree + "/Logs/log.txt", 50'000));
    }
    // Runs before each test, so none depends on what an earlier one stored in the default
    // settings.
    void init() { QSettings().clear(); }
    // QtTest calls this after a failed test too, so a replaced administrator command does not
    // outlive a test that stopped halfway.
    void cleanup() { Admin::resetElevation(); }

    // Works on a tree built in memory, with no scan and no bar. With a session on a volume the
    // first title is the volume's name, "Macintosh HD"; with a null session it is the root node's
    // own name. The folders below keep their names either way.
    void crumbsNameTheSourceFirstAndTheRootOwnNameWithoutOne() {
        const FileNode::Ptr top = root("/Volumes/Data", {folder("Users", {folder("al", {file("x", 10)})})});
        const FileNode::Ptr al = top->children[0]->children[0];
        VolumeInfo volume;
        volume.url = "/Volumes/Data";
        volume.name = "Macintosh HD";
        ScanSession session("/Volumes/Data", volume);
        QStringList titles;
        for (const auto& crumb : NavigationBar::crumbs(al, &session)) titles.append(crumb.title);
        QCOMPARE(titles, (QStringList{"Macintosh HD", "Users", "al"}));
        const auto bare = NavigationBar::crumbs(al, nullptr);
        QCOMPARE(bare.front().title, QString::fromStdString(top->name));
        // The mark of the current folder sits on the last crumb, not on the first.
        QVERIFY(bare.back().isCurrent && !bare.front().isCurrent);
        // Without a node there is no path to show, even if a session is given.
        QVERIFY(NavigationBar::crumbs(nullptr, &session).empty());
    }

    // The rows settle which flag wins: scanning goes before rescanning, and administrator changes
    // only the wording while a scan runs. In the last row the administrator flag is set but
    // nothing runs, so the menu shows and the text is empty.
    void rightEndByStatus_data() {
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("rescanning");
        // Carried as int, so the enum needs no metatype declaration; the test casts it back before
        // comparing.
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("text");
        QTest::newRow("scanning") << true << false << false << int(RightEnd::scanning) << "scanning" + ellipsis;
        QTest::newRow("as administrator") << true << true << false << int(RightEnd::scanning)
                                          << "scanning as administrator" + ellipsis;
        QTest::newRow("scan wins over rescan") << true << false << true << int(RightEnd::scanning) << "scanning" + ellipsis;
        QTest::newRow("rescanning a folder") << false << false << true << int(RightEnd::rescanning)
                                             << "rescanning" + ellipsis;
        QTest::newRow("at rest") << false << true << false << int(RightEnd::rescanMenu) << QString();
    }
    void rightEndByStatus() {
        QFETCH(bool, scanning);
        QFETCH(bool, admin);
        QFETCH(bool, rescanning);
        QFETCH(int, end);
        QFETCH(QString, text);
        QCOMPARE(NavigationBar::rightEnd({scanning, admin, rescanning}), (NavigationBar::RightEndForm{RightEnd(end), text}));
    }

    void backForwardAndCrumbsFollowNavigation() {
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        NavigationBar bar(state);
        // The bar is built before any source is open, so it starts without crumbs and has to pick
        // up the later scan, opening and navigation from the state.
        QVERIFY(bar.crumbButtons().isEmpty());
        state.scanFolder(tree);
        ScanSession* session = state.sessions().last();
        waitUntilScanned(session);
        state.open(session);
        // Opening a source is not a step in the history: neither direction has anywhere to go yet.
        QVERIFY(!bar.backButton()->isEnabled() && !bar.forwardButton()->isEnabled());
        QCOMPARE(crumbTitles(bar), QStringList{"Library"});

        const FileNode::Ptr caches = state.current()->children[0];
        QCOMPARE(caches->name, std::string("Caches"));
        state.navigate(caches);
        QVERIFY(bar.backButton()->isEnabled() && !bar.forwardButton()->isEnabled());
        QCOMPARE(crumbTitles(bar), (QStringList{"Library", "Caches"}));

        // The current folder's crumb changes nothing; an ancestor's navigates there.
        const int revision = state.revision();
        bar.crumbButtons().last()->click();
        // current() alone could not tell a click that did nothing from one that navigated to the
        // same folder again.
        QCOMPARE(state.revision(), revision);
        QCOMPARE(state.current(), caches);
        bar.crumbButtons().first()->click();
        QCOMPARE(state.current(), session->root());
        // A click on a crumb is an ordinary navigation and puts the folder it leaves on the back
        // stack. The path so far is Library, Caches, Library, so Back leads to Caches and Forward
        // to Library again.
        QCOMPARE(state.backStack().back(), caches);

        bar.backButton()->click();
        QCOMPARE(state.current(), caches);
        QVERIFY(bar.forwardButton()->isEnabled());
        bar.forwardButton()->click();
        QCOMPARE(state.current(), session->root());
    }

    void chartControlsByTabAndKind() {
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        state.scanFolder(tree);
        waitUntilScanned(state.sessions().last());
        state.open(state.sessions().last());
        NavigationBar bar(state);
        bar.resize(900, NavigationBar::barHeight);
        bar.show();
        QVERIFY(bar.chartControls()->isVisible());
        QCOMPARE(bar.pickerButtons().size(), 3);
        QCOMPARE(bar.pickerButtons()[1]->text(), QString("Treemap"));
        QVERIFY(bar.pickerButtons()[0]->isChecked());
        QCOMPARE(bar.pickerButtons()[0]->toolTip(), NavigationBar::pickerHelp);

        // Index 2 is the flow chart. The first picker is chosen again before the tilt is clicked,
        // because the tilt is disabled off the sunburst and a disabled button ignores click().
        bar.pickerButtons()[2]->click();
        QCOMPARE(state.visualization(), AppState::Visualization::flow);
        bar.pickerButtons()[0]->click();
        bar.tiltButton()->click();
        QVERIFY(state.is3D());
        // Off the sunburst the tilt is disabled but keeps its look.
        state.setVisualization(AppState::Visualization::treemap);
        QVERIFY(!bar.tiltButton()->isEnabled());
        QVERIFY(bar.tiltButton()->isChecked());

        // These two tabs take away only the chart controls; the crumbs and the rescan menu stay.
        // The assistant tab below brings the controls back.
        for (const auto tab : {AppState::SidebarTab::cleanup, AppState::SidebarTab::history}) {
            state.setSidebarTab(tab);
            QVERIFY(!bar.chartControls()->isVisible());
            QVERIFY(!bar.crumbButtons().isEmpty());
            QCOMPARE(bar.shownRightEnd(), RightEnd::rescanMenu);
        }
        state.setSidebarTab(AppState::SidebarTab::assistant);
        QVERIFY(bar.chartControls()->isVisible());
    }

    // Clicked on, then left behind by a click on "Treemap", the 3-D toggle is disabled but still
    // looks on: lighter than the same toggle disabled and off.
    void aDisabledToggleStillLooksOn() {
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        state.scanFolder(tree);
        waitUntilScanned(state.sessions().last());
        state.open(state.sessions().last());
        NavigationBar bar(state);
        bar.resize(900, NavigationBar::barHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QPushButton* tilt = bar.tiltButton();
        // The fill a little inside the toggle's leading edge, clear of its outline and symbol.
        const auto fill = [tilt] {
            // Painted over the theme's background, so that a fill that lets something through is
            // measured as it would look in the window.
            const QImage image = overBackdrop(*tilt, Theme::background());
            return image.pixelColor(4, image.height() / 2).lightness();
        };
        // The four readings depend on the order of the steps between them: off, then on, then on
        // but disabled by the change to the treemap, then off while disabled.
        const int offEnabled = fill();
        QTest::mouseClick(tilt, Qt::LeftButton);
        QVERIFY(state.is3D());
        const int onEnabled = fill();
        QTest::mouseClick(bar.pickerButtons()[1], Qt::LeftButton);
        QCOMPARE(state.visualization(), AppState::Visualization::treemap);
        QVERIFY(!tilt->isEnabled() && tilt->isChecked());
        const int onDisabled = fill();
        // Switched off through the state, since the disabled toggle no longer takes clicks.
        state.setIs3D(false);
        const int offDisabled = fill();
        // Lightness runs from 0 to 255. If the toggle reads 40 when disabled and off, it must read
        // at least 52 when disabled and on, and it must also be lighter than when enabled and off.
        QVERIFY2(onDisabled >= offDisabled + 12 && onDisabled > offEnabled,
                 qPrintable(QString("off %1, on %2, on disabled %3, off disabled %4")
                                .arg(offEnabled).arg(onEnabled).arg(onDisabled).arg(offDisabled)));
    }

    // The crumbs lie on the bar itself: nothing paints a box of its own behind them.
    void theCrumbsLieOnTheBar() {
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        state.scanFolder(tree);
        waitUntilScanned(state.sessions().last());
        state.open(state.sessions().last());
        // One level down gives two crumbs, and with them a gap and a chevron to look at.
        state.navigate(state.current()->children[0]);
        NavigationBar bar(state);
        bar.resize(900, NavigationBar::barHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // The comparison below is exact, so anything painted over this magenta, however faint,
        // shows up as a different colour.
        const QColor backdrop(255, 0, 255);
        const QImage image = overBackdrop(bar, backdrop);
        const QList<QPushButton*> crumbs = bar.crumbButtons();
        QCOMPARE(crumbs.size(), 2);
        // Left of the first crumb's title, and in the gap beside the chevron between the crumbs.
        const QWidget* first = crumbs.first();
        // The first point lies one pixel inside the crumb's left edge at half height, the second
        // just past its right edge and near the top. Both are mapped to the bar, because the image
        // shows the whole bar.
        for (const QPoint at : {first->mapTo(&bar, QPoint(1, first->height() / 2)),
                                first->mapTo(&bar, QPoint(first->width() + 1, 1))}) {
            QCOMPARE(image.pixelColor(at), backdrop);
        }
    }

    // A path too long for the bar leaves crumbs out behind an ellipsis crumb whose menu holds
    // them: every crumb that shows is whole, the source's first while it fits, the current
    // folder's last.
    void aDeepPathLeavesCrumbsOutBehindAnEllipsis() {
        const QString deep = environment.path("Deep");
        QStringList names;
        // Nine nested folders with long names make ten crumbs with the root, more than 900 pixels
        // can hold.
        for (int i = 0; i < 9; ++i) names << QString("2018 holiday pictures, part %1").arg(i);
        QVERIFY(writeFile(deep + "/" + names.join('/') + "/last.bin", 10'000));
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        state.scanFolder(deep);
        waitUntilScanned(state.sessions().last());
        state.open(state.sessions().last());
        const FileNode::Ptr root = state.current();
        FileNode::Ptr folder = root;
        // Each level has a single child, so children[0] leads down the whole chain to the folder
        // that holds last.bin.
        for (int i = 0; i < names.size(); ++i) folder = folder->children[0];
        state.navigate(folder);
        NavigationBar bar(state);
        bar.resize(900, NavigationBar::barHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));

        const QStringList all = QStringList{"Deep"} + names;
        // What shows at the bar's width: each crumb whole (only the current folder's may be cut,
        // when it is all that shows beside the ellipsis), the current folder's last, and the
        // ellipsis's menu holding exactly the crumbs left out, in their order.
        const auto check = [&] {
            QStringList shown;
            const QList<QPushButton*> crumbs = bar.crumbButtons();
            // The bar keeps buttons for crumbs it leaves out and merely hides them, so what shows
            // has to be gathered by visibility.
            for (QPushButton* crumb : crumbs) {
                if (crumb->isVisible()) shown << crumb->text();
            }
            QVERIFY(bar.ellipsisCrumb()->isVisible());
            QCOMPARE(shown.last(), names.last());
            for (QPushButton* crumb : crumbs) {
                if (!crumb->isVisible() || shown.size() == 1) continue;
                // Going up two parents relies on how the crumbs are nested: button, strip,
                // viewport. Another layer between them would make this measure against the wrong
                // widget.
                const QWidget* area = crumb->parentWidget()->parentWidget(); // the scroll area's viewport
                // isVisible() stays true for a button clipped by its parent, so only comparing
                // rectangles reveals a cut crumb.
                const QRect inArea(crumb->mapTo(area, QPoint(0, 0)), crumb->size());
                QVERIFY2(area->rect().contains(inArea), qPrintable(crumb->text() + " is cut"));
            }
            const QStringList leftOut = menuTitles(bar.ellipsisCrumb()->menu());
            QVERIFY(!leftOut.isEmpty());
            const bool firstKept = crumbs.first()->isVisible();
            // Puts the path together again to show that nothing is lost, doubled or out of order.
            // If Deep and parts 7 and 8 show, the menu must hold parts 0 to 6 and belongs after
            // Deep; if only part 8 shows, the menu starts with Deep and comes first.
            QCOMPARE(firstKept ? QStringList{shown.first()} + leftOut + shown.mid(1) : leftOut + shown, all);
        };
        QVERIFY(bar.crumbButtons().first()->isVisible());
        check();
        // Narrower, more is left out, the first crumb too once it no longer fits beside the
        // current folder.
        state.setSidebarTab(AppState::SidebarTab::cleanup); // the chart controls leave room
        bool firstLeftOut = false;
        // Tries 22 widths, from 900 down to 480, and the whole check has to hold at each.
        for (int width = 900; width >= 480; width -= 20) {
            bar.resize(width, NavigationBar::barHeight);
            // Delivers the layout requests that the resize posted, so the check sees the crumbs
            // arranged for the new width.
            QCoreApplication::sendPostedEvents();
            check();
            if (!bar.crumbButtons().first()->isVisible()) firstLeftOut = true;
        }
        // Without this, the sweep could pass without ever reaching the case where the first crumb
        // is in the menu.
        QVERIFY(firstLeftOut);

        // A left-out folder is one choice away.
        QMenu* menu = bar.ellipsisCrumb()->menu();
        // The first entry is the root only because the narrowest width leaves the first crumb out.
        // Had that crumb stayed, the entry would be the folder below it.
        menu->actions().constFirst()->trigger();
        QTRY_COMPARE(state.current(), root);
        // With room for the whole path, nothing is left out.
        bar.resize(900, NavigationBar::barHeight);
        // With nothing left out, the ellipsis may be missing or just hidden; both count. The path
        // is now the root alone, hence the single title.
        QTRY_VERIFY(!bar.ellipsisCrumb() || !bar.ellipsisCrumb()->isVisible());
        QCOMPARE(crumbTitles(bar), QStringList{"Deep"});
    }

    void theRescanMenuForFolderAndVolume() {
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        state.scanFolder(tree);
        ScanSession* session = state.sessions().last();
        waitUntilScanned(session);
        state.open(session);
        NavigationBar bar(state);
        QCOMPARE(menuTitles(bar.rescanMenuNow()),
                 (QStringList{"Rescan", "Rescan Current Folder (off)", "Rescan as Administrator" + ellipsis, "—",
                              "Export Scan Result to CSV" + ellipsis}));
        state.navigate(state.current()->children[0]);
        // The menu is asked for again because its entries follow the current folder: the second
        // one is off at the root and on below it.
        QVERIFY(bar.rescanMenuNow()->actions()[1]->isEnabled());

        VolumeInfo volume;
        volume.url = tree.toStdString();
        volume.name = "Data";
        // A session that presents the same folder as a volume, so the volume's menu can be checked
        // without a real disk or another scan.
        ScanSession disk(tree, volume);
        const auto entries = NavigationBar::rescanMenu(&disk, state.current());
        // The folder's menu above has five lines, separator included. The volume's list has six
        // entries and ends with the one on snapshots.
        QCOMPARE(entries.size(), std::size_t(6));
        QCOMPARE(entries.back().title, "Snapshots and Purgeable Space" + ellipsis);
        bar.perform(NavigationBar::RescanItem::spaceSheet);
        QVERIFY(state.showsSpaceSheet());
    }

    void whileScanningThePickerWaitsAndCancelOnlyAsks() {
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        state.scanFolder(tree);
        ScanSession* session = state.sessions().last();
        waitUntilScanned(session);
        state.open(session);
        NavigationBar bar(state);
        qint64 handed = 1'000'000;
        // The bar reads its time in milliseconds from here. The capture is by reference, so
        // changing handed moves the bar's clock, and the tests need not sleep to get past the
        // guard.
        bar.now = [&handed] { return handed; };
        bar.resize(900, NavigationBar::barHeight);
        bar.show();
        saveShot(bar, "bar-rescan-menu");

        // Put in place only after the ordinary scan is over. The next administrator scan then
        // stays open, so the scanning state can be looked at without a race.
        holdAdministratorScans();
        bar.perform(NavigationBar::RescanItem::asAdministrator);
        QVERIFY(session->isScanning() && session->isAdminScan());
        QCOMPARE(bar.shownRightEnd(), RightEnd::scanning);
        // A rescan locks the chart picker although an older tree is there, and the tooltip changes
        // to say why.
        QVERIFY(!bar.pickerButtons()[0]->isEnabled());
        QCOMPARE(bar.pickerButtons()[0]->toolTip(), NavigationBar::scanningHelp);
        saveShot(bar, "bar-scanning");
        bar.cancelButton()->click();
        QVERIFY(session->isScanning()); // until the session hears the end
        QCOMPARE(bar.shownRightEnd(), RightEnd::scanning);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 20000);
        QCOMPARE(bar.shownRightEnd(), RightEnd::rescanMenu);
        // The cancelled attempt leaves the tree that was scanned without administrator rights.
        QVERIFY(!session->isAdminScan());

        // The face rescans the way the tree on show was scanned: here without rights.
        handed += NavigationBar::lateCancelMilliseconds; // past the guard against a late Cancel
        QTest::mouseClick(bar.rescanButton(), Qt::LeftButton);
        QVERIFY(session->isScanning() && !session->isAdminScan());
        waitUntilScanned(session);
    }

    // A failed "Rescan as Administrator…" leaves the source scanned as it was: the face and
    // Ctrl+R then scan without rights again and count new files; after a scan as administrator
    // that worked, the face asks for rights again.
    void aFailedAdministratorRescanDoesNotStick() {
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        state.scanFolder(tree);
        ScanSession* session = state.sessions().last();
        waitUntilScanned(session);
        state.open(session);
        NavigationBar bar(state);
        qint64 handed = 1'000'000;
        bar.now = [&handed] { return handed; };
        bar.resize(900, NavigationBar::barHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // The count before the failure, against which the later rescan is measured.
        const int files = session->root()->fileCount;

        // Prints a message and exits with 1, so the administrator scan fails without delivering a
        // tree.
        Admin::setElevation({"/bin/sh", [](const QString&, const QString&) {
                                 return QStringList{"-c", "echo 'Not authorized.'; exit 1"};
                             }, 126});
        bar.perform(NavigationBar::RescanItem::asAdministrator);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 20000);
        QCOMPARE(session->phase().step, ScanSession::Phase::Step::failed);
        QVERIFY(!session->isAdminScan());

        // An extra file proves that the next scan really reads the folder: a kept old tree would
        // still give the old count.
        QVERIFY(writeFile(tree + "/new-after-the-failure.bin", 1000));
        handed += NavigationBar::lateCancelMilliseconds;
        QTest::mouseClick(bar.rescanButton(), Qt::LeftButton); // the face
        QVERIFY(session->isScanning() && !session->isAdminScan());
        waitUntilScanned(session);
        QCOMPARE(session->phase(), ScanSession::Phase::done());
        QCOMPARE(session->root()->fileCount, files + 1);
        // The folder is shared with the tests that follow, so the extra file must go.
        QVERIFY(QFile::remove(tree + "/new-after-the-failure.bin"));

        // From here the administrator scan has to succeed, so the failing command is replaced and
        // the program to run is named explicitly.
        Admin::setExecutableOverride(ZELVANE_EXECUTABLE);
        Admin::setElevation(plainShell());
        bar.perform(NavigationBar::RescanItem::asAdministrator);
        waitUntilScanned(session);
        QVERIFY(session->isAdminScan());
        // Each scan that ends under the bar starts the guard anew, at the time the clock then
        // shows. With L as the guard's length, the last scan ended at 1,000,000 + L, so this click
        // comes at 1,000,000 + 2L.
        handed += NavigationBar::lateCancelMilliseconds;
        QTest::mouseClick(bar.rescanButton(), Qt::LeftButton);
        QVERIFY(session->isScanning() && session->isAdminScan());
        waitUntilScanned(session);
        Admin::resetElevation();
    }

    // Rescan takes Cancel's place the moment a scan ends: a click meant to stop the scan that
    // lands just after its end does nothing, and one after the guard rescans as before.
    void aLateCancelDoesNotStartAnotherScan() {
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        state.scanFolder(tree);
        ScanSession* session = state.sessions().last();
        waitUntilScanned(session);
        state.open(session);
        NavigationBar bar(state);
        qint64 handed = 5'000'000;
        bar.now = [&handed] { return handed; };
        bar.resize(900, NavigationBar::barHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Before any scan ended under the bar, the face rescans at once.
        const auto clickFace = [&bar] {
            QToolButton* face = bar.rescanButton();
            QTest::mouseClick(face, Qt::LeftButton, {}, QPoint(12, face->height() / 2));
        };
        clickFace();
        QVERIFY(session->isScanning());
        QCOMPARE(bar.shownRightEnd(), RightEnd::scanning);
        waitUntilScanned(session); // the bar swaps Cancel for Rescan at the handed 5,000,000
        QCOMPARE(bar.shownRightEnd(), RightEnd::rescanMenu);
        QVERIFY(bar.rescanButton()->isVisible());

        // The last value is the final millisecond still guarded. The list needs a single type,
        // which is why the plain numbers are wrapped in qint64.
        for (const qint64 late : {qint64(0), qint64(120), NavigationBar::lateCancelMilliseconds - 1}) {
            // Counted from the fixed end of the scan, so the delays do not add up from one round
            // to the next.
            handed = 5'000'000 + late;
            clickFace();
            QVERIFY2(!session->isScanning(), qPrintable(QString("a click %1 ms after the end").arg(late)));
        }
        // The guard ends exactly here, one millisecond after the last ignored click. It also shows
        // that ignored clicks do not prolong the guard, which still counts from the end of the
        // scan.
        handed = 5'000'000 + NavigationBar::lateCancelMilliseconds;
        clickFace();
        QVERIFY(session->isScanning());
        waitUntilScanned(session);
    }

    void aFolderRescanShowsItsOwnRightEnd() {
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        state.scanFolder(tree);
        ScanSession* session = state.sessions().last();
        waitUntilScanned(session);
        state.open(session);
        // The entry is off at the root, so the test has to go into a folder before it can trigger
        // it.
        state.navigate(state.current()->children[0]);
        NavigationBar bar(state);
        bar.resize(900, NavigationBar::barHeight);
        bar.show();
        QAction* item = nullptr;
        // Found by its text rather than its position, so a new entry above it does not matter; if
        // the text changes, item stays null and the check below fails.
        for (QAction* action : bar.rescanMenuNow()->actions()) {
            if (action->text() == "Rescan Current Folder") item = action;
        }
        QVERIFY(item && item->isEnabled());
        item->trigger();
        // The rescan's end comes back through the event loop: until then the bar shows it running.
        QVERIFY(state.isRescanningFolder());
        QCOMPARE(bar.shownRightEnd(), RightEnd::rescanning);
        const auto lines = bar.findChildren<TextLine*>();
        // The bar may hold several text lines, so one has to be both visible and carry the notice;
        // a hidden line with the right text does not count.
        QVERIFY(std::any_of(lines.begin(), lines.end(),
                            [](const TextLine* line) { return line->isVisible() && line->text() == "rescanning" + ellipsis; }));
        QVERIFY(!bar.rescanButton()->isVisible());
        saveShot(bar, "bar-rescanning");
        // Waits on the state and not on the session, because the state is what reports a folder's
        // rescan as running.
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRescanningFolder(), 20000);
        QCOMPARE(bar.shownRightEnd(), RightEnd::rescanMenu);
    }
};

// Supplies main() with the application object the widgets need. The include after it brings in the
// moc output, which is required here because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_MAIN(NavigationBarTests)
#include "NavigationBarTests.moc"
