/*
 * Checks that the root view shows the screen its state calls for, and that a folder dropped on the
 * window gets scanned. A test builds an AppState first and a RootView on top of it, so the view is
 * destroyed before the state it uses. Input comes through the state, through clicks on the rail or
 * through drag events made by hand. A drop only queues its work, so a test runs the queue before
 * it looks for a session. Scans and deletions finish later, so tests wait for them with a time
 * limit.
 */
#include "Zelvane/Shell/RootView.h"

#include "Zelvane/Models/AppsModel.h"
#include "Zelvane/Report/CollectorPanel.h"
#include "Zelvane/Report/CollectorView.h"
#include "Zelvane/Report/NavigationRail.h"
#include "Zelvane/Report/ReportView.h"
#include "Zelvane/State/ScanSession.h"
#include "Zelvane/Uninstaller/AppsView.h"
#include "Zelvane/Start/ScanningView.h"
#include "Zelvane/UI/Theme.h"

#include "Fixtures/AppFixtures.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/SteeredDeleter.h"

#include <QtTest>
#include <QDir>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QAbstractButton>

#include <atomic>
#include <chrono>
#include <thread>

using namespace zelvane;
using namespace zelvane::fixtures;
using Screen = RootView::Screen;

// Lets a screen be kept in a QVariant, which the data table's last column needs.
Q_DECLARE_METATYPE(RootView::Screen)

namespace {

// The caller must keep the result for as long as the drag lasts, since the events hold only a
// plain pointer to it.
std::unique_ptr<QMimeData> files(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// A drag that enters the window and is dropped in its middle; whether each step was taken.
struct Drop {
    bool entered = false;
    // Read between entering and dropping, because the outline is gone again after the drop.
    bool outlined = false;
    bool dropped = false;
};

// Sends the events straight to the root, so no real pointer or visible window is needed. sendEvent
// returns after the handler has run, so each answer can be read at once.
Drop drag(RootView& root, const std::unique_ptr<QMimeData>& data) {
    const QPoint middle = root.rect().center();
    Drop result;
    QDragEnterEvent enter(middle, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&root, &enter);
    result.entered = enter.isAccepted();
    result.outlined = root.showsDropOutline();
    if (!result.entered) return result; // the toolkit sends nothing more to a window that refused
    QDropEvent drop(QPointF(middle), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&root, &drop);
    result.dropped = drop.isAccepted();
    return result;
}

// With ZELVANE_SHOTS set, keeps a picture of the whole window there to look at.
void keep(RootView& root, const QString& name) {
    const QString folder = qEnvironmentVariable("ZELVANE_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
    root.render(&image);
    image.save(folder + "/" + name + ".png");
}

// Runs the calls the drop queued on the root, and nothing else that waits (a scan's end).
void deliverQueued(RootView& root) {
    // processEvents() would also deliver the end of a scan; with this call a scan that the drop
    // started can still be seen running.
    QCoreApplication::sendPostedEvents(&root, QEvent::MetaCall);
}

} // namespace

class RootViewTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    // A folder with one file of 200,000 bytes, for the tests that need a source to scan. It is
    // filled in once, before the first test.
    QString disk;

private slots:
    void initTestCase() {
        Theme::apply(); // the application's palette, as the window has it
        disk = environment.path("disk");
        QVERIFY(writeFile(disk + "/a/one.bin", 200'000));
        QVERIFY(writeFile(environment.path("one/x.bin"), 1000));
        QVERIFY(writeFile(environment.path("two/x.bin"), 1000));
        QVERIFY(writeFile(environment.path("three/x.bin"), 1000));
    }

    // The uninstaller wins over everything else. The report needs both an active source and a
    // current folder, so a source without one still shows the start screen.
    void theScreenFollowsTheState_data() {
        QTest::addColumn<bool>("showsApps");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("current");
        QTest::addColumn<Screen>("screen");
        QTest::newRow("nothing open") << false << false << false << Screen::start;
        QTest::newRow("an open source") << false << true << true << Screen::report;
        QTest::newRow("active without current") << false << true << false << Screen::start;
        QTest::newRow("the uninstaller over an open source") << true << true << true << Screen::apps;
        QTest::newRow("the uninstaller alone") << true << false << false << Screen::apps;
    }
    void theScreenFollowsTheState() {
        QFETCH(bool, showsApps);
        QFETCH(bool, active);
        QFETCH(bool, current);
        QFETCH(Screen, screen);
        QCOMPARE(RootView::screenFor(showsApps, active, current), screen);
    }

    void eachSwitchMakesTheScreenAnew() {
        AppState state(quietMachine(environment.home()));
        RootView root(state, nullptr);
        root.resize(1180, 760);
        QCOMPARE(root.screen(), Screen::start);
        keep(root, "window-start");
        QVERIFY(root.rail());
        QCOMPARE(root.rail()->width(), 78);

        state.scanFolder(disk);
        QCOMPARE(root.screen(), Screen::report);
        // While the source scans, its report shows the live scan; once done, no more.
        QVERIFY(root.screenWidget()->findChild<ScanningView*>());
        QTRY_VERIFY_WITH_TIMEOUT(!state.active()->isScanning(), 30000);
        QVERIFY(!root.screenWidget()->findChild<ScanningView*>());
        // Turns null when the widget is destroyed, so the check after the switch shows that the
        // old screen is really gone and not merely hidden.
        QPointer<QWidget> report = root.screenWidget();
        keep(root, "window-report");
        state.show(AppState::Section::uninstall);
        QCOMPARE(root.screen(), Screen::apps);
        QVERIFY(!report); // gone with its state
        // The source stayed open behind the uninstaller, so the way back leads to a report and not
        // to the start screen.
        state.show(AppState::Section::explore);
        QCOMPARE(root.screen(), Screen::report);
        QVERIFY(root.screenWidget());
        state.showSources();
        QCOMPARE(root.screen(), Screen::start);
    }

    // The countdown shows on the report only: leaving it stops the countdown as Stop does. A
    // deletion already under way goes on, and its result shows where the user is by then.
    void aCountdownStaysWithTheReportAndAResultGoesWhereTheUserIs() {
        // This test deletes a file, so it has a folder of its own that no other test scans.
        const QString home = environment.path("collecting");
        QVERIFY(writeFile(home + "/a.bin", 300'000));
        QVERIFY(writeFile(home + "/b.bin", 200'000));
        // Shared by the test and the deleter's callback, which waits on it away from the test's
        // thread. It is atomic because one thread sets it while the other reads it.
        auto released = std::make_shared<std::atomic<bool>>(false);
        AppState state(quietMachine(environment.home()), {}, std::make_unique<SteeredDeleter>([released](SteeredDeleter::Way, const std::string&) {
                           // Each item is held until the test lets it go: a deletion under way.
                           while (!*released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                           return 0;
                       }));
        RootView root(state, nullptr);
        root.resize(1180, 760);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        state.scanFolder(home);
        QTRY_VERIFY_WITH_TIMEOUT(!state.active()->isScanning(), 30000);
        // Looks the node up in the active session's tree by its full path, in the bytes the file
        // system uses for names.
        const auto node = [&](const char* name) { return state.active()->root()->node(QFile::encodeName(home + "/" + name).toStdString()); };
        const auto click = [&](AppState::Section section) { QTest::mouseClick(root.rail()->item(section), Qt::LeftButton); };
        // Fetches the report anew for each press, because each switch of screen builds another one
        // and a kept pointer would dangle. On any other screen the cast gives null and the check
        // fails.
        const auto pressDelete = [&] {
            auto* report = qobject_cast<ReportView*>(root.screenWidget());
            QVERIFY(report);
            QTest::mouseClick(report->collectorPanel()->strip()->deleteButton(), Qt::LeftButton);
        };
        // Kept to the end, since its size is needed for the expected message after the file is
        // gone.
        const FileNode::Ptr a = node("a.bin");
        state.collect(a);
        pressDelete();
        QVERIFY(state.countdown());
        // The switch happens during the countdown, before any deletion has begun. It must end the
        // countdown and leave both the file and the collected item as they were.
        click(AppState::Section::uninstall);
        QCOMPARE(root.screen(), Screen::apps);
        QVERIFY(!state.countdown());
        QVERIFY(!state.isDeleting());
        click(AppState::Section::explore);
        QCOMPARE(root.screen(), Screen::report);
        QVERIFY(state.collector() == std::vector<FileNode::Ptr>{a});
        QVERIFY(QFile::exists(home + "/a.bin"));
        // The list of sources shows no report either.
        pressDelete();
        // The item is still in the collector from the first round, so Delete starts a new
        // countdown without collecting it again.
        QVERIFY(state.countdown());
        click(AppState::Section::disks);
        QCOMPARE(root.screen(), Screen::start);
        QVERIFY(!state.countdown());
        // Another tab of the report is still the report.
        click(AppState::Section::explore);
        pressDelete();
        click(AppState::Section::cleanup);
        QCOMPARE(root.screen(), Screen::report);
        QVERIFY(state.countdown());

        // The countdown ends on the report; the user turns to the uninstaller while the items go.
        state.setBanner(QString("An older banner"));
        // The limit must cover the rest of the countdown. From here the deleter holds its item, so
        // the deletion can't finish before the user has moved on.
        QTRY_VERIFY_WITH_TIMEOUT(state.isDeleting(), 10000);
        click(AppState::Section::uninstall);
        // This pointer stays valid until the next switch of screen, so it can be used after the
        // deletion has ended.
        auto* apps = qobject_cast<AppsView*>(root.screenWidget());
        QVERIFY(apps);
        *released = true;
        QTRY_VERIFY_WITH_TIMEOUT(!state.isDeleting(), 20000);
        QVERIFY(!QFile::exists(home + "/a.bin"));
        // Only a.bin was collected, so the amount is its size alone; b.bin doesn't count.
        const QString freed = "Moved to the Trash: " + QString::fromStdString(Format::bytes(a->size));
        QCOMPARE(state.apps().message(), std::optional(freed));
        // isVisibleTo asks whether the notice would show within the apps view, whatever the state
        // of the window around it.
        QVERIFY(apps->notice()->isVisibleTo(apps));
        click(AppState::Section::explore);
        // The result has replaced the older banner, so the user also finds it on coming back to
        // the report.
        QCOMPARE(state.banner(), std::optional(freed));
    }

    // The window accepts any local file while it is dragged; that it isn't a folder counts only
    // when the queued call runs.
    void aDroppedFileIsTakenButStartsNothing() {
        AppState state(quietMachine(environment.home()));
        RootView root(state, nullptr);
        root.resize(1180, 760);
        const Drop drop = drag(root, files({environment.path("one/x.bin")}));
        QVERIFY(drop.entered);
        QVERIFY(drop.outlined);
        QVERIFY(drop.dropped);
        QVERIFY(!root.showsDropOutline());
        // Without this the check for no sessions would prove little, since even a dropped folder
        // has no session before the queue runs.
        deliverQueued(root);
        QVERIFY(state.sessions().isEmpty());
        QCOMPARE(root.screen(), Screen::start);
    }

    // The other two folders are ignored without a refusal: the drop as a whole is accepted.
    void ofThreeDroppedFoldersOnlyTheFirstIsScanned() {
        AppState state(quietMachine(environment.home()));
        RootView root(state, nullptr);
        root.resize(1180, 760);
        const Drop drop =
            drag(root, files({environment.path("one"), environment.path("two"), environment.path("three")}));
        QVERIFY(drop.dropped);
        QVERIFY(state.sessions().isEmpty()); // the scan starts from the queue, not inside the drop
        deliverQueued(root);
        QCOMPARE(state.sessions().size(), 1);
        QCOMPARE(state.sessions().first()->path(), environment.path("one"));
        QVERIFY(state.sessions().first()->isScanning());
        QCOMPARE(root.screen(), Screen::report);
        QTRY_VERIFY_WITH_TIMEOUT(!state.sessions().first()->isScanning(), 30000);
    }

    // The path is already open as a source, so the drop must not add a second session or start the
    // scan again. It leads to the start screen, and the same session goes on with its progress
    // unchanged.
    void droppingTheFolderOfAScanningSourceLeavesItsScanAlone() {
        AppState state(quietMachine(environment.home()));
        RootView root(state, nullptr);
        root.resize(1180, 760);
        state.scanFolder(disk);
        ScanSession* session = state.active();
        QVERIFY(session && session->isScanning());
        const auto progress = session->progress();
        QCOMPARE(root.screen(), Screen::report);

        QVERIFY(drag(root, files({disk})).dropped);
        deliverQueued(root);
        QCOMPARE(root.screen(), Screen::start);
        QCOMPARE(state.sessions().size(), 1);
        QVERIFY(session->isScanning());
        QCOMPARE(session->progress(), progress);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
    }

    // Both drags are refused on entering, so no outline appears and no drop follows.
    void textDragsAreNotForTheWindow() {
        AppState state(quietMachine(environment.home()));
        RootView root(state, nullptr);
        root.resize(1180, 760);
        auto text = std::make_unique<QMimeData>();
        text->setText(disk); // a node dragged from a chart carries its path as text
        const Drop drop = drag(root, text);
        QVERIFY(!drop.entered);
        QVERIFY(!drop.outlined);
        // This data does carry a URL, but not one of a local file, so having URLs isn't enough to
        // be let in.
        auto web = std::make_unique<QMimeData>();
        web->setUrls({QUrl("https://example.org/folder")});
        QVERIFY(!drag(root, web).entered);
    }

    // The queued call belongs to the root, and Qt discards the events still posted to an object
    // when it is destroyed.
    void aDropThatArrivesAfterTheWindowIsGoneDoesNothing() {
        AppState state(quietMachine(environment.home()));
        // Made with new so that it can be deleted between the drop and the queue, while the state
        // lives on.
        auto* root = new RootView(state, nullptr);
        root->resize(1180, 760);
        QVERIFY(drag(*root, files({environment.path("two")})).dropped);
        delete root;
        // All events are processed here, since there is no root left to pass to deliverQueued.
        QCoreApplication::processEvents();
        QVERIFY(state.sessions().isEmpty());
    }

    void theOutlineTakesNoClicksAndLiesOverTheScreen() {
        AppState state(quietMachine(environment.home()));
        RootView root(state, nullptr);
        root.resize(1180, 760);
        const auto data = files({disk});
        // Only the entering is sent, so the outline stays up for the checks until the drag leaves
        // below.
        QDragEnterEvent enter(QPoint(600, 380), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&root, &enter);
        QVERIFY(root.showsDropOutline());
        auto* outline = root.findChild<QWidget*>("dropOutline");
        QVERIFY(outline);
        // It is inset by 12 on each side, which gives 1156 by 736 in this window.
        QCOMPARE(outline->geometry(), QRect(12, 12, 1180 - 24, 760 - 24));
        QVERIFY(outline->testAttribute(Qt::WA_TransparentForMouseEvents));
        // childAt passes over widgets that are transparent to the mouse, so a point under the
        // outline finds what lies below it.
        QCOMPARE(root.childAt(600, 380) == outline, false);

        // Its dashed accent border and faint fill, over the backdrop.
        QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
        root.render(&image);
        // The outline starts at y 12, so this point is in its top border. The backdrop is far
        // darker than the limits checked here.
        const QColor border = image.pixelColor(600, 13);
        QVERIFY(border.red() > 200 && border.green() > 130);
        keep(root, "window-drop-outline");
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&root, &leave);
        QVERIFY(!root.showsDropOutline());
    }

    void theBackdropGlowsLeftOfCentre() {
        AppState state(quietMachine(environment.home()));
        RootView root(state, nullptr);
        root.resize(1180, 760);
        QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
        root.render(&image);
        // 0.34 of 1180 is 401 after rounding down, well left of the middle at 590.
        const QColor glow = image.pixelColor(int(0.34 * 1180), 700);
        const QColor far = image.pixelColor(1179, 0); // more than 720 points from the centre
        QVERIFY(glow.blue() > far.blue() + 10);
        // Out of the glow's reach the plain base colour must remain, red 14, green 16 and blue 23
        // of 255. The glow's blue therefore has to be more than 33.
        QCOMPARE(far.rgba(), QColor::fromRgbF(0.055f, 0.063f, 0.09f).rgba());
    }
};

QTEST_MAIN(RootViewTests)
#include "RootViewTests.moc"
