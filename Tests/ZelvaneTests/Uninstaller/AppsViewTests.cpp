/*
 * Drives AppsView and its rows, detail pane and tabs through Qt Test, partly on hand-made entries
 * and partly on a view over a fixture home. The plain functions for searching, sorting and
 * last-use text are called directly with values. The screen tests go through Screen, which ties a
 * fixture home, a model and a view together. Showing the view starts an asynchronous load, so a
 * test has to wait for isLoading() to turn false before it reads rows or clicks them. Removal
 * tests swap the model's callbacks, such as remove and terminate, to force the outcome they need.
 */
#include "Zelvane/Uninstaller/AppsView.h"

#include "Zelvane/Uninstaller/AppDetail.h"
#include "Zelvane/Uninstaller/AppList.h"
#include "Zelvane/Uninstaller/AppRow.h"
#include "Zelvane/Uninstaller/LeftoverList.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include "Zelvane/Uninstaller/AppIcons.h"

#include "Zelvane/Platform/Admin.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/State/ScanSession.h"

#include "Fixtures/AppFixtures.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/ScriptedAsker.h"
#include "Fixtures/UninstallerHome.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

#include <filesystem>

using namespace zelvane;
using fixtures::UninstallerHome;

namespace {

// Builds an entry from values alone, with no bundle on disk. The name also makes the path, so
// "Viewer" becomes /Applications/Viewer.app. Leaving out lastUsed gives an entry with no record of
// use, which sorts and reads differently from an old one.
AppsModel::Entry entry(const std::string& name, const std::string& id, std::int64_t size,
                       std::optional<double> lastUsed = std::nullopt) {
    return {{"/Applications/" + name + ".app", id, name, "1"}, size, lastUsed, false};
}

// Keeps the order of the entries, so one comparison of names checks both which apps are shown and
// how they are sorted.
std::vector<std::string> names(const std::vector<AppsModel::Entry>& entries) {
    std::vector<std::string> result;
    for (const auto& e : entries) result.push_back(e.app.name);
    return result;
}

// A screen over a fixture home, shown and loaded.
struct Screen {
    // The order of these members matters: the view is built on the model, and destruction runs
    // backwards, so the view goes first, then the model, then the home they read.
    UninstallerHome fixture;
    AppsModel model;
    AppsView view{model};

    // With fill false the home gets no apps or leftovers from fill(), which is how a test reaches
    // the empty state.
    explicit Screen(bool fill = true) {
        if (fill) fixture.fill();
        // Has to come before the view is shown, because showing it starts the load.
        fixture.configure(view.model());
        view.resize(1100, 700);
    }
    void showAndLoad() {
        // The model is already loading when show() returns. Without that, the wait below would
        // pass at once and the caller would read an unloaded list.
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!view.model().isLoading(), 20000);
    }
    // Clicks the row of the app named `name` in the list.
    void click(const std::string& name) {
        const auto& rows = view.appList()->rows().entries();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].app.name != name) continue;
            // Rows and entries share their order, so the position in entries() is also the row
            // number. visualRect() answers in viewport coordinates, which is why the click goes to
            // the viewport and not to the list widget.
            const QRect rect = view.appList()->visualRect(view.appList()->rows().index(int(i)));
            QTest::mouseClick(view.appList()->viewport(), Qt::LeftButton, {}, rect.center());
            return;
        }
        QFAIL("no such row");
    }
};

} // namespace

// Qt Test runs the private slots as separate tests on one object, so the environment member exists
// before the first of them and outlasts the last.
class AppsViewTests : public QObject {
    Q_OBJECT
    fixtures::QtTestEnvironment environment;

private slots:
    void searchesNamesThenIdentifiersAsTyped() {
        // The sizes fall from 300 to 100, so under the size sort each expected list keeps the
        // order written here and a failure points to the search.
        const std::vector<AppsModel::Entry> apps{
            entry("Mail Client", "com.vendor.mail", 300),
            entry("EDITOR", "org.tools.edit", 200),
            entry("Viewer", "com.vendor.view", 100),
        };
        // Case is ignored both ways: "editor" finds "EDITOR" and "VIEW" finds "Viewer". One space
        // matches the gap in "Mail Client", while two spaces in a row occur in no name or
        // identifier.
        const struct {
            QString search;
            std::vector<std::string> shown;
        } cases[] = {
            {"", {"Mail Client", "EDITOR", "Viewer"}},
            {"editor", {"EDITOR"}},
            {"vendor", {"Mail Client", "Viewer"}}, // part of an identifier, not of a name
            {"VIEW", {"Viewer"}},
            {" ", {"Mail Client"}}, // spaces are looked for, not trimmed away
            {"  ", {}},
            {"zzz", {}},
        };
        for (const auto& c : cases) {
            QCOMPARE(names(AppsView::shownApps(apps, c.search, AppsView::Sort::size)), c.shown);
        }
    }

    void sortsStablyByEachChoice() {
        // Three names differ in nothing but case, two sizes tie at 400 and two entries have no
        // last use, so each sort meets a tie that must leave the given order alone.
        const std::vector<AppsModel::Entry> apps{
            entry("beta", "b", 500, 2'000),
            entry("Alpha", "a1", 400),
            entry("alpha", "a2", 400, 1'000),
            entry("Gamma", "g", 300),
            entry("ALPHA", "a3", 100, 3'000),
        };
        QCOMPARE(names(AppsView::shownApps(apps, "", AppsView::Sort::size)),
                 (std::vector<std::string>{"beta", "Alpha", "alpha", "Gamma", "ALPHA"}));
        // No record of use first, in the model's order; then the oldest use first.
        QCOMPARE(names(AppsView::shownApps(apps, "", AppsView::Sort::lastUsed)),
                 (std::vector<std::string>{"Alpha", "Gamma", "alpha", "beta", "ALPHA"}));
        // Names equal but for case keep the model's order.
        QCOMPARE(names(AppsView::shownApps(apps, "", AppsView::Sort::name)),
                 (std::vector<std::string>{"Alpha", "alpha", "ALPHA", "beta", "Gamma"}));
        // Titles are turned into choices by exact text: "Leftovers" is a tab, while "leftovers"
        // gives an empty optional rather than a near match.
        QCOMPARE(AppsView::sort("Last Used"), std::optional(AppsView::Sort::lastUsed));
        QCOMPARE(AppsView::tab("Leftovers"), std::optional(AppsView::Tab::leftovers));
        QCOMPARE(AppsView::tab("leftovers"), std::optional<AppsView::Tab>());
    }

    void unusedBadgeAfterMoreThanAYear() {
        // A fixed time is passed in, so the results do not depend on the clock of the machine.
        const double now = 1'800'000'000;
        // The limit is 365 days, 31,536,000 seconds: exactly that age is not yet unused, and one
        // second more is. Ages are cut down to whole units, so three 30-day months and 5 seconds
        // read as 3 months. An app with no record is not called unused, and a last use in the
        // future is worded as "in 2 days".
        const struct {
            std::optional<double> lastUsed;
            bool unused;
            QString line;
        } cases[] = {
            {std::nullopt, false, "No record of use"},
            {now - 31'536'000, false, "Last used 1 year ago"},
            {now - 31'536'001, true, "Last used 1 year ago"},
            {now - 3 * 2'592'000 - 5, false, "Last used 3 months ago"},
            {now - 86'400, false, "Last used 1 day ago"},
            {now - 3 * 3'600, false, "Last used 3 hours ago"},
            {now, false, "Last used 0 seconds ago"},
            {now + 2 * 86'400, false, "Last used in 2 days"},
        };
        for (const auto& c : cases) {
            const auto e = entry("A", "a", 1, c.lastUsed);
            QCOMPARE(AppRow::isUnused(e, now), c.unused);
            QCOMPARE(AppRow::lastUsedLine(e, now), c.line);
        }
    }

    void rowsPaintTheirTintInsideTheirRects() {
        // Whatever rect a row is given, it paints inside it: at a size too small for the row,
        // neither its icon nor any of its texts reaches over what lies around it.
        const auto e = entry("A name far too long to fit the narrow row it is drawn in", "a", -5, 1.0);
        const auto other = entry("B", "b", 123'456'789, 1.0);
        // The band of plain background around the row, where stray painting would show. A 3 by 3
        // row gives an 83 by 83 image.
        constexpr int margin = 40;
        // Paints one row as selected, at a fixed time of 2e9, with its top left corner at (margin,
        // margin). Both callers of interest differ in the entry or the size alone, so their images
        // can be compared directly.
        const auto painted = [](const AppsModel::Entry& which, QSize size) {
            QImage image(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
            image.fill(Theme::background());
            QPainter painter(&image);
            AppRow::paint(painter, QRectF(QPointF(margin, margin), size), which, true, 2e9, {});
            return image;
        };
        // An empty rect, a tiny one and a full row. The empty rect contains no point, so for it
        // the whole 80 by 80 image has to stay background.
        for (const QSize size : {QSize(0, 0), QSize(3, 3), QSize(440, 44)}) {
            const QImage image = painted(e, size);
            QImage blank(image.size(), image.format());
            blank.fill(Theme::background());
            const QRect rect(QPoint(margin, margin), size);
            int outside = 0;
            for (int y = 0; y < image.height(); ++y) {
                // The condition adds 1 for each pixel that lies outside the row and differs from
                // the blank image, so a single stray pixel makes the count nonzero.
                for (int x = 0; x < image.width(); ++x) outside += !rect.contains(x, y) && image.pixel(x, y) != blank.pixel(x, y);
            }
            QCOMPARE(outside, 0);
            // Too small for any text: another name, size and date change nothing that shows.
            if (size.width() < 10) QCOMPARE(image, painted(other, size));
        }
        const QImage selected = painted(e, QSize(440, 44));
        // QSize() is -1 by -1, so that image is 79 by 79 and its corner pixel is bare background.
        // The row's pixel two below its top edge must differ from it.
        QVERIFY(selected.pixel(margin + 200, margin + 2) != painted(e, QSize()).pixel(0, 0)); // the selection's tint
    }

    void listsAppsAndSaysSoOnlyWhenThereAreNone() {
        Screen screen;
        screen.showAndLoad();
        QCOMPARE(names(screen.view.appList()->rows().entries()), (std::vector<std::string>{"Editor", "Notes", "Viewer"}));
        // The search filters the rows at once, so they can be read on the next line without
        // waiting.
        screen.view.setSearch("zzz");
        QVERIFY(screen.view.appList()->rows().entries().empty());
        QVERIFY(!AppList::showsEmptyText(screen.view.model())); // matching nothing is not having nothing

        Screen empty(false);
        // Calls show() instead of showAndLoad(), because the checks that follow are about the time
        // before the load ends: progress is shown and the empty text is held back until it is
        // known that there are no apps.
        empty.view.show();
        QVERIFY(empty.view.model().isLoading());
        QVERIFY(!AppList::showsEmptyText(empty.view.model()));
        QVERIFY(empty.view.showsProgress());
        QTRY_VERIFY_WITH_TIMEOUT(!empty.view.model().isLoading(), 20000);
        QVERIFY(AppList::showsEmptyText(empty.view.model()));
        QVERIFY(!empty.view.showsProgress());
    }

    void refreshesRelatedItemsOncePerSelectionChange() {
        Screen screen;
        // Attached before the view is shown, so that a signal sent while it appears would be
        // counted too.
        QSignalSpy related(&screen.view.model(), &AppsModel::relatedChanged);
        screen.view.show();
        QCOMPARE(related.count(), 0); // appearing loads, but asks for no items itself
        QTRY_VERIFY_WITH_TIMEOUT(!screen.view.model().isLoading(), 20000);
        QTRY_COMPARE(related.count(), 1); // the load's hand-over
        related.clear();

        screen.click("Editor");
        // The signal has arrived by the time the click returns, but the items are gathered later,
        // which is why the three items are waited for below. Clearing the spy after that wait
        // keeps late signals out of the next step's count.
        QCOMPARE(related.count(), 1);
        QCOMPARE(screen.view.model().selection(), std::optional(screen.fixture.home.path("Applications/Editor.app")));
        QTRY_COMPARE(screen.view.model().related().size(), std::size_t(3));
        related.clear();
        screen.click("Editor"); // the selected row again
        QCOMPARE(related.count(), 0);
        // A different row must ask again, which shows that the silence after the repeated click
        // came from the unchanged selection.
        screen.click("Viewer");
        QCOMPARE(related.count(), 1);
    }

    void closingTheNoticeKeepsWhatNeedsAdministratorRights() {
        Screen screen;
        screen.showAndLoad();
        QVERIFY(!screen.view.notice()->isVisibleTo(&screen.view));
        auto& model = screen.view.model();
        // Every attempt to remove an item now fails, so the whole group ends up in stubborn() and
        // the administrator button has something to offer.
        model.remove = [](const std::string&) { return false; };
        model.removeLeftover(model.leftovers().front());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRemoving() && !model.isLoading(), 20000);
        QVERIFY(screen.view.notice()->isVisibleTo(&screen.view));
        QVERIFY(screen.view.administratorButton()->isVisibleTo(&screen.view));
        // A copy, taken before the notice is closed, so the last check compares two moments and
        // not one list with itself.
        const auto stubborn = model.stubborn();
        QCOMPARE(stubborn.size(), std::size_t(3));

        // The notice stands on the other tab too.
        screen.view.setTab(AppsView::Tab::leftovers);
        QVERIFY(screen.view.notice()->isVisibleTo(&screen.view));
        QTest::mouseClick(screen.view.closeNoticeButton(), Qt::LeftButton);
        QVERIFY(!screen.view.notice()->isVisibleTo(&screen.view));
        // Closing clears the message but leaves the stubborn items, so what needs administrator
        // rights is still known afterwards.
        QCOMPARE(model.message(), std::optional<QString>());
        QCOMPARE(model.stubborn(), stubborn);
    }

    // What root deletes of a leftover group leaves the scanned tree, as what the Trash took does.
    void aLeftoverGroupDeletedAsAdministratorLeavesTheScannedTree() {
        UninstallerHome fixture;
        fixture.fill();
        // Nodes are looked up by path text, so the scan, the model and the lookups must spell the
        // home the same way. A path through a symbolic link would name the same files but not
        // match as text.
        const std::string real = std::filesystem::canonical(fixture.home.path()).string();
        AppState state(fixtures::quietMachine(environment.home()));
        AppsModel& model = state.apps();
        fixture.configure(model);
        // Set after configure(), so that these canonical paths are the ones that stand when the
        // load starts.
        model.appFolders = {real + "/Applications"};
        model.library = real + "/Library";
        state.scanFolder(real);
        ScanSession* session = state.active();
        QVERIFY(session);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning() && session->root(), 20000);
        // Asks the session for its root on each call, so a lookup after the removal sees the tree
        // as it is then. A null result means the item has left the tree.
        const auto node = [&](const std::string& relative) { return session->root()->node(real + "/" + relative); };
        const FileNode::Ptr library = node("Library");
        QVERIFY(library);
        // The library node is held for the whole test and its size read again at the end, so the
        // removal has to lower the size on this very node.
        const std::int64_t libraryBefore = library->size;
        const std::vector<std::string> painter{"Library/Caches/org.gone.Painter", "Library/Logs/org.gone.Painter",
                                               "Library/Preferences/org.gone.Painter.plist"};
        std::int64_t painterSize = 0;
        // Added up now, since the nodes are gone from the tree once the removal succeeds.
        for (const auto& item : painter) painterSize += node(item)->size;

        AppsView view(model);
        view.resize(1100, 700);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading() && !model.leftovers().empty(), 20000);
        view.setTab(AppsView::Tab::leftovers);
        model.remove = [](const std::string&) { return false; }; // the Trash takes none of them
        fixtures::ScriptedAsker asker;
        asker.agree();
        QTest::mouseClick(view.leftoverList()->trashButton("org.gone.Painter"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRemoving() && !model.isLoading(), 20000);
        // The failed move to the Trash must leave the items listed as stubborn and still present
        // in the tree, or the second removal would prove nothing.
        QCOMPARE(model.stubborn().size(), painter.size());
        QVERIFY(node(painter.front()));

        // Root's run without a prompt.
        Admin::setExecutableOverride(ZELVANE_EXECUTABLE);
        // Elevation becomes a plain shell call: the command is passed to /bin/sh -c under the
        // current user, and the second argument is ignored.
        Admin::setElevation({"/bin/sh", [](const QString& command, const QString&) { return QStringList{"-c", command}; }, 126});
        QTest::mouseClick(view.administratorButton(), Qt::LeftButton);
        QCOMPARE(asker.asked.back().action, QString("Delete Forever"));
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRemoving() && !model.isLoading(), 20000);
        // Undone as soon as the removal has ended, so that later tests do not run with the shell
        // in place of the usual elevation.
        Admin::resetElevation();
        QCOMPARE(model.message().value_or(""), AppsModel::administratorMessage(painterSize, true));
        for (const auto& item : painter) QVERIFY2(!std::filesystem::exists(real + "/" + item) && !node(item), item.c_str());
        // Taking out the three nodes must also reach their ancestors' totals: a Library of 1,000
        // bytes with 300 in these items has to end at 700.
        QCOMPARE(library->size, libraryBefore - painterSize);
    }

    void tabsKeepSearchAndSortAndStartTheirPartsAfresh() {
        Screen screen;
        screen.showAndLoad();
        screen.view.setSort(AppsView::Sort::name);
        screen.view.searchField()->setText("e");
        QCOMPARE(names(screen.view.appList()->rows().entries()), (std::vector<std::string>{"Editor", "Notes", "Viewer"}));
        // Left in the field on purpose: the text has to carry over to the other tab, where it
        // matches no leftover.
        screen.view.searchField()->setText("ed");

        screen.view.setTab(AppsView::Tab::leftovers);
        // Switching destroys one list and creates the other, so a pointer from appList() must not
        // be kept across setTab().
        QVERIFY(!screen.view.appList() && screen.view.leftoverList());
        QVERIFY(!screen.view.sortPicker()->isVisibleTo(&screen.view));
        QVERIFY(screen.view.searchField()->isVisibleTo(&screen.view));
        QCOMPARE(LeftoverList::shown(screen.view.model().leftovers(), screen.view.search()).size(), std::size_t(0));
        screen.view.searchField()->setText("PAINT");
        QCOMPARE(LeftoverList::shown(screen.view.model().leftovers(), screen.view.search()).size(), std::size_t(1));

        screen.view.setTab(AppsView::Tab::installed);
        QCOMPARE(screen.view.sort(), AppsView::Sort::name);
        QCOMPARE(screen.view.sortPicker()->currentText(), QString("Name"));
        QCOMPARE(screen.view.search(), QString("PAINT"));
        // The newly built list starts with the current search. "PAINT" matches none of the three
        // apps, so it has no rows from the start.
        QVERIFY(screen.view.appList()->rows().entries().empty());
    }

    void aConfirmedRemovalFinishesAfterSwitchingToLeftovers() {
        Screen screen;
        int looks = 0;
        screen.view.model().findInstances = [&looks](const std::string&) {
            // Running until it has been looked for a few times after the request to quit.
            return ++looks < 4 ? std::vector<RunningApps::Instance>{{4242, 7, "x"}} : std::vector<RunningApps::Instance>{};
        };
        // Claims success without ending anything, so the removal has to go on looking until
        // findInstances comes back empty, on its fourth call.
        screen.view.model().terminate = [](const RunningApps::Instance&) { return true; };
        screen.showAndLoad();
        screen.click("Viewer");
        QVERIFY(screen.view.detail()->entry());
        fixtures::ScriptedAsker asker;
        // Agrees to this one question and refuses others, so the removal goes ahead only if the
        // running copy was noticed.
        asker.answer = [](const Asker::Question& question) { return question.action == "Quit and Uninstall"; };
        screen.view.detail()->uninstall();
        QVERIFY(!screen.view.model().isRemoving()); // waiting for the copy to quit
        screen.view.setTab(AppsView::Tab::leftovers);
        // The detail pane that started the removal is gone while the copy is still quitting, so
        // the work must not depend on that pane staying alive.
        QVERIFY(!screen.view.detail());
        // The message is waited for first. While the copy is quitting, neither isRemoving() nor
        // isLoading() is true, so the next wait alone would pass before anything had been removed.
        QTRY_VERIFY_WITH_TIMEOUT(screen.view.model().message().has_value(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.view.model().isRemoving() && !screen.view.model().isLoading(), 20000);
        QVERIFY(screen.view.model().message()->startsWith("Removed Viewer: "));
        QVERIFY(!std::filesystem::exists(screen.fixture.home.path("Applications/Viewer.app")));
    }

    void iconsComeFromTheBundleElseTheTheme() {
        UninstallerHome fixture;
        // The bundle names its icon "AppIcon" without an extension, while the file saved below is
        // AppIcon.icns, so the lookup has to bridge the two.
        const std::string own = fixture.home.bundle("Applications/Own.app", {{"CFBundleIdentifier", "a.b.c"}, {"CFBundleIconFile", "AppIcon"}});
        const std::string plain = fixture.app("Plain", "a.b.d", 0);
        QImage red(32, 32, QImage::Format_ARGB32);
        red.fill(Qt::red);
        fixture.home.folder("Applications/Own.app/Contents/Resources");
        // Writing this format needs Qt's icns image plugin; without it save() returns false and
        // the test stops here.
        QVERIFY(red.save(QString::fromStdString(own + "/Contents/Resources/AppIcon.icns"), "icns"));
        AppIcons icons;
        const QIcon& icon = icons.icon(own);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::red));
        QCOMPARE(&icons.icon(own), &icon); // kept while the screen lives
        // Equal cache keys show that an app without an icon of its own gets the shared fallback,
        // not merely a similar picture.
        QCOMPARE(icons.icon(plain).cacheKey(), AppIcons::fallback().cacheKey());
    }

    // Writes PNGs of both tabs into ZELVANE_SHOTS when it is set, to look at.
    void rendersBothTabs() {
        Theme::apply();
        Typography::apply();
        Screen screen;
        screen.view.setAutoFillBackground(true);
        screen.showAndLoad();
        screen.click("Editor");
        QTRY_COMPARE(screen.view.model().related().size(), std::size_t(3));
        // Lets pending layout and paint events run, so the picture shows the finished detail pane.
        QCoreApplication::processEvents();
        const QImage installed = screen.view.grab().toImage();
        // Both points are mapped while the list still exists, since the switch of tabs below
        // destroys it. They share one x and differ in height: one in the first row, one under the
        // last.
        const QPoint firstRow = screen.view.appList()->mapTo(&screen.view, QPoint(220, 8 + 20));
        const QPoint belowRows = screen.view.appList()->mapTo(&screen.view, QPoint(220, 400));
        screen.view.setTab(AppsView::Tab::leftovers);
        screen.view.leftoverList()->toggle("org.gone.Painter");
        QCoreApplication::processEvents();
        const QImage leftovers = screen.view.grab().toImage();
        QCOMPARE(installed.deviceIndependentSize(), QSizeF(1100, 700));
        // The grabbed image counts device pixels while the points are in widget units: at a ratio
        // of 2, the point (220, 400) is the pixel (440, 800).
        const double ratio = installed.devicePixelRatio();
        // The selected row is tinted with the accent.
        QVERIFY(installed.pixelColor(firstRow * ratio).red() > installed.pixelColor(belowRows * ratio).red());
        QVERIFY(leftovers != installed);
        // The folder has to exist already, as save() does not create it and would fail.
        if (const QString folder = qEnvironmentVariable("ZELVANE_SHOTS"); !folder.isEmpty()) {
            QVERIFY(installed.save(folder + "/apps-installed.png"));
            QVERIFY(leftovers.save(folder + "/apps-leftovers.png"));
        }
    }
};

// Supplies main() with an application object for the widgets. The moc include after it is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(AppsViewTests)
#include "AppsViewTests.moc"
