#include "Zelvane/Platform/PointerTracker.h"

#include "Zelvane/UI/FrameClock.h"

#include <QtTest>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

using namespace zelvane;

namespace {

void send(QWidget& window, QEvent&& event) {
    QCoreApplication::sendEvent(window.windowHandle(), &event);
}

QMouseEvent motion(QPoint global) {
    return QMouseEvent(QEvent::MouseMove, QPointF(5, 5), QPointF(global), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
}

} // namespace

class PointerTrackerTests : public QObject {
    Q_OBJECT
private slots:
    void init() { FrameClock::shared().setManualTime(100); }

    // Out of our windows the display server is asked, but not on every frame: a frame a
    // thirtieth of a second apart for two seconds asks at most nine times, and the answer is
    // never older than a quarter of a second.
    void outsideOurWindowsThePointerIsAskedAFewTimesASecond() {
        PointerTracker tracker;
        QPoint real(10, 10);
        tracker.query = [&] { return real; };
        double lastMove = 100;
        for (int frame = 0; frame < 60; ++frame) {
            if (frame % 7 == 0) {
                real += QPoint(3, 1);
                lastMove = FrameClock::shared().now();
            }
            const QPoint seen = tracker.position();
            QVERIFY(seen == real || FrameClock::shared().now() - lastMove < PointerTracker::queryInterval);
            FrameClock::shared().advance(1.0 / 30);
        }
        QVERIFY2(tracker.queries() <= 9, qPrintable(QString::number(tracker.queries())));
        QVERIFY(tracker.queries() >= 7);
    }

    // Over our windows the motion comes as events: the position is theirs, with no question
    // asked; once the pointer leaves, the display server is asked again at once.
    void overOurWindowsTheMotionEventsTell() {
        PointerTracker tracker;
        QPoint real(500, 500);
        tracker.query = [&] { return real; };
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        send(window, QEnterEvent(QPointF(4, 4), QPointF(4, 4), QPointF(40, 44)));
        QCOMPARE(tracker.position(), QPoint(40, 44));
        send(window, motion(QPoint(61, 47)));
        QCOMPARE(tracker.position(), QPoint(61, 47));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(9, 9), QPointF(70, 50), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        send(window, std::move(press));
        for (int frame = 0; frame < 30; ++frame) {
            QCOMPARE(tracker.position(), QPoint(70, 50));
            FrameClock::shared().advance(1.0 / 30);
        }
        QCOMPARE(tracker.queries(), 0);
        QVERIFY(tracker.isOverOurWindows());

        send(window, QEvent(QEvent::Leave));
        QVERIFY(!tracker.isOverOurWindows());
        QCOMPARE(tracker.position(), real);
        QCOMPARE(tracker.queries(), 1);
        // Events to a widget rather than its window are seen through the window already.
        QMouseEvent toWidget(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &toWidget);
        QVERIFY(!tracker.isOverOurWindows());
    }
};

QTEST_MAIN(PointerTrackerTests)
#include "PointerTrackerTests.moc"
