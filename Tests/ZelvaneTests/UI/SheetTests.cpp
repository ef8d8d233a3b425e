/*
 * Checks how the two overlay widgets relate to their windows: a sheet is a window-modal child of
 * the window it belongs to, and a popover is a Qt popup set beside an anchor. The placement rows
 * call a static function with a fixed screen rectangle, so they don't depend on the real display;
 * the other checks read Qt's own state back from the widgets.
 */
#include "Zelvane/UI/Popover.h"
#include "Zelvane/UI/Sheet.h"
#include "Zelvane/Shell/MainWindow.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

using namespace zelvane;

class SheetTests : public QObject {
    Q_OBJECT
private slots:
    void aSheetBlocksOnlyTheMainWindow() {
        MainWindow window;
        window.show();
        // No parent is passed, yet the sheet has to find the main window, so the window must exist
        // first. Being declared later, the sheet is also destroyed first and leaves its parent
        // before the parent deletes its children.
        Sheet sheet;
        QCOMPARE(sheet.parentWidget(), &window);
        sheet.present();
        QCOMPARE(sheet.windowModality(), Qt::WindowModal);
        // What the swipe navigator looks for: a visible modal window whose parent is the window.
        QVERIFY(sheet.isVisible() && sheet.isModal());
        QCOMPARE(sheet.parentWidget()->window(), &window);
        QVERIFY(sheet.isWindow());
        QVERIFY(QApplication::activeModalWidget() == &sheet);
        sheet.accept();
        QVERIFY(!sheet.isVisible());
    }

    void aSheetOfAChildBelongsToItsWindow() {
        QWidget window;
        auto* inner = new QWidget(&window);
        Sheet sheet(inner);
        QCOMPARE(sheet.parentWidget(), &window);
    }

    void aPopoverIsAPopupPlacedBesideItsAnchor_data() {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("expected");
        const QRect screen(0, 0, 1000, 800);
        Q_UNUSED(screen);
        // The popover is 300 by 200 and keeps a gap of 6: the anchor ends at 100 + 20, so the top
        // is 126.
        QTest::newRow("room below") << QRect(100, 100, 80, 20) << QPoint(100, 126);
        // Below, it would span 726 to 926 on a screen 800 high, so it goes above: 700 - 6 - 200 =
        // 494.
        QTest::newRow("no room below") << QRect(100, 700, 80, 20) << QPoint(100, 494);
        // Starting at 950 it would end at 1250, so it moves left to 1000 - 300 = 700.
        QTest::newRow("too far right") << QRect(950, 100, 40, 20) << QPoint(700, 126);
    }
    void aPopoverIsAPopupPlacedBesideItsAnchor() {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, expected);
        QCOMPARE(Popover::placement(anchor, QSize(300, 200), QRect(0, 0, 1000, 800)), expected);
        Popover popover;
        QVERIFY(popover.windowFlags() & Qt::Popup);
    }

    void aPopoverOpensAndReportsItsClosing() {
        QWidget window;
        window.resize(300, 200);
        window.show();
        Popover popover(&window);
        auto* layout = new QVBoxLayout(&popover);
        layout->addWidget(new QLabel("inside"));
        QSignalSpy closed(&popover, &Popover::closed);
        popover.popUp(&window);
        QVERIFY(popover.isVisible());
        QTest::keyClick(&popover, Qt::Key_Escape);
        QTRY_VERIFY(!popover.isVisible());
        // Exactly one signal: a popover that reported both the key and the hiding would count two.
        QCOMPARE(closed.count(), 1);
    }
};

QTEST_MAIN(SheetTests)
#include "SheetTests.moc"
