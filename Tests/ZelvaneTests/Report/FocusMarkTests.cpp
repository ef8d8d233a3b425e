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
#include "Fixtures/ReportWindow.h"
#include "Fixtures/ScannedHome.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <set>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

// How many pixels of `widget` change strongly (by 80 or more in a colour channel) between the
// keyboard on it and the keyboard elsewhere: what a user sees of the mark.
int markedPixels(QWidget* widget) {
    QCoreApplication::sendPostedEvents();
    const QImage focused = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QWidget* parking = widget->window()->findChild<QWidget*>("parking");
    parking->setFocus(Qt::TabFocusReason);
    QCoreApplication::sendPostedEvents();
    const QImage elsewhere = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    widget->setFocus(Qt::TabFocusReason);
    int changed = 0;
    for (int y = 0; y < std::min(focused.height(), elsewhere.height()); ++y) {
        for (int x = 0; x < std::min(focused.width(), elsewhere.width()); ++x) {
            const QColor a = focused.pixelColor(x, y), b = elsewhere.pixelColor(x, y);
            const int difference =
                std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            if (difference >= 80) ++changed;
        }
    }
    return changed;
}

QString describe(const QWidget* widget) {
    QString name = widget->metaObject()->className();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        name += " \u201c" + button->text() + "\u201d";
    else if (!widget->accessibleName().isEmpty())
        name += " \u201c" + widget->accessibleName() + "\u201d";
    return name;
}

// A line around at least half of the widget's edge is a mark one can find.
void checkMarked(QWidget* widget) {
    const int marked = markedPixels(widget);
    const int wanted = widget->width() + widget->height();
    QVERIFY2(marked >= wanted, qPrintable(describe(widget) + QString(": %1 pixels marked, %2 wanted").arg(marked).arg(wanted)));
}

} // namespace

class FocusMarkTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    std::unique_ptr<AppState>& state = world.state;
    ScanSession*& session = world.session;

    // The report in a window of its own size, with a field outside the report where the
    // keyboard can be put aside while a control is looked at without it.
    ReportView* showReport(QWidget& window) {
        auto* parking = new QPushButton(&window);
        parking->setObjectName("parking");
        parking->setGeometry(-100, -100, 10, 10);
        return fixtures::showReport(*state, window);
    }

    // Every control Tab stops at, in its order, from the first Tab to where it comes around.
    static std::vector<QWidget*> tabStops(QWidget& window) {
        std::vector<QWidget*> stops;
        for (int tab = 0; tab < 40; ++tab) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            if (!focus || (!stops.empty() && focus == stops.front())) break;
            if (focus->objectName() == "parking") continue;
            if (std::find(stops.begin(), stops.end(), focus) == stops.end()) stops.push_back(focus);
        }
        return stops;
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
        auto* parking = new QPushButton(sheet);
        parking->setObjectName("parking");
        parking->setGeometry(-100, -100, 10, 10);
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
