// The History page over snapshots written into a private history folder: the trend, the
// baseline and its picker, the summary, change rows and the automatic-scan card.
#include "Zelvane/Models/AutoScan.h"
#include "Zelvane/History/ChangeRow.h"
#include "Zelvane/Models/HistoryStore.h"
#include "Zelvane/History/HistoryView.h"
#include "Zelvane/Models/HistoryWork.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "Fixtures/AppFixtures.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/ScopedLocale.h"
#include "Fixtures/ViewFixtures.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QtTest>

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

// Builds a snapshot in memory only; it reaches the history when a test passes it to
// HistoryStore::save. The map gives bytes in use per path, and leaving it out makes a snapshot
// with a total but no folders to compare.
ScanSnapshot snapshot(const std::string& source, double date, std::int64_t used,
                      std::map<std::string, std::int64_t> entries = {}) {
    ScanSnapshot made;
    made.sourcePath = source;
    made.date = date;
    made.scannedBytes = used;
    made.entries = std::move(entries);
    return made;
}

} // namespace

// Runs the page against a real history folder on disk. init() gives each test an empty history,
// cleared settings, a small folder to scan and a new AppState. A typical test calls scan() to get
// a session, saves snapshots of its own under source(), builds a view, calls settle() and then
// checks what the view shows.
class HistoryViewTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    QString folder;
    std::unique_ptr<AppState> state;
    // Borrowed from state->active(), and not reset by init(), so a test has to scan before it uses
    // session or source().
    ScanSession* session = nullptr;
    // Whole seconds, read before any scan starts. A scan's own snapshot is therefore dated at or
    // shortly after this, and tests add 1000 or more to be sure of a later date.
    double now = 0;

    // The key under which tests file their own snapshots, so that the page finds them beside the
    // scanned one. It needs a session.
    std::string source() const { return session->path().toStdString(); }
    void clearHistory() {
        QDir(environment.path("history")).removeRecursively();
        QDir().mkpath(environment.path("history"));
    }
    // Scans the fixture folder, which records one snapshot of it, dated now.
    void scan() {
        // Read before the scan starts: if it were read afterwards, a recording that had already
        // finished would be counted in it, and the last wait below would never see the number
        // rise.
        const int recorded = state->historyRevision();
        state->scanFolder(folder);
        session = state->active();
        QVERIFY(session);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        QTRY_VERIFY(state->historyRevision() > recorded); // stored on the history's thread
    }
    // The built program's scheduled scan of the path's own bytes; gives its exit status.
    static int autoScan(std::string path) {
        // The path is taken by value because argv needs writable characters. A result of -1 means
        // that the program did not start, could not be waited for or did not exit normally, which
        // keeps those cases apart from its own exit statuses of 0 to 255.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::string program = ZELVANE_EXECUTABLE, mode = "--auto-scan";
        // The pointers lead into the local strings, which outlive the spawn call, and the list has
        // to end in a null pointer.
        char* argv[] = {program.data(), mode.data(), path.data(), nullptr};
        pid_t child = 0;
        // Passing environ hands the child the ZELVANE_HISTORY_DIR set in initTestCase(), so it
        // records into the same private folder that the page reads.
        const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // The order matters: child is only valid after a successful spawn, and status only after a
        // successful wait.
        if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    // Lets the history's thread finish its readings and the page show what they found.
    static void settle() {
        // Waiting comes first, because the results reach the page through the event loop.
        // Processing events before the reading is done could find nothing to deliver.
        HistoryWork::waitForAll();
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() {
        // Set before any test builds a state or a view, so that no history is read or written
        // outside the test environment.
        qputenv("ZELVANE_HISTORY_DIR", QFile::encodeName(environment.path("history")));
        Theme::apply();
        Typography::apply();
    }
    void init() {
        clearHistory();
        // A schedule stored by one test would otherwise change the automatic-scan card in the
        // next.
        QSettings().clear();
        folder = environment.path("disk");
        // Built anew for each test, since a test may add to it, as the one with the byte-named
        // folder does.
        QDir(folder).removeRecursively();
        QVERIFY(writeFile(folder + "/Projects/app/build.bin", 200'000));
        QVERIFY(writeFile(folder + "/Movies/clip.mov", 300'000));
        now = double(QDateTime::currentSecsSinceEpoch());
        state = std::make_unique<AppState>(quietMachine(environment.home()));
    }
    // The views are locals of the tests and refer to the state, so they are already gone when it
    // is destroyed here.
    void cleanup() { state.reset(); }

    void noHistoryShowsTheTextAndTheCard() {
        // The second argument is the action behind "Set Up…"; tests that do not click it pass an
        // empty one.
        HistoryView view(*state, {});
        // Until the history has been read the page does not claim that it is empty, so the text
        // below appears only after this.
        settle();
        const QStringList texts = view.shownTexts();
        QVERIFY(texts.contains("No scans recorded yet."));
        QVERIFY(texts.contains("Automatic scans are off"));
        QVERIFY(view.shownBars().empty());
        QVERIFY(!view.picker());
    }

    void theHistoryIsReadOffTheMainThread() {
        scan();
        // Dated well after the scan's own snapshot, which makes two in the history with this one
        // as the latest.
        HistoryStore::shared().save(snapshot(source(), now + 1000, 2'000'000));
        HistoryView view(*state, {});
        // The page is there at once, and shows no verdict on a history it has not read yet.
        QVERIFY(view.isLoading());
        QVERIFY(view.snapshots().empty());
        QVERIFY(!view.shownTexts().contains("No scans recorded yet."));
        QVERIFY(view.shownTexts().contains("Automatic scans are off"));
        // Waits by running the event loop instead of calling settle(), so the page has to fill
        // itself in without help.
        QTRY_VERIFY(!view.isLoading());
        QCOMPARE(view.snapshots().size(), std::size_t(2));
        QVERIFY(view.shownTexts().contains("2 scans"));
    }

    void oneSnapshot() {
        scan();
        HistoryView view(*state, {});
        settle();
        QCOMPARE(view.snapshots().size(), std::size_t(1));
        QCOMPARE(view.shownBars().size(), std::size_t(1));
        QVERIFY(view.shownBars().front().latest);
        const QStringList texts = view.shownTexts();
        QVERIFY(texts.contains("1 scan"));
        QVERIFY(texts.contains("History starts with this scan. Scan again later to see what grew and what shrank."));
        // With a single scan there is nothing earlier to compare with, so no picker is made.
        QVERIFY(!view.picker());
    }

    // The page finds the history where the recording filed it: a source reached through a
    // link, or whose name is not text, shows its scan.
    void aSourceThroughALinkOrNamedInBytesShowsItsHistory() {
        const QString link = environment.path("disk-link");
        // The link lies beside the scanned folder, which is all that init() rebuilds. One left
        // over would make QFile::link fail.
        QFile::remove(link);
        QVERIFY(QFile::link(folder, link));
        // The byte 0xE9 on its own is not valid UTF-8, so this name would not survive a trip
        // through QString. The path stays a std::string of raw bytes from here on.
        const std::string named = QFile::encodeName(folder).toStdString() + "/caf\xe9";
        QCOMPARE(::mkdir(named.c_str(), 0755), 0);
        QVERIFY(std::ofstream(named + "/x") << "a file");
        // The loop variable hides the member source(): here it is the path as typed, with the link
        // unresolved and the bytes unconverted.
        for (const std::string& source : {QFile::encodeName(link).toStdString(), named}) {
            clearHistory();
            // The same steps as scan(), written out because that helper scans only the fixture
            // folder.
            const int recorded = state->historyRevision();
            state->scanFolder(source);
            session = state->active();
            QVERIFY(session);
            // The session keeps the path exactly as it was given.
            QCOMPARE(session->nativePath(), source);
            QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
            QTRY_VERIFY(state->historyRevision() > recorded);
            HistoryView view(*state, {});
            settle();
            QCOMPARE(view.snapshots().size(), std::size_t(1));
            QVERIFY(view.shownTexts().contains("1 scan"));
            QVERIFY(!view.shownTexts().contains("No scans recorded yet."));

            // The scheduled scan of the same source, given as typed, files it where the page looks.
            clearHistory();
            // autoScan() returns after the child has exited, so its snapshot is already on disk.
            // As the history was cleared just before, the one scan found below can only be the
            // child's.
            QCOMPARE(autoScan(source), 0);
            HistoryView scheduled(*state, {});
            settle();
            QCOMPARE(scheduled.snapshots().size(), std::size_t(1));
            QVERIFY(scheduled.shownTexts().contains("1 scan"));
        }
    }

    void fortySnapshotsDrawThirty() {
        scan();
        // A snapshot dated before the newest stored one would replace it: write them in order.
        clearHistory();
        // Counts down so that the dates rise from now - 39000 to now, while the used space falls
        // from 1,000,039 to 1,000,000 bytes.
        for (int i = 39; i >= 0; --i) HistoryStore::shared().save(snapshot(source(), now - 1000.0 * i, 1'000'000 + i));
        HistoryView view(*state, {});
        settle();
        QVERIFY(view.shownTexts().contains("40 scans"));
        QCOMPARE(view.shownBars().size(), std::size_t(30));
        QVERIFY(view.shownBars().back().latest);
        // The picker offers every scan but the latest, newest first.
        QCOMPARE(view.picker()->count(), 39);
        // Each item carries its scan's date as a number of seconds, so the order can be checked
        // without reading the text.
        QVERIFY(view.picker()->itemData(0).toDouble() > view.picker()->itemData(1).toDouble());
    }

    // The picker and the bars' tooltips write each scan's moment as the locale's medium date
    // and short time, without seconds also where the locale's own short time has them.
    void datesAreWrittenInTheUsersFormat_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("earlier");
        // Both rows describe the same moment, 14:05, once on a 24-hour clock and once on a 12-hour
        // one.
        QTest::newRow("C") << QLocale::c() << "15 Dec 2026, 14:05";
        QTest::newRow("English (United States)") << QLocale(QLocale::English, QLocale::UnitedStates)
                                                 << "Dec 15, 2026, 2:05 PM";
    }
    void datesAreWrittenInTheUsersFormat() {
        QFETCH(QLocale, locale);
        QFETCH(QString, earlier);
        // Lives to the end of the test, so the page is both built and read under the chosen
        // locale.
        const ScopedLocale chosen(locale);
        scan();
        // The scan was needed only for its session. Its snapshot carries today's date and would
        // mix with the fixed dates below.
        clearHistory();
        // The 59 seconds show that the time is cut and not rounded: the expected text says 14:05,
        // not 14:06.
        const double first = double(QDateTime(QDate(2026, 12, 15), QTime(14, 5, 59)).toSecsSinceEpoch());
        // Three scans a day apart, oldest first. The latest is left out of the picker, so two
        // items remain and the first date is the second of them.
        for (const double date : {first, first + 86'400, first + 2 * 86'400})
            HistoryStore::shared().save(snapshot(source(), date, 1'000'000));
        HistoryView view(*state, {});
        settle();
        QVERIFY(view.picker());
        QCOMPARE(view.picker()->count(), 2);
        // Some locale data puts a narrow no-break space, U+202F, before AM and PM. Turning it into
        // a plain space lets one expected text serve either form.
        QCOMPARE(view.picker()->itemText(1).replace(QChar(0x202F), ' '), earlier);
        // The bars run from oldest to newest, the reverse of the picker, so the same scan is the
        // first bar and the last item.
        QCOMPARE(view.shownBars().front().tooltip.replace(QChar(0x202F), ' '),
                 earlier + ": " + QString::fromStdString(Format::bytes(1'000'000)));
    }

    void barHeights_data() {
        QTest::addColumn<QList<qint64>>("used");
        // Heights go from 3 to 44. For 100, 150, 200 the expected values fit a floor of 50, which
        // is the low less half the spread: 50/150, 100/150 and 150/150 of 44. For 100 and 1000 the
        // peak is ten times the low, so the floor is 0 and the lower bar gets 100/1000 of 44, or
        // 4.4.
        QTest::addColumn<QList<double>>("heights");
        // With no spread there is nothing to scale by, so a lone bar, like equal ones, gets the
        // least height of 3.
        QTest::newRow("one") << QList<qint64>{5'000} << QList<double>{3};
        QTest::newRow("all equal") << QList<qint64>{7'000, 7'000, 7'000} << QList<double>{3, 3, 3};
        // Peak within three times the low: the floor lifts, the lowest bar is a third.
        QTest::newRow("within 3x") << QList<qint64>{100, 150, 200} << QList<double>{44.0 / 3, 44.0 * 2 / 3, 44};
        // A larger spread keeps the floor at 0: bars in proportion to the used space.
        QTest::newRow("wide spread") << QList<qint64>{100, 1000} << QList<double>{4.4, 44};
    }
    void barHeights() {
        QFETCH(QList<qint64>, used);
        QFETCH(QList<double>, heights);
        std::vector<ScanSnapshot> snapshots;
        for (qsizetype i = 0; i < used.size(); ++i) snapshots.push_back(snapshot("/x", 1000.0 * double(i), used[i]));
        const auto bars = HistoryView::bars(snapshots);
        QCOMPARE(bars.size(), std::size_t(heights.size()));
        // The tolerance absorbs the rounding of the thirds, and a failure prints the height that
        // was found.
        for (qsizetype i = 0; i < heights.size(); ++i) QVERIFY2(qAbs(bars[std::size_t(i)].height - heights[i]) < 1e-9, qPrintable(QString::number(bars[std::size_t(i)].height)));
        QVERIFY(bars.back().latest);
        QVERIFY(bars.back().tooltip.endsWith(": " + QString::fromStdString(Format::bytes(used.back()))));
    }

    // Snapshots go in oldest first, and the answer is an index into them. A lone snapshot has no
    // baseline. With three and no choice it is index 1, the one before the latest, while a chosen
    // date of 10 matches index 0.
    void baselineRule() {
        std::vector<ScanSnapshot> three{snapshot("/x", 10, 1), snapshot("/x", 20, 1), snapshot("/x", 30, 1)};
        QCOMPARE(HistoryView::baselineIndex({three[0]}, std::nullopt), std::nullopt);
        QCOMPARE(HistoryView::baselineIndex(three, std::nullopt), std::optional<std::size_t>(1));
        QCOMPARE(HistoryView::baselineIndex(three, 10.0), std::optional<std::size_t>(0));
        // The latest itself, or a date trimmed away, falls back to the scan before the latest.
        QCOMPARE(HistoryView::baselineIndex(three, 30.0), std::optional<std::size_t>(1));
        QCOMPARE(HistoryView::baselineIndex(three, 5.0), std::optional<std::size_t>(1));
    }

    void aChosenBaselineSurvivesARecordedScan() {
        scan();
        clearHistory();
        HistoryStore::shared().save(snapshot(source(), now - 5000, 1'000));
        HistoryStore::shared().save(snapshot(source(), now - 3000, 2'000));
        HistoryStore::shared().save(snapshot(source(), now - 1000, 2'500));
        HistoryView view(*state, {});
        settle();
        // Picks the oldest scan, which is not the default. If the choice were lost on reloading,
        // the baseline would become now - 1000, the scan before the new latest.
        view.chooseBaseline(now - 5000);
        HistoryStore::shared().save(snapshot(source(), now + 2000, 3'000));
        view.load();
        settle();
        QCOMPARE(view.snapshots().size(), std::size_t(4));
        // The choice is compared by date, since an index could come to mean another scan as the
        // list changes.
        QCOMPARE(view.baselineDate(), std::optional<double>(now - 5000));
        QCOMPARE(view.picker()->currentData().toDouble(), now - 5000);
    }

    void summaryTexts() {
        QCOMPARE(HistoryView::signedBytes(0), QString("0 bytes"));
        // No growth is green; growth takes the accent colour.
        QCOMPARE(HistoryView::deltaColour(0), Theme::green());
        QCOMPARE(HistoryView::changeWord(0), QString("no change"));
        QCOMPARE(HistoryView::signedBytes(1'500'000), QString("+1.5 MB"));
        QCOMPARE(HistoryView::deltaColour(1), Theme::accent());
        // The sign is the true minus U+2212, not a hyphen. The escape takes exactly four hex
        // digits, so the 2 after it is the amount.
        QCOMPARE(HistoryView::signedBytes(-2'000'000'000), QString::fromUtf8("\u22122 GB"));
        QCOMPARE(HistoryView::changeWord(-5), QString("less in use"));
        // INT64_MIN has no positive counterpart, so simply negating it would overflow. Only the
        // sign is checked here.
        QCOMPARE(HistoryView::signedBytes(INT64_MIN).left(1), QString::fromUtf8("\u2212"));
        QCOMPARE(HistoryView::noChangeText(), QString("No folder changed by more than 50 MB."));
        QCOMPARE(HistoryView::scheduleText(AutoScan::Schedule::daily), QString("Scanning the startup disk every day"));
        QCOMPARE(HistoryView::scheduleText(AutoScan::Schedule::weekly), QString("Scanning the startup disk every week"));
    }

    void changeRowTexts() {
        struct Case {
            ScanChange change;
            const char* icon;
            QString detail;
        };
        // Each change is a path, the bytes before and the bytes after. Zero after means removed
        // and zero before means new; otherwise the arrow follows the direction and the detail
        // gives the size after, so 90 MB falling to 30 MB reads "now 30 MB".
        const std::vector<Case> cases{
            {{"/a", 30'000'000, 0}, "trash", "removed"},
            {{"/a", 0, 80'000'000}, "plus.circle", "new"},
            {{"/a", 10'000'000, 80'000'000}, "arrow.up.right", "now 80 MB"},
            {{"/a", 90'000'000, 30'000'000}, "arrow.down.right", "now 30 MB"},
        };
        for (const auto& c : cases) {
            QCOMPARE(ChangeRow::icon(c.change), QString(c.icon));
            QCOMPARE(ChangeRow::detail(c.change), c.detail);
        }
    }

    void unchangedSpaceAndNoLargeChange() {
        scan();
        // Both saved snapshots are later than the scan's own, so the page compares these two:
        // equal totals give a change of 0, and without entries there are no rows.
        HistoryStore::shared().save(snapshot(source(), now + 1000, 5'000'000));
        HistoryStore::shared().save(snapshot(source(), now + 3000, 5'000'000));
        HistoryView view(*state, {});
        settle();
        const QStringList texts = view.shownTexts();
        QVERIFY(texts.contains("no change"));
        QVERIFY(texts.contains("0 bytes"));
        QVERIFY(texts.contains("No folder changed by more than 50 MB."));
        QVERIFY(view.changeRows().empty());
    }

    void changeRowsOpenTheirItemInExplore() {
        scan();
        const std::string projects = source() + "/Projects";
        const std::string app = projects + "/app";
        const std::string gone = source() + "/Old";
        // The total stays the same while the folders change: Projects and app each grow by 200 MB,
        // and Old loses its 60 MB.
        HistoryStore::shared().save(snapshot(source(), now + 1000, 500'000'000,
                                             {{projects, 100'000'000}, {app, 100'000'000}, {gone, 60'000'000}}));
        HistoryStore::shared().save(snapshot(source(), now + 3000, 500'000'000,
                                             {{projects, 300'000'000}, {app, 300'000'000}}));
        HistoryView view(*state, {});
        settle();
        const auto rows = view.changeRows();
        // Projects and the app folder inside it grew by the same amount and share one row; Old has
        // the other.
        QCOMPARE(rows.size(), std::size_t(2));
        ChangeRow* grown = nullptr;
        ChangeRow* removed = nullptr;
        // The conditional chooses which pointer to assign: a size of 0 after marks the removed
        // row.
        for (ChangeRow* row : rows) (row->change().after == 0 ? removed : grown) = row;
        QVERIFY(grown && removed);
        QCOMPARE(ChangeRow::icon(removed->change()), QString("trash"));
        // Old exists only in the saved snapshot, never on disk, so the scanned tree has no node
        // for it.
        QVERIFY(!removed->node());
        QCOMPARE(removed->toolTip(), QString("No longer on disk"));
        removed->open(); // nothing to open
        QCOMPARE(state->current(), session->root());

        QVERIFY(grown->node());
        QCOMPARE(grown->toolTip(), QString("Click to show it in Explore"));
        const FileNode::Ptr item = grown->node();
        // Starting on the History tab makes the switch to the files visible.
        state->setSidebarTab(AppState::SidebarTab::history);
        grown->open();
        QCOMPARE(state->sidebarTab(), AppState::SidebarTab::files);
        // Explore opens the folder that holds the item and marks the item in it as hovered,
        // instead of going into the item.
        QCOMPARE(state->current(), item->parent.lock());
        QCOMPARE(state->hovered(), item);
    }

    // A row finds its item when it is drawn, pointed at or clicked, not once when it is built:
    // collected, the item no longer shows in Explore; put back, it does again.
    void aRowFollowsItsItemOutOfTheTreeAndBack() {
        scan();
        const std::string projects = source() + "/Projects";
        const std::string app = projects + "/app";
        HistoryStore::shared().save(snapshot(source(), now + 1000, 1, {{projects, 100'000'000}, {app, 100'000'000}}));
        HistoryStore::shared().save(snapshot(source(), now + 3000, 1, {{projects, 300'000'000}, {app, 300'000'000}}));
        HistoryView view(*state, {});
        view.resize(700, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        settle();
        ChangeRow* row = nullptr;
        // Looked up by path, so the test does not depend on the order of the rows.
        for (ChangeRow* each : view.changeRows()) {
            if (each->change().path == app) row = each;
        }
        QVERIFY(row);
        // Holds on to the node while it is out of the tree, so it can be compared when it comes
        // back.
        const FileNode::Ptr item = row->node();
        QVERIFY(item);

        state->collect(item);
        QVERIFY(state->isCollected(item));
        QCOMPARE(row->node(), nullptr);
        QCOMPARE(row->toolTip(), QString("No longer on disk"));
        state->setSidebarTab(AppState::SidebarTab::history);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // sendEvent delivers the event before it returns, so the hovered item can be checked
        // straight away.
        QCoreApplication::sendEvent(row, &enter);
        QCOMPARE(state->hovered(), nullptr); // nothing hovered that is not shown
        // With no node to show, opening the row must leave the tab, the current folder and the
        // hovered item as they are.
        row->open();
        QCOMPARE(state->sidebarTab(), AppState::SidebarTab::history);
        QCOMPARE(state->current(), session->root());
        QCOMPARE(state->hovered(), nullptr);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);

        state->uncollect(item);
        // The same row finds the same node again, without a reload of the page.
        QCOMPARE(row->node(), item);
        QCOMPARE(row->toolTip(), QString("Click to show it in Explore"));
        row->open();
        QCOMPARE(state->sidebarTab(), AppState::SidebarTab::files);
        QCOMPARE(state->current(), item->parent.lock());
        QCOMPARE(state->hovered(), item);
    }

    void hoverLeavesAnotherRowsNodeAlone() {
        scan();
        const std::string projects = source() + "/Projects";
        const std::string movies = source() + "/Movies";
        HistoryStore::shared().save(snapshot(source(), now + 1000, 1, {{projects, 100'000'000}, {movies, 100'000'000}}));
        HistoryStore::shared().save(snapshot(source(), now + 3000, 1, {{projects, 300'000'000}, {movies, 400'000'000}}));
        HistoryView view(*state, {});
        settle();
        view.resize(700, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto rows = view.changeRows();
        QCOMPARE(rows.size(), std::size_t(2));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(rows[0], &enter);
        QCOMPARE(state->hovered(), rows[0]->node());
        // The second row is entered before the first has been left, so the hovered item already
        // belongs to the second.
        QCoreApplication::sendEvent(rows[1], &enter);
        QEvent leave(QEvent::Leave);
        // A row may clear the hovered item only while it is its own; otherwise this would wipe out
        // the second row's.
        QCoreApplication::sendEvent(rows[0], &leave); // a late leave of the first row
        QCOMPARE(state->hovered(), rows[1]->node());
        QCoreApplication::sendEvent(rows[1], &leave);
        QCOMPARE(state->hovered(), nullptr);
        // Saves a picture of the page only when ZELVANE_SHOTS names a folder; an ordinary run
        // skips it.
        if (const QString shots = qEnvironmentVariable("ZELVANE_SHOTS"); !shots.isEmpty()) {
            view.grab().save(shots + "/history.png");
        }
    }

    void changeRowsStandEightApart() {
        scan();
        const std::string projects = source() + "/Projects";
        const std::string movies = source() + "/Movies";
        HistoryStore::shared().save(snapshot(source(), now + 1000, 1, {{projects, 100'000'000}, {movies, 100'000'000}}));
        HistoryStore::shared().save(snapshot(source(), now + 3000, 1, {{projects, 300'000'000}, {movies, 400'000'000}}));
        HistoryView view(*state, {});
        settle();
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto rows = view.changeRows();
        QCOMPARE(rows.size(), std::size_t(2));
        // Both rows are mapped into the view's coordinates, so their positions can be compared
        // whatever widgets they sit in.
        const QRect first(rows[0]->mapTo(&view, QPoint()), rows[0]->size());
        const QRect second(rows[1]->mapTo(&view, QPoint()), rows[1]->size());
        // QRect::bottom() is the last row of pixels inside, hence the 1. A row at 100 that is 40
        // high has its bottom at 139, and the next one must start at 148.
        QCOMPARE(second.top() - (first.bottom() + 1), 8);
    }

    // The head's and the summary's byte counts have digits of equal width: from 111.1 GB to
    // 888.8 GB the words after them ("used", "more in use") stay where they were.
    void figuresKeepTheWordsAfterThemInPlace() {
        scan();
        // Returns the left edges of the two words for a given used space, each time with a cleared
        // history and a new view.
        const auto wordsAt = [&](std::int64_t used) {
            clearHistory();
            // The baseline holds 1 byte, so 111,100,000,001 used is a change of exactly
            // 111,100,000,000, and both the head and the summary show the same digits.
            HistoryStore::shared().save(snapshot(source(), now + 1000, 1));
            HistoryStore::shared().save(snapshot(source(), now + 3000, used));
            HistoryView view(*state, {});
            settle();
            view.resize(700, 500);
            view.show();
            // Showing reads the history again: its answer rebuilds the page, and the rebuilt
            // page is laid out a level of nested widgets a round.
            settle();
            for (int round = 0; round < 4; ++round) QCoreApplication::processEvents();
            QList<int> at;
            for (const QString& word : {QString("used"), QString("more in use")}) {
                for (const QLabel* label : view.findChildren<QLabel*>()) {
                    if (label->text() == word) at << label->mapTo(&view, QPoint()).x();
                }
            }
            return at;
        };
        const QList<int> ones = wordsAt(111'100'000'001);
        // Makes sure that both words were found; two empty lists would also be equal.
        QCOMPARE(ones.size(), 2);
        QCOMPARE(wordsAt(888'800'000'001), ones);
    }

    // "Set Up…" is a small link: accent-coloured text on nothing, under a pointing hand.
    void setUpIsASmallLink() {
        int opened = 0;
        HistoryView view(*state, [&] { ++opened; });
        view.resize(700, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        settle();
        QAbstractButton* setUp = nullptr;
        for (auto* button : view.findChildren<QAbstractButton*>()) {
            // Visibility is part of the test because the page may hold a button with this text
            // that is not on show.
            if (button->text() == QString::fromUtf8("Set Up\u2026") && button->isVisible()) setUp = button;
        }
        QVERIFY(setUp);
        const QColor backdrop(0, 0, 255);
        const QImage image = overBackdrop(*setUp, backdrop);
        // A pixel near the corner still has the backdrop's colour, so the button paints no
        // background of its own.
        QCOMPARE(image.pixelColor(1, 1), backdrop);
        const QColor ink = strongestInk(image, backdrop);
        const QColor accent = Theme::accent();
        // Red and green must lie close to the accent. Blue has only an upper limit, since smoothed
        // letter edges blend with the blue backdrop.
        QVERIFY2(std::abs(ink.red() - accent.red()) < 40 && std::abs(ink.green() - accent.green()) < 40 && ink.blue() < 150,
                 qPrintable(ink.name()));
        QCOMPARE(setUp->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(QFontMetricsF(setUp->font()).height() < QFontMetricsF(Typography::font(Typography::TextStyle::body)).height());
        QTest::mouseClick(setUp, Qt::LeftButton);
        QCOMPARE(opened, 1);
    }

    void theCardFollowsTheSchedule() {
        int opened = 0;
        HistoryView view(*state, [&] { ++opened; });
        // No settle() is needed: the card depends on the schedule and not on the history.
        QVERIFY(view.shownTexts().contains("Automatic scans are off"));
        // Changing the setting alone updates the card of a view that already exists.
        Settings::setValue(Settings::autoScanSchedule, QString("weekly"));
        QVERIFY(view.shownTexts().contains("Scanning the startup disk every week"));
        for (auto* button : view.findChildren<QAbstractButton*>()) {
            // This view is never shown, so isVisible() would be false for all its buttons.
            // isHidden() tells only whether the button itself was hidden.
            if (button->text() == QString::fromUtf8("Set Up\u2026") && !button->isHidden()) button->click();
        }
        QCOMPARE(opened, 1);
    }

    // What the card says comes from what was installed: a schedule that systemd did not take
    // never reads as running.
    void aScheduleThatFailedToInstallReadsAsOff() {
        HistoryView view(*state, [] {});
        // Puts the card in the running state first, so that reading as off later must come from
        // the failed choice.
        Settings::setValue(Settings::autoScanSchedule, QString("weekly"));
        QVERIFY(view.shownTexts().contains("Scanning the startup disk every week"));
        // Replaces the system's side with functions that report a failed installation and nothing
        // installed, so no real schedule is touched.
        AutoScan::Host failing;
        failing.home = QDir::homePath();
        failing.executable = "/opt/zelvane/bin/zelvane";
        failing.install = [](const QByteArray&) { return Installation::failed(QString()); };
        failing.remove = [] {};
        failing.isInstalled = [](const QByteArray&) { return false; };
        QVERIFY(!AutoScan::choose(AutoScan::Schedule::daily, failing));
        QVERIFY(view.shownTexts().contains("Automatic scans are off"));
        // Checks the joined text for the common beginning, which rules out both the earlier weekly
        // line and the daily one that failed.
        QVERIFY(!view.shownTexts().join(" ").contains("Scanning the startup disk"));
    }
};

QTEST_MAIN(HistoryViewTests)
#include "HistoryViewTests.moc"
