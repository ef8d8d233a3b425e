// Where the keyboard is, the window shows it: every control that Tab reaches on the report
// screen and on the safety review is marked clearly while it holds the keyboard, the file list
// at its current row, "Delete Anyway" on its red too.
#include "Zelvane/Report/FileListView.h"
#include "Zelvane/Report/ReportView.h"
#include "Zelvane/Report/SafetyReviewSheet.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Fixtures/AppFixtures.h"
#include "Fixtures/FocusMarks.h"
#include "Fixtures/ReportWindow.h"
#include "Fixtures/ScannedHome.h"

#include <QAbstractButton>
#include <QtTest>

#include <algorithm>
#include <set>

using namespace zelvane;
using namespace zelvane::fixtures;

class FocusMarkTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    std::unique_ptr<AppState>& state = world.state;
    ScanSession*& session = world.session;

    // The report in a window of its own size, with a field outside the report where the
    // keyboard can be put aside while a control is looked at without it.
    ReportView* showReport(QWidget& window) {
        addParking(window);
        return fixtures::showReport(*state, window);
    }

private slots:
    void initTestCase() {
        Theme::apply();
        Typography::apply();
    }
    void init() {
        QVERIFY(world.scan([](const QString& home) {
            return writeFile(home + "/Projects/app/build.bin", 2'000'000) && writeFile(home + "/Projects/readme.txt", 400'000) &&
                   writeFile(home + "/Pictures/p.jpg", 300'000) && writeFile(home + "/notes.txt", 100'000);
        }));
    }
    void cleanup() {
        if (state) state->cancelDeletionCountdown();
        world.reset();
    }

    // At the root and in a folder, with something collected: each stop of Tab is marked, and
    // Tab reaches the file list, marked at its current row.
    void everyStopOfTabIsMarked_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("the root") << QString();
        QTest::newRow("a folder") << QString("Projects");
    }
    void everyStopOfTabIsMarked() {
        QFETCH(QString, folder);
        if (!folder.isEmpty()) state->navigate(world.node(folder));
        state->collect(world.node("notes.txt"));
        QWidget window;
        ReportView* report = showReport(window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const std::vector<QWidget*> stops = tabStops(window);
        QVERIFY(stops.size() >= 5);
        auto* list = report->findChild<FileListView*>();
        QVERIFY2(std::find(stops.begin(), stops.end(), list) != stops.end(), "Tab never reached the file list");
        for (QWidget* stop : stops) {
            stop->setFocus(Qt::TabFocusReason);
            checkMarked(stop);
        }
        // Reached by Tab, the list marks its current row before any key moves it.
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->showsKeyboardRow());
        QVERIFY(list->currentIndex().isValid());
    }

    // The red "Delete Anyway" shows the keyboard as clearly as any other button.
    void deleteAnywayIsMarkedOnItsRed() {
        state->collect(world.node("Pictures"));
        state->collect(world.node("notes.txt"));
        state->startDeletionCountdown(false);
        QVERIFY(state->safetyReview());
        const auto owned = std::make_unique<SafetyReviewSheet>(*state);
        SafetyReviewSheet* sheet = owned.get();
        addParking(*sheet);
        sheet->show();
        sheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QAbstractButton* confirm = sheet->confirmButton();
        QCOMPARE(confirm->text(), QString("Delete Anyway"));
        sheet->cancelButton()->setFocus(Qt::TabFocusReason);
        const std::vector<QWidget*> stops = tabStops(*sheet);
        QStringList reached;
        for (QWidget* stop : stops) reached << describe(stop);
        QVERIFY2(std::find(stops.begin(), stops.end(), confirm) != stops.end(),
                 qPrintable("Tab never reached Delete Anyway, only " + reached.join(", ")));
        for (QWidget* stop : stops) {
            stop->setFocus(Qt::TabFocusReason);
            checkMarked(stop);
        }
    }
};

QTEST_MAIN(FocusMarkTests)
#include "FocusMarkTests.moc"
