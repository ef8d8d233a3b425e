/*
 * Checks when the frame clock ticks, whom it calls and what time it tells them. A mover joins with
 * a callback and, if it likes, an interval; it is called until it leaves or is destroyed, with a
 * pause while its window is minimised or hidden. Tests in real time wait on the event loop and
 * accept a range of frame counts, while those that set the time by hand drive the frames with
 * advance and can compare exactly. The last ones follow real widgets as they join and leave the
 * shared clock.
 */
#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/LinearProgress.h"
#include "Zelvane/UI/Spinner.h"
#include "Zelvane/UI/SymbolView.h"

#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

using namespace zelvane;

class FrameClockTests : public QObject {
    Q_OBJECT
private slots:
    void ticksOnlyWhileSomethingMoves() {
        FrameClock clock;
        QVERIFY(!clock.isTicking());
        QObject mover;
        int frames = 0;
        clock.join(&mover, [&] { ++frames; });
        QVERIFY(clock.isTicking());
        QTRY_VERIFY_WITH_TIMEOUT(frames >= 2, 2000);
        clock.leave(&mover);
        QVERIFY(!clock.isTicking());
        const int stopped = frames;
        QTest::qWait(3 * FrameClock::frameMilliseconds);
        QCOMPARE(frames, stopped);
    }

    void aMinimisedOrHiddenWindowIsAskedForNoFrames() {
        FrameClock clock;
        QWidget window;
        window.resize(120, 80);
        auto* mover = new QWidget(&window);
        int frames = 0;
        clock.join(mover, [&] { ++frames; });
        QVERIFY(clock.isTicking()); // a window not shown yet still takes frames: tests paint off screen
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(frames >= 2, 2000);

        struct Case {
            const char* name;
            std::function<void()> away, back;
        };
        const std::vector<Case> cases = {
            {"minimised", [&] { window.setWindowState(Qt::WindowMinimized); }, [&] { window.setWindowState(Qt::WindowNoState); }},
            {"hidden", [&] { window.hide(); }, [&] { window.show(); }},
        };
        for (const auto& c : cases) {
            c.away();
            // Asked straight after the change with no wait in between: the clock has to stop as
            // the window changes, not at some later tick.
            QVERIFY2(!clock.isTicking(), c.name);
            const int stopped = frames;
            QTest::qWait(5 * FrameClock::frameMilliseconds);
            QVERIFY2(frames == stopped, c.name);
            QVERIFY2(clock.hasJoined(mover), c.name); // still joined: it moves on when seen again
            c.back();
            QVERIFY2(clock.isTicking(), c.name);
            QTRY_VERIFY_WITH_TIMEOUT(frames > stopped, 2000);
        }
    }

    void withOnlySlowMoversTheClockWakesOnTheirBeat() {
        FrameClock clock;
        QObject slow;
        int frames = 0;
        clock.join(&slow, [&] { ++frames; }, 0.25);
        QTest::qWait(600);
        // At 0.25 s, frames fall due at about 250 and 500 ms, so two are expected; one more or
        // less allows for timer delays.
        QVERIFY2(frames >= 1 && frames <= 3, qPrintable(QString::number(frames))); // not some 37 ticks

        // A mover that takes every tick brings back the fast beat, for both.
        QObject fast;
        // Only slow counts frames, as this callback is empty. Six within 300 ms are far more than
        // its own 0.25 s interval would give, so slow must be getting the fast ticks too.
        clock.join(&fast, [] {});
        frames = 0;
        QTest::qWait(300);
        QVERIFY2(frames >= 6, qPrintable(QString::number(frames)));
        clock.leave(&fast);

        // Joined again with a shorter interval, the next frame comes that much sooner.
        clock.join(&slow, [&] { ++frames; }, 0.05);
        frames = 0;
        QTest::qWait(600);
        // 600 ms at 0.05 s make twelve frames, with room for one more. The lower bound of 4 is
        // still above the three allowed for the 0.25 s interval.
        QVERIFY2(frames >= 4 && frames <= 13, qPrintable(QString::number(frames)));
    }

    void manualTimeMovesOnlyWhenAdvancedAndHandsEachFrameTheSameNow() {
        FrameClock clock;
        clock.setManualTime(10);
        QObject a, b;
        std::vector<double> seen;
        clock.join(&a, [&] { seen.push_back(clock.now()); });
        clock.join(&b, [&] { seen.push_back(clock.now()); });
        QCOMPARE(clock.now(), 10.0);
        clock.advance(0.25);
        // The time is settled before the first mover is called, so 10 + 0.25 reaches both as 10.25
        // and things that move together stay in step.
        QCOMPARE(seen, (std::vector<double>{10.25, 10.25}));
        clock.advance(-1); // time never goes back
        QCOMPARE(clock.now(), 10.25);
    }

    void realTimeResumesWithoutGoingBack() {
        FrameClock clock;
        clock.setManualTime(1000);
        clock.useRealTime();
        // Real time has to carry on from the 1000 set by hand; a drop would send running
        // animations backwards.
        QVERIFY(clock.now() >= 1000);
        const double first = clock.now();
        QVERIFY(clock.now() >= first);
    }

    void aMoverMayLeaveOrJoinAnotherFromItsFrame() {
        FrameClock clock;
        clock.setManualTime(0);
        QObject once, later;
        int onceFrames = 0, laterFrames = 0;
        // The callback changes the set of movers while the clock is calling them, and uses its
        // captures after leave, so the clock must keep a running callback alive until it returns.
        // later may get its first frame in this advance or the next, hence the looser check on it.
        clock.join(&once, [&] {
            ++onceFrames;
            clock.leave(&once);
            clock.join(&later, [&] { ++laterFrames; });
        });
        clock.advance(0.016);
        clock.advance(0.016);
        QCOMPARE(onceFrames, 1);
        QVERIFY(laterFrames >= 1);
        QVERIFY(!clock.hasJoined(&once));
    }

    void aDestroyedMoverLeaves() {
        FrameClock clock;
        clock.setManualTime(0);
        auto mover = std::make_unique<QObject>();
        int frames = 0;
        clock.join(mover.get(), [&] { ++frames; });
        // Nothing calls leave here: the clock has to notice the destruction by itself, or it would
        // call back on behalf of an object that is gone.
        mover.reset();
        QVERIFY(!clock.isTicking());
        clock.advance(0.016);
        QCOMPARE(frames, 0);
    }

    void movingBlocksJoinOnlyWhileShownAndMoving() {
        FrameClock& clock = FrameClock::shared();
        Spinner spinner;
        QVERIFY(!clock.hasJoined(&spinner));
        spinner.show();
        QVERIFY(clock.hasJoined(&spinner));
        spinner.hide();
        QVERIFY(!clock.hasJoined(&spinner));

        LinearProgress bar;
        bar.show();
        QVERIFY(clock.hasJoined(&bar)); // the amount is not known: the segment sweeps
        bar.setValue(0.4);
        QVERIFY(!clock.hasJoined(&bar));
        // 0.4 of 200 fills 0 to 80. Amounts above 1 are held at the full width, so 1.5 fills 0 to
        // 200.
        QCOMPARE(LinearProgress::span(0.4, 200, 0), (std::pair<double, double>{0, 80}));
        QCOMPARE(LinearProgress::span(1.5, 200, 0), (std::pair<double, double>{0, 200}));
        const auto [from, to] = LinearProgress::span(std::nullopt, 300, 0.7);
        QVERIFY(from >= 0 && to <= 300 && to - from > 0);
        // One turn a second gives this: the two whole turns drop out, and 0.25 of 360 degrees is
        // 90.
        QCOMPARE(Spinner::angle(2.25), 90.0);
    }

    void aBounceSwellsAndSettlesThenLeavesTheClock() {
        FrameClock& clock = FrameClock::shared();
        clock.setManualTime(5);
        SymbolView shield("exclamationmark.shield.fill", 13, Qt::red);
        shield.bounce();
        QVERIFY(clock.hasJoined(&shield));
        clock.advance(SymbolView::bounceSeconds / 2);
        QVERIFY(SymbolView::bounceScale(SymbolView::bounceSeconds / 4) > 1.2);
        QVERIFY(clock.hasJoined(&shield));
        // Together with the half above, this puts the time 1.5 bounces after the start, past the
        // end, so the symbol must have left.
        clock.advance(SymbolView::bounceSeconds);
        QVERIFY(!clock.hasJoined(&shield));
        QCOMPARE(SymbolView::bounceScale(0), 1.0);
        QCOMPARE(SymbolView::bounceScale(SymbolView::bounceSeconds), 1.0);
        // The clock is shared by the whole program, so it is handed back running on real time.
        clock.useRealTime();
    }
};

QTEST_MAIN(FrameClockTests)
#include "FrameClockTests.moc"
