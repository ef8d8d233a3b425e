// The sidebar and its rows over real scans: captions, the header and safety line, the list's
// content and trailing notes, free-space rows at a disk's root, bars, clicks and a large folder.
#include "Zelvane/Report/FileListView.h"
#include "Zelvane/Report/NodeRow.h"
#include "Zelvane/Report/SidebarView.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "Fixtures/AppFixtures.h"
#include "Fixtures/FakeDirectoryReader.h"
#include "Fixtures/QtTestEnvironment.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace zelvane;
using namespace zelvane::fixtures;

class SidebarViewTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;

    static FileNode::Ptr child(const FileNode::Ptr& folder, const std::string& name) {
        for (const auto& node : folder->children) {
            if (node->name == name) return node;
        }
        return nullptr;
    }

private slots:
    void initTestCase() {
        Theme::apply();
        Typography::apply();
    }

    void captions() {
        const auto root = FileNode::make("disk", FileNode::Kind::folder, 0, 0);
        root->setBasePath("/disk");
        const auto locked = FileNode::make("locked", FileNode::Kind::folder, 0, 0);
        locked->restricted = true;
        root->adopt(locked);
        QCOMPARE(SidebarView::caption(*locked),
                 QString::fromUtf8("Restricted folder \u2014 rescan as administrator to reveal the content"));
        QCOMPARE(NodeRow::icon(*locked), QString("lock.fill"));
        locked->adopt(FileNode::make("a.txt", FileNode::Kind::file, 10, 1));
        QCOMPARE(SidebarView::caption(*locked), QString::fromUtf8("1 file \u00B7 /disk/locked"));
        QCOMPARE(NodeRow::icon(*locked), QString("folder.fill"));
        const auto small = FileNode::make("smaller files", FileNode::Kind::smallFiles, 10, 1234);
        root->adopt(small);
        QCOMPARE(SidebarView::caption(*small), QString::fromStdString(Format::items(1234)) + " too small to show separately");
        QCOMPARE(NodeRow::displayName(*small), QString::fromUtf8("smaller files\u2026"));
        QVERIFY(NodeRow::isItalic(*small));
        QCOMPARE(NodeRow::dragText(*small), QString());
        const auto hidden = FileNode::make("hidden space", FileNode::Kind::hidden, 10, 0);
        QVERIFY(SidebarView::caption(*hidden).startsWith("Used on this disk but not found by the scan"));
        // What hides space here, not what hides it on another system.
        QVERIFY(SidebarView::caption(*hidden).contains("other subvolumes"));
        QVERIFY(!SidebarView::caption(*hidden).contains("snapshots"));
        QCOMPARE(NodeRow::icon(*hidden), QString("eye.slash.fill"));
        QCOMPARE(NodeRow::dragText(*root->children.front()), QString("/disk/locked"));
    }

    void barsAndFreeRows() {
        QCOMPARE(NodeRow::barWidth(500, 500, 300), 300.0);
        QCOMPARE(NodeRow::barWidth(0, 500, 300), 4.0);
        QCOMPARE(NodeRow::barWidth(-7, 500, 300), 4.0);
        QCOMPARE(NodeRow::barWidth(250, 500, 300), 150.0);
        VolumeInfo volume;
        volume.free = 5'000'000'000;
        volume.purgeable = FreeSpaceRows::purgeableThreshold;
        QCOMPARE(FreeSpaceRows::rows(volume).size(), std::size_t(1));
        QCOMPARE(FreeSpaceRows::rows(volume).front().label, QString("free space"));
        volume.purgeable += 1;
        const auto rows = FreeSpaceRows::rows(volume);
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[1].label, QString::fromUtf8("purgeable space\u2026"));
        QVERIFY(rows[1].opensSpaceSheet);
        QCOMPARE(rows[1].tooltip, QString("Space the system can reclaim on demand. Click for details."));
        // A node without a ring colour gets a faint white dot.
        const auto node = FileNode::make("x", FileNode::Kind::file, 1, 1);
        QCOMPARE(NodeRow::dotColour(*node, {}), QColor(255, 255, 255, 51));
        QCOMPARE(NodeRow::dotColour(*node, {{node.get(), HSB{0.5, 0.6, 0.9}}}).alpha(), 255);
    }

    void progressTexts() {
        ScanProgress::Snapshot snapshot;
        QCOMPARE(FileListView::progressText(snapshot), QString::fromUtf8("scanning\u2026"));
        snapshot.topLevelFolders = 12;
        snapshot.completed.resize(3);
        QCOMPARE(FileListView::progressText(snapshot), QString("3 of 12 folders scanned"));
    }

    void headerListAndFreeRowsOfADisk() {
        const QString folder = environment.path("disk");
        QVERIFY(writeFile(folder + "/Library/Caches/com.example.app/cache.db", 300'000));
        QVERIFY(writeFile(folder + "/notes.txt", 2'000'000));
        QVERIFY(writeFile(folder + "/lone/only.bin", 100'000));
        VolumeInfo volume;
        volume.url = folder.toStdString();
        volume.name = "Fixture Disk";
        volume.total = 100'000'000'000;
        volume.free = 40'000'000'000;
        volume.purgeable = FreeSpaceRows::purgeableThreshold + 1;
        volume.kind = "ext4 local disk";
        auto machine = quietMachine(folder);
        machine.mountedVolumes = [volume] { return std::vector<VolumeInfo>{volume}; };
        AppState state(machine);
        ScanSession* session = nullptr;
        for (ScanSession* candidate : state.sessions()) {
            if (candidate->kind() == ScanSession::Kind::volume) session = candidate;
        }
        QVERIFY(session);
        session->volumeFacts = [volume](const std::string&) { return std::optional<VolumeInfo>(volume); };
        state.scan(session, false);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        state.open(session);

        SidebarView sidebar(state);
        sidebar.resize(SidebarView::width, 600);
        // At the root: the source's name, and the free-space rows after the children.
        QCOMPARE(sidebar.shownHeader().title, session->name());
        QVERIFY(!sidebar.shownHeader().safety);
        auto content = FileListView::content(state);
        QVERIFY(content.freeSpaceRows);
        QCOMPARE(content.note, FileListView::Note::none);
        const auto hidden = child(session->root(), "hidden space");
        QVERIFY(hidden);

        // Hovering: a file rated safe shows the safety line; the hidden node has none.
        const auto caches = child(child(session->root(), "Library"), "Caches");
        const auto cache = child(caches, "com.example.app");
        state.setHovered(cache);
        QCOMPARE(sidebar.shownHeader().title, QString("com.example.app"));
        QVERIFY(sidebar.shownHeader().safety);
        state.setHovered(hidden);
        QVERIFY(!sidebar.shownHeader().safety);
        state.setHovered(nullptr);

        // The hidden space's note is a sentence: said whole, to its "Click for details.", in
        // the room the header has anyway; the list below stays where it was.
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        const int listTop = sidebar.list()->mapTo(&sidebar, QPoint(0, 0)).y();
        for (const auto& hovered : {hidden, cache, hidden}) {
            state.setHovered(hovered);
            QCoreApplication::sendPostedEvents();
            QCOMPARE(sidebar.list()->mapTo(&sidebar, QPoint(0, 0)).y(), listTop);
        }
        const QLabel* caption = sidebar.captionLabel();
        QCOMPARE(caption->text(), SidebarView::caption(*hidden));
        QVERIFY(caption->text().endsWith("Click for details."));
        QVERIFY2(caption->heightForWidth(caption->width()) <= caption->height(),
                 qPrintable(QString("%1 wanted, %2 given").arg(caption->heightForWidth(caption->width())).arg(caption->height())));
        sidebar.hide();
        state.setHovered(nullptr);

        // Clicks: a file changes nothing, hidden space opens the space sheet, a folder opens.
        const auto notes = child(session->root(), "notes.txt");
        NodeRow::click(state, notes);
        QCOMPARE(state.current(), session->root());
        NodeRow::click(state, hidden);
        QVERIFY(state.showsSpaceSheet());
        state.setShowsSpaceSheet(false);
        NodeRow::click(state, child(session->root(), "Library"));
        QCOMPARE(state.current()->name, std::string("Library"));
        // Below the root: no free-space rows.
        QVERIFY(!FileListView::content(state).freeSpaceRows);
        // A folder whose last item is collected while it shows says it is empty.
        const auto lone = child(session->root(), "lone");
        state.navigate(lone);
        QCOMPARE(state.current(), lone);
        const auto* list = sidebar.findChild<FileListView*>();
        QVERIFY(list);
        QCOMPARE(list->shown().note, FileListView::Note::none);
        state.collect(child(lone, "only.bin"));
        QVERIFY(lone->children.empty());
        QCOMPARE(list->shown().note, FileListView::Note::empty);
        QCOMPARE(list->shown().noteText, QString("This folder is empty"));
        QCOMPARE(list->model()->rowCount(), 0);
        if (const QString shots = qEnvironmentVariable("ZELVANE_SHOTS"); !shots.isEmpty()) {
            state.goBack();
            state.goBack();
            sidebar.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
            sidebar.grab().save(shots + "/sidebar.png");
        }
    }

    void aFolderSourceHasNoFreeRowsAndRowsHoverInTurn() {
        const QString folder = environment.path("plain");
        QVERIFY(writeFile(folder + "/a.bin", 2'000'000));
        QVERIFY(writeFile(folder + "/b.bin", 1'500'000));
        AppState state(quietMachine(environment.home()));
        state.scanFolder(folder);
        QTRY_VERIFY_WITH_TIMEOUT(!state.active()->isScanning(), 30000);
        QVERIFY(!FileListView::content(state).freeSpaceRows);
        const auto a = state.current()->children[0], b = state.current()->children[1];
        NodeRow::enter(state, a);
        NodeRow::enter(state, b);
        NodeRow::leave(state, a); // the first row's late leave
        QCOMPARE(state.hovered(), b);
        NodeRow::leave(state, b);
        QCOMPARE(state.hovered(), nullptr);
    }

    void aLargeFolderPaintsOnlyItsVisibleRows() {
        // One level down, so the scan delivers the big folder whole rather than child by child.
        // In memory where the machine offers it: removing 100,000 folders from a disk can take
        // minutes.
        QTemporaryDir memory(QFileInfo("/dev/shm").isWritable() ? "/dev/shm/SidebarViewTests-XXXXXX" : environment.path("many-XXXXXX"));
        QVERIFY(memory.isValid());
        const QString folder = memory.path();
        QDir().mkpath(folder + "/big");
        for (int i = 0; i < 100'000; ++i) QVERIFY(QDir().mkdir(folder + "/big/f" + QString::number(i)));
        AppState state(quietMachine(environment.home()));
        state.scanFolder(folder);
        QTRY_VERIFY_WITH_TIMEOUT(!state.active()->isScanning(), 60000);
        state.navigate(child(state.current(), "big"));
        QCOMPARE(state.current()->children.size(), std::size_t(100'000));
        FileListView list(state);
        list.resize(350, 600);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.viewport()->repaint();
        QVERIFY(list.paintedRows() > 0);
        QVERIFY2(list.paintedRows() <= 600 / 28 + 2, qPrintable(QString::number(list.paintedRows())));
        // The row under a point is found by arithmetic, also far down the list.
        list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
        const QPoint point(100, list.viewport()->height() - 60 - 5);
        const QModelIndex last = list.indexAt(point);
        QVERIFY(last.isValid());
        QVERIFY(last.row() > 99'000);
        QCOMPARE(list.nodeAt(point), list.rows().node(last));
    }

    // A scan of a wide folder adds thousands of rows at every poll: the list follows at most once
    // per interval instead of being reset each time, and stays where the user scrolled it.
    void aRunningScanKeepsTheListWhereItIsScrolled() {
        QTemporaryDir memory(QFileInfo("/dev/shm").isWritable() ? "/dev/shm/SidebarViewTests-XXXXXX" : environment.path("wide-XXXXXX"));
        QVERIFY(memory.isValid());
        const QString folder = memory.path();
        // Wide enough that the scan outlasts a few polls on a quiet machine too.
        constexpr int folders = 100'000;
        for (int i = 0; i < folders; ++i) QVERIFY(QDir().mkdir(folder + "/d" + QString::number(i)));
        AppState state(quietMachine(environment.home()));
        FileListView list(state);
        list.resize(350, 600);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        state.scanFolder(folder);
        ScanSession* session = state.active();
        QVERIFY(session && session->isScanning());
        QTRY_VERIFY_WITH_TIMEOUT(list.verticalScrollBar()->maximum() > 1000 || !session->isScanning(), 60000);
        // Only a machine far faster than any this runs on ends the scan before its first polls.
        if (!session->isScanning()) QSKIP("the scan ended before the list could be scrolled");
        list.verticalScrollBar()->setValue(500);
        QSignalSpy resets(&list.rows(), &QAbstractItemModel::modelReset);
        int polls = 0;
        int movedAt = -1;
        QElapsedTimer clock;
        clock.start();
        connect(session, &ScanSession::changed, &list, [&] {
            if (!session->isScanning()) return;
            ++polls;
            if (movedAt < 0 && list.verticalScrollBar()->value() != 500) movedAt = polls;
        });
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 60000);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(movedAt, -1);
        // One more for the finished tree, one for an interval begun before the clock.
        QVERIFY2(resets.count() <= elapsed / FileListView::liveRowsInterval + 2,
                 qPrintable(QString("%1 resets in %2 ms over %3 polls").arg(resets.count()).arg(elapsed).arg(polls)));
        QCOMPARE(list.rows().rows().size(), std::size_t(folders));
    }

    // A finished folder shows in the list while the scan runs on, without waiting for another to
    // finish: here two finish a little apart, and then the scan stops on a folder held open.
    void finishedFoldersShowWhileTheScanWaits() {
        std::mutex lock;
        std::condition_variable wake;
        bool released = false;
        const auto release = [&] {
            const std::lock_guard guard(lock);
            released = true;
            wake.notify_all();
        };
        auto reader = std::make_shared<FakeDirectoryReader>(std::map<std::string, FakeEntry>{
            {"/live", fakeFolder("live", {fakeFolder("first", {fakeFile("a", 40'960)}),
                                          fakeFolder("second", {fakeFile("b", 81'920)}),
                                          fakeFolder("held", {fakeFile("c", 4096)})})}});
        reader->onRead = [&](const std::string& path) {
            if (path == "/live/second") std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (path != "/live/held") return;
            std::unique_lock guard(lock);
            wake.wait(guard, [&] { return released; });
        };
        AppState state(quietMachine(environment.home()));
        // Let go before the state waits for its scan to end, whatever the test found.
        const std::shared_ptr<void> releaseAtEnd(nullptr, [&](void*) { release(); });
        FileListView list(state);
        ScanSession* session = state.sourceList().sourceFor("/live");
        session->directoryReader = reader;
        state.scan(session, false);
        QVERIFY(session->isScanning() && state.active() == session);
        const auto shown = [&list] {
            QStringList names;
            for (const auto& row : list.rows().rows()) names.append(QString::fromStdString(row->name));
            return names;
        };
        // The scan makes no news after the second folder; the list must not wait for any.
        QTRY_COMPARE_WITH_TIMEOUT(session->root()->children.size(), std::size_t(2), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(shown(), (QStringList{"second", "first"}), 3000);
        QVERIFY(session->isScanning());
        release();
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 10000);
        QCOMPARE(shown(), (QStringList{"second", "first", "held"}));
    }

    void theListIsAnItemViewThatTheKeyboardWalks() {
        const QString folder = environment.path("keys");
        QVERIFY(writeFile(folder + "/big/inside.bin", 3'000'000));
        QVERIFY(writeFile(folder + "/middle.bin", 2'000'000));
        QVERIFY(writeFile(folder + "/small.bin", 1'000'000));
        AppState state(quietMachine(environment.home()));
        state.scanFolder(folder);
        QTRY_VERIFY_WITH_TIMEOUT(!state.active()->isScanning(), 30000);
        FileListView list(state);
        list.resize(SidebarView::width, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        // A list view over a model whose rows are the children, largest first, each read out
        // by name and size.
        auto* view = qobject_cast<QAbstractItemView*>(&list);
        QVERIFY(view);
        QCOMPARE(view->model()->rowCount(), 3);
        const QModelIndex first = view->model()->index(0, 0);
        QCOMPARE(first.data(Qt::DisplayRole).toString(), QString("big"));
        QCOMPARE(first.data(Qt::AccessibleTextRole).toString(),
                 "big, " + QString::fromStdString(Format::bytes(state.current()->children[0]->size)));
        QCOMPARE(list.accessibleName(), QString("Files"));

        // The arrows move the current row; Return opens it as a click does.
        list.setFocus();
        view->setCurrentIndex(first);
        QVERIFY(!list.showsKeyboardRow());
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 1);
        QVERIFY(list.showsKeyboardRow());
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 2);
        QTest::keyClick(&list, Qt::Key_Up);
        QCOMPARE(view->currentIndex().row(), 1);
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(state.current()->name, folder.section('/', -1).toStdString()); // a file does not open
        QTest::keyClick(&list, Qt::Key_Home);
        QCOMPARE(view->currentIndex().row(), 0);
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(state.current()->name, std::string("big"));
        QCOMPARE(view->model()->rowCount(), 1);
    }

    void rowsTakeThePointer() {
        const QString folder = environment.path("pointer");
        QVERIFY(writeFile(folder + "/big/inside.bin", 3'000'000));
        QVERIFY(writeFile(folder + "/small.bin", 1'000'000));
        AppState state(quietMachine(environment.home()));
        state.scanFolder(folder);
        QTRY_VERIFY_WITH_TIMEOUT(!state.active()->isScanning(), 30000);
        FileListView list(state);
        list.resize(SidebarView::width, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const auto big = state.current()->children[0], small = state.current()->children[1];

        // Hover follows the pointer row by row, across the whole width, and leaves with it.
        const QRect second = list.visualRect(list.rows().index(1, 0));
        QTest::mouseMove(list.viewport(), QPoint(list.viewport()->width() - 3, second.center().y()));
        QTRY_COMPARE(state.hovered(), small);
        QTest::mouseMove(list.viewport(), QPoint(3, list.visualRect(list.rows().index(0, 0)).center().y()));
        QTRY_COMPARE(state.hovered(), big);
        QTest::mouseMove(list.viewport(), QPoint(20, list.viewport()->height() - 2));
        QTRY_COMPARE(state.hovered(), nullptr);

        // The row under the pointer paints its hover fill: brighter than the same row unhovered.
        const QPoint spot(list.viewport()->width() - 4, second.center().y());
        state.setHovered(nullptr);
        const QColor plain = list.viewport()->grab().toImage().pixelColor(spot);
        state.setHovered(small);
        const QColor lit = list.viewport()->grab().toImage().pixelColor(spot);
        QVERIFY2(lit.lightness() > plain.lightness(), qPrintable(QString("%1 %2").arg(lit.name(), plain.name())));

        // A click on a file changes nothing; on a folder it walks in.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(state.current()->children.size(), std::size_t(2));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.rows().index(0, 0)).center());
        QCOMPARE(state.current(), big);
    }

    // The pointer stays still over the list while the sidebar follows it: nothing it does may
    // move a row out from under it, whether the row has a safety verdict or the list scrolls.
    void theListStaysPutUnderAStillPointer() {
        const QString folder = environment.path("still");
        QVERIFY(writeFile(folder + "/Library/Caches/com.example.app/cache.db", 300'000));
        for (int i = 0; i < 40; ++i)
            QVERIFY(writeFile(folder + QString("/file%1.bin").arg(i, 2, 10, QChar('0')), 100'000 + 1000 * i));
        AppState state(quietMachine(folder));
        state.scanFolder(folder);
        QTRY_VERIFY_WITH_TIMEOUT(!state.active()->isScanning(), 30000);
        state.navigate(child(child(state.current(), "Library"), "Caches"));
        const auto rated = child(state.current(), "com.example.app");
        state.setHovered(rated);
        QVERIFY(SidebarView::header(state).safety); // the row whose hover adds the safety line
        state.setHovered(nullptr);

        SidebarView sidebar(state);
        sidebar.resize(SidebarView::width, 500);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        FileListView& list = *sidebar.list();
        const QPoint listAt = list.mapTo(&sidebar, QPoint(0, 0));
        const QPoint over = list.visualRect(list.rows().index(0, 0)).center();
        QTest::mouseMove(list.viewport(), over);
        QTRY_COMPARE(state.hovered(), rated);
        QVERIFY(sidebar.shownHeader().safety);
        QCoreApplication::processEvents();
        QCOMPARE(list.mapTo(&sidebar, QPoint(0, 0)), listAt);
        // A one-pixel move still finds the same row.
        QTest::mouseMove(list.viewport(), over + QPoint(1, 0));
        QCoreApplication::processEvents();
        QCOMPARE(state.hovered(), rated);
        QCOMPARE(list.nodeAt(over + QPoint(1, 0)), rated);
    }

    void hoverFollowsRowsScrolledUnderAStillPointer() {
        const QString folder = environment.path("wheel");
        for (int i = 0; i < 60; ++i) QVERIFY(writeFile(folder + QString("/f%1.bin").arg(i), 100'000 + 1000 * i));
        AppState state(quietMachine(environment.home()));
        state.scanFolder(folder);
        QTRY_VERIFY_WITH_TIMEOUT(!state.active()->isScanning(), 30000);
        FileListView list(state);
        list.resize(SidebarView::width, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QPoint at(100, 40);
        QTest::mouseMove(list.viewport(), at);
        const FileNode::Ptr before = list.nodeAt(at);
        QTRY_COMPARE(state.hovered(), before);

        // The wheel turns; the pointer does not move.
        QWheelEvent wheel(QPointF(at), QPointF(list.viewport()->mapToGlobal(at)), QPoint(), QPoint(0, -360),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.viewport(), &wheel);
        QVERIFY(list.verticalScrollBar()->value() > 0);
        const FileNode::Ptr now = list.nodeAt(at);
        QVERIFY(now && now != before);
        QCOMPARE(state.hovered(), now);
    }

    void collectingKeepsTheScrollPosition() {
        const QString folder = environment.path("keep");
        for (int i = 0; i < 60; ++i) QVERIFY(writeFile(folder + QString("/f%1.bin").arg(i), 100'000 + 1000 * i));
        for (int i = 0; i < 20; ++i) QVERIFY(writeFile(folder + QString("/sub/g%1.bin").arg(i), 1000));
        AppState state(quietMachine(environment.home()));
        state.scanFolder(folder);
        QTRY_VERIFY_WITH_TIMEOUT(!state.active()->isScanning(), 30000);
        FileListView list(state);
        list.resize(SidebarView::width, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.verticalScrollBar()->setValue(500);
        const int revision = state.revision();
        state.collect(state.current()->children[30]);
        QVERIFY(state.revision() != revision); // the rows were rebuilt
        QCOMPARE(list.rows().rows().size(), std::size_t(60));
        QCOMPARE(list.verticalScrollBar()->value(), 500);
        // Another folder starts at its top.
        state.navigate(child(state.current(), "sub"));
        QCOMPARE(state.current()->name, std::string("sub"));
        QCOMPARE(list.verticalScrollBar()->value(), 0);
    }
};

QTEST_MAIN(SidebarViewTests)
#include "SidebarViewTests.moc"
