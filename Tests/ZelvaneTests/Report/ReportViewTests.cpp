// The report screen over real scans: which chart and page show per tab and phase (a scan held
// at a gate), the cross-fade only to and from flow, the space bar, swipes and the sheets.
#include "Zelvane/Assistant/QuestionField.h"
#include "Zelvane/History/HistoryView.h"
#include "Zelvane/Report/BannerView.h"
#include "Zelvane/Report/FileListView.h"
#include "Zelvane/Report/KeyCatcher.h"
#include "Zelvane/Report/NavigationBar.h"
#include "Zelvane/Report/ReportView.h"
#include "Zelvane/Report/SafetyReviewSheet.h"
#include "Zelvane/Report/ScanWaitNote.h"
#include "Zelvane/Report/SidebarView.h"
#include "Zelvane/Models/DuplicateSearch.h"
#include "Zelvane/Platform/Admin.h"
#include "Zelvane/Services/PreviewPanel.h"
#include "Zelvane/Services/QuickLook.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/Visualization/FlowView.h"
#include "Zelvane/Visualization/VisualizationView.h"
#include "Fixtures/AppFixtures.h"
#include "Fixtures/ReportWindow.h"
#include "Fixtures/ScannedHome.h"

#include <QPushButton>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace zelvane;
using namespace zelvane::fixtures;
using Chart = ReportView::Chart;
using Page = ReportView::Page;

class ReportViewTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    QtTestEnvironment& environment = world.environment;
    const QString& folder = world.home;
    std::unique_ptr<AppState>& state = world.state;
    ScanSession*& session = world.session;

    ReportView* showReport(QWidget& window) { return fixtures::showReport(*state, window); }

    // No file in the preview, the panel put away and the window back in front.
    static void clearPreview(QWidget& window) {
        QuickLook::shared().show(QUrl());
        if (QuickLook::shared().panel()) QuickLook::shared().panel()->close();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    static FileNode::Ptr child(const FileNode::Ptr& parent, const std::string& name) {
        for (const auto& node : parent->children) {
            if (node->name == name) return node;
        }
        return nullptr;
    }

private slots:
    void initTestCase() {
        qputenv("ZELVANE_HISTORY_DIR", QFile::encodeName(environment.path("history")));
        Admin::setExecutableOverride(ZELVANE_EXECUTABLE);
        Theme::apply();
        Typography::apply();
    }
    void init() {
        // The home folder itself, so the safety check has whole personal folders to flag.
        QVERIFY(world.scan([](const QString& home) {
            return writeFile(home + "/Projects/app/build.bin", 2'000'000) && writeFile(home + "/Projects/readme.txt", 400'000) &&
                   writeFile(home + "/Movies/clip.mov", 3'000'000) &&
                   writeFile(home + "/Library/Caches/com.example.app/cache.db", 1'000'000) &&
                   writeFile(home + "/Library/Oddities/x.dat", 200'000);
        }));
    }
    void cleanup() {
        state.reset();
        Admin::resetElevation();
    }

    // A setting that cannot be saved is said over the report, once for each failure: a window
    // started from the desktop has no standard error that anyone reads. A full disk is played
    // by a limit on the size of the files this process writes.
    void aSettingsFailureShowsInTheBannerOnce() {
        QWidget window;
        ReportView* report = showReport(window);
        const auto limitFiles = [](rlim_t bytes) {
            rlimit size{};
            getrlimit(RLIMIT_FSIZE, &size);
            size.rlim_cur = bytes;
            return setrlimit(RLIMIT_FSIZE, &size) == 0;
        };
        const auto flipSounds = [] { Settings::setValue(Settings::soundsEnabled, !Settings::value(Settings::soundsEnabled)); };
        const auto shownBanner = [&] {
            auto* banner = report->findChild<BannerView*>();
            return banner && banner->isVisible() ? banner->text() : QString();
        };
        const QString failed = "Settings could not be saved: File too large.";
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(limitFiles(16));
        flipSounds();
        QVERIFY(limitFiles(RLIM_INFINITY));
        QTRY_COMPARE(shownBanner(), failed);
        QVERIFY(report->findChild<BannerView*>()->showsFailure()); // the warning's look, not news

        // The same failure goes on: said once.
        state->dismissBanner();
        QVERIFY(limitFiles(16));
        flipSounds();
        QVERIFY(limitFiles(RLIM_INFINITY));
        QTest::qWait(50);
        QCOMPARE(shownBanner(), QString());

        // Saved again, then a new failure: said again.
        flipSounds();
        QVERIFY(limitFiles(16));
        flipSounds();
        QVERIFY(limitFiles(RLIM_INFINITY));
        std::signal(SIGXFSZ, previous);
        QTRY_COMPARE(shownBanner(), failed);
    }

    void chartAndPagePerTabAndPhase() {
        ReportView report(*state);
        QCOMPARE(report.shownChart(), Chart::canvas);
        QVERIFY(qobject_cast<VisualizationView*>(report.chartWidget()));
        state->setSidebarTab(AppState::SidebarTab::assistant);
        QVERIFY(!report.showsPage()); // the assistant lives in the sidebar
        state->setSidebarTab(AppState::SidebarTab::history);
        QVERIFY(report.showsPage());
        QVERIFY(qobject_cast<HistoryView*>(report.pageWidget()));
        state->setSidebarTab(AppState::SidebarTab::files);

        // An administrator rescan held at a gate keeps the source scanning for as long as needed.
        const QString gate = environment.path("gate");
        QFile::remove(gate);
        Admin::setElevation({"/bin/sh",
                             [gate](const QString& command, const QString&) {
                                 return QStringList{"-c", "while [ ! -e \"$0\" ]; do sleep 0.02; done; " + command, gate};
                             },
                             126});
        state->setVisualization(AppState::Visualization::flow);
        QCOMPARE(report.shownChart(), Chart::flow);
        state->scan(session, true);
        QVERIFY(session->isScanning());
        // Flow chosen while scanning: the rings at the root (an administrator scan has no live
        // folders to walk into; below the root the canvas would show).
        QCOMPARE(ReportView::chart(*state), Chart::scanning);
        QCOMPARE(report.shownChart(), Chart::scanning);
        state->setSidebarTab(AppState::SidebarTab::history);
        QCOMPARE(ReportView::page(*state), Page::waitNote);
        QVERIFY(qobject_cast<ScanWaitNote*>(report.pageWidget()));
        state->setSidebarTab(AppState::SidebarTab::files);

        QVERIFY(writeFile(gate, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        QCOMPARE(report.shownChart(), Chart::flow);
        QVERIFY(qobject_cast<FlowView*>(report.chartWidget()));
        state->setSidebarTab(AppState::SidebarTab::history);
        QVERIFY(qobject_cast<HistoryView*>(report.pageWidget()));
    }

    void onlyFlowCrossFades() {
        ReportView report(*state);
        QCOMPARE(report.crossFades(), 0);
        state->setVisualization(AppState::Visualization::treemap);
        QCOMPARE(report.crossFades(), 0); // the canvas morphs by itself
        state->setVisualization(AppState::Visualization::flow);
        QCOMPARE(report.crossFades(), 1);
        state->setVisualization(AppState::Visualization::sunburst);
        QCOMPARE(report.crossFades(), 2);
    }

    void spaceBar() {
        QVERIFY(!KeyCatcher::handleSpace(*state)); // nothing hovered: the key passes on
        const auto hidden = FileNode::make("hidden space", FileNode::Kind::hidden, 1, 0);
        state->setHovered(hidden);
        QVERIFY(!KeyCatcher::handleSpace(*state));
        const auto small = FileNode::make("smaller files", FileNode::Kind::smallFiles, 1, 3);
        state->setHovered(small);
        QVERIFY(!KeyCatcher::handleSpace(*state));
        // A folder is previewed like a file; the key is taken.
        state->setHovered(child(session->root(), "Projects"));
        QVERIFY(KeyCatcher::handleSpace(*state));
        const std::optional<QUrl> projects = QUrl::fromLocalFile(folder + "/Projects");
        QCOMPARE(QuickLook::shared().url(), projects);
        // A node without a path has nothing to preview: the key passes on and the panel keeps its file.
        const auto orphan = FileNode::make("lost", FileNode::Kind::file, 1, 1);
        state->setHovered(orphan);
        QVERIFY(!KeyCatcher::handleSpace(*state));
        QCOMPARE(QuickLook::shared().url(), projects);

        // The key itself, pressed on the report screen with a file under the pointer.
        ReportView report(*state);
        report.resize(1180, 760);
        report.show();
        QVERIFY(QTest::qWaitForWindowExposed(&report));
        state->setHovered(child(child(session->root(), "Movies"), "clip.mov"));
        QWidget* catcher = report.findChild<KeyCatcher*>();
        QVERIFY(catcher);
        QTest::keyClick(catcher, Qt::Key_Space);
        QCOMPARE(QuickLook::shared().url(), std::optional(QUrl::fromLocalFile(folder + "/Movies/clip.mov")));
        if (QuickLook::shared().panel()) QuickLook::shared().panel()->close();
    }

    // Wherever a click left the keyboard inside the report, the space bar previews what the
    // pointer is over and presses nothing.
    void spaceBarPreviewsWhereverTheFocusWent_data() {
        QTest::addColumn<QString>("clicked");
        QTest::newRow("Back") << "Back";
        QTest::newRow("Treemap") << "Treemap";
        QTest::newRow("a crumb") << "crumb";
        QTest::newRow("a file row") << "row";
    }

    void spaceBarPreviewsWhereverTheFocusWent() {
        QFETCH(QString, clicked);
        QWidget window;
        auto* report = showReport(window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto projects = child(session->root(), "Projects");
        state->navigate(projects);
        state->navigate(child(projects, "app"));
        auto* bar = report->findChild<NavigationBar*>();
        QVERIFY(bar);

        QAbstractButton* button = nullptr;
        if (clicked == "Back") button = bar->backButton();
        // The current folder's crumb: a click on it leaves the crumbs, and so the button, in place.
        if (clicked == "crumb") button = bar->crumbButtons().back();
        if (clicked == "Treemap") {
            for (QPushButton* segment : bar->pickerButtons())
                if (segment->text() == "Treemap" || segment->toolTip().contains("Treemap")) button = segment;
        }
        std::unique_ptr<QSignalSpy> presses;
        if (button) {
            QVERIFY(button->isEnabled());
            presses = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(presses->size(), 1);
        } else {
            FileListView* list = report->findChild<FileListView*>();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->rows().index(0, 0)).center());
        }
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus && report->isAncestorOf(focus));
        const FileNode::Ptr where = state->current();
        const auto visualization = state->visualization();
        const std::size_t back = state->backStack().size();

        const auto clip = child(child(session->root(), "Movies"), "clip.mov");
        state->setHovered(clip);
        QTest::keyClick(focus, Qt::Key_Space);
        QCOMPARE(QuickLook::shared().url(), std::optional<QUrl>(QUrl::fromLocalFile(folder + "/Movies/clip.mov")));
        // Nothing was pressed: the same folder, chart and history as before the key.
        QCOMPARE(state->current(), where);
        QCOMPARE(state->visualization(), visualization);
        QCOMPARE(state->backStack().size(), back);
        if (presses) QCOMPARE(presses->size(), 1);
        QuickLook::shared().show(QUrl());
    }

    // With nothing to preview under the pointer, the space bar presses the control that Tab
    // moved the keyboard to; with a file under the pointer it previews that file instead.
    void spaceBarPressesTheFocusedControlWithNothingToPreview_data() {
        QTest::addColumn<QString>("hovered");
        QTest::newRow("nothing hovered") << "";
        QTest::newRow("a node without a path") << "lost";
    }

    void spaceBarPressesTheFocusedControlWithNothingToPreview() {
        QFETCH(QString, hovered);
        QWidget window;
        auto* report = showReport(window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        clearPreview(window);
        if (!hovered.isEmpty()) state->setHovered(FileNode::make(hovered.toStdString(), FileNode::Kind::file, 1, 1));
        const auto tabTo = [&](const std::function<bool(QWidget*)>& wanted) -> QWidget* {
            for (int tab = 0; tab < 60; ++tab) {
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
                if (QWidget* focus = QApplication::focusWidget(); focus && wanted(focus)) return focus;
            }
            return nullptr;
        };

        // Back, after a step into a folder.
        const auto projects = child(session->root(), "Projects");
        state->navigate(projects);
        auto* bar = report->findChild<NavigationBar*>();
        QWidget* back = tabTo([bar](QWidget* focus) { return focus == bar->backButton(); });
        QVERIFY2(back, "Tab never reached Back");
        QTest::keyClick(back, Qt::Key_Space);
        QCOMPARE(state->current(), session->root());
        QCOMPARE(QuickLook::shared().url(), std::optional<QUrl>(QUrl()));

        // The chart picker: Tab reaches its first segment, an arrow the next.
        state->setVisualization(AppState::Visualization::flow);
        QWidget* segment = tabTo([bar](QWidget* focus) {
            auto* button = qobject_cast<QPushButton*>(focus);
            return button && bar->pickerButtons().contains(button);
        });
        QVERIFY2(segment, "Tab never reached the chart picker");
        QWidget* treemap = segment;
        for (int arrow = 0; arrow < 2 && !static_cast<QAbstractButton*>(treemap)->text().contains("Treemap"); ++arrow) {
            QTest::keyClick(treemap, Qt::Key_Right);
            treemap = QApplication::focusWidget();
        }
        QVERIFY(treemap && static_cast<QAbstractButton*>(treemap)->text().contains("Treemap"));
        state->setVisualization(AppState::Visualization::flow);
        QTest::keyClick(treemap, Qt::Key_Space);
        QCOMPARE(state->visualization(), AppState::Visualization::treemap);

        // On the Cleanup page, "Find Duplicates" starts its search from the keyboard.
        state->setSidebarTab(AppState::SidebarTab::cleanup);
        QWidget* find = tabTo([](QWidget* focus) {
            auto* button = qobject_cast<QAbstractButton*>(focus);
            return button && button->text().contains("Find Duplicates");
        });
        QVERIFY2(find, "Tab never reached Find Duplicates");
        QTest::keyClick(find, Qt::Key_Space);
        QTRY_VERIFY(state->duplicates().phase().step != DuplicateSearch::Phase::Step::idle);
        QTRY_COMPARE_WITH_TIMEOUT(state->duplicates().phase().step, DuplicateSearch::Phase::Step::done, 20000);
        QCOMPARE(QuickLook::shared().url(), std::optional<QUrl>(QUrl()));
    }

    // Over a file row under the pointer the key previews it, with Treemap keeping the keyboard
    // unpressed; held down, the key previews on each repeat.
    void spaceBarPreviewsTheRowUnderThePointer() {
        QWidget window;
        auto* report = showReport(window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        clearPreview(window);
        auto* bar = report->findChild<NavigationBar*>();
        QPushButton* treemap = nullptr;
        for (QPushButton* segment : bar->pickerButtons())
            if (segment->text() == "Treemap" || segment->toolTip().contains("Treemap")) treemap = segment;
        QVERIFY(treemap);
        treemap->setFocus(Qt::TabFocusReason);
        QSignalSpy presses(treemap, &QAbstractButton::clicked);

        FileListView* list = report->findChild<FileListView*>();
        QVERIFY(list);
        const QModelIndex first = list->rows().index(0, 0);
        QTest::mouseMove(list->viewport(), list->visualRect(first).center());
        QTRY_VERIFY(state->hovered() != nullptr);
        const auto url = KeyCatcher::previewable(*state);
        QVERIFY(url);
        QTest::keyClick(treemap, Qt::Key_Space);
        QCOMPARE(QuickLook::shared().url(), url);
        QCOMPARE(presses.size(), 0);
        QCOMPARE(state->visualization(), AppState::Visualization::sunburst);

        // A repeat of the held key previews again.
        clearPreview(window);
        treemap->setFocus(Qt::TabFocusReason);
        QTest::simulateEvent(treemap, true, Qt::Key_Space, Qt::NoModifier, " ", true);
        QCOMPARE(QuickLook::shared().url(), url);
        QCOMPARE(presses.size(), 0);
        clearPreview(window);
    }

    // A text field takes the key for itself: the question to the assistant gets its spaces.
    void theSpaceBarStillTypesInAField() {
        QWidget window;
        auto* report = showReport(window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        state->setSidebarTab(AppState::SidebarTab::assistant);
        auto* field = report->findChild<QuestionField*>();
        QVERIFY(field);
        QTRY_VERIFY(field->isVisible());
        QTest::mouseClick(field->viewport(), Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        QuickLook::shared().show(QUrl());
        state->setHovered(child(child(session->root(), "Movies"), "clip.mov"));
        QTest::keyClicks(field, "a b");
        QCOMPARE(field->toPlainText(), QString("a b"));
        QCOMPARE(QuickLook::shared().url(), std::optional<QUrl>(QUrl()));
    }

    void oneSwipeMonitorAcrossShowHideShow() {
        QWidget window;
        window.resize(1180, 760);
        auto* report = new ReportView(*state, {}, &window);
        report->resize(window.size());
        QVERIFY(!report->swipe().isListening());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(report->swipe().isListening());
        report->hide();
        QVERIFY(!report->swipe().isListening());
        report->show();
        QVERIFY(report->swipe().isListening());
        if (const QString shots = qEnvironmentVariable("ZELVANE_SHOTS"); !shots.isEmpty()) {
            QTest::qWait(1200);
            window.grab().save(shots + "/report-sunburst.png");
            state->setVisualization(AppState::Visualization::treemap);
            QTest::qWait(1300);
            window.grab().save(shots + "/report-treemap.png");
            state->setVisualization(AppState::Visualization::flow);
            QTest::qWait(1300);
            window.grab().save(shots + "/report-flow.png");
        }
    }

    void sheets() {
        QWidget window;
        auto* report = new ReportView(*state, {}, &window);
        // The space sheet is dropped when asked for without a source, and when the report goes.
        state->showSources();
        state->setShowsSpaceSheet(true);
        QVERIFY(!state->showsSpaceSheet());
        state->open(session);
        state->setShowsSpaceSheet(true);
        delete report;
        QVERIFY(!state->showsSpaceSheet());

        report = new ReportView(*state, {}, &window);
        window.resize(1180, 760);
        report->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        state->collect(child(session->root(), "Projects"));
        state->collect(child(session->root(), "Movies"));
        state->collect(child(child(session->root(), "Library"), "Oddities"));
        state->collect(child(child(session->root(), "Library"), "Caches"));
        state->startDeletionCountdown(false);
        QVERIFY(state->safetyReview());
        QVERIFY(report->reviewSheet());
        if (const QString shots = qEnvironmentVariable("ZELVANE_SHOTS"); !shots.isEmpty()) {
            QTest::qWait(300);
            report->reviewSheet()->grab().save(shots + "/report-review-sheet.png");
        }
        // Dismissing the sheet by any means ends the review.
        report->reviewSheet()->reject();
        QVERIFY(!state->safetyReview());
        state->emptyCollector();
    }
};

QTEST_MAIN(ReportViewTests)
#include "ReportViewTests.moc"
