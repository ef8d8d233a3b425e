/*
 * Checks how a cat's pose follows from the moment it is asked for, the pointer and a stream of
 * random draws. The brain keeps state between calls: the tests feed pose() chosen moments near t =
 * 1000, then read both the returned pose and the brain's public fields. The first call sets up the
 * timers for acts, blinks and ear twitches; later calls fire those that have come due, and a
 * firing timer takes its draws from the script. Which timer gets a scripted value thus hangs on
 * their order within a frame: the act draws first, then the twitch.
 */
#include "Zelvane/Report/CatBrain.h"

#include <QtTest>

#include <cmath>
#include <deque>
#include <memory>

using zelvane::CatBrain;
using zelvane::CatPose;
using Act = CatBrain::Act;

// Lets Act pass through QVariant, on which the test table's columns and QFETCH are built. The
// macro must stand outside any namespace, hence its place above the unnamed one.
Q_DECLARE_METATYPE(CatBrain::Act)

namespace {

// A brain whose random draws are read from a list, in the order the brain asks for them
// (0.5 once the list runs out), so every timer it schedules is known.
struct ScriptedBrain {
    // Shared with the lambda, so values added by script() after the brain is built still reach it.
    // Declared before brain because members are initialised in order and the lambda copies this
    // pointer.
    std::shared_ptr<std::deque<double>> draws = std::make_shared<std::deque<double>>();
    CatBrain brain{[d = draws] {
        if (d->empty()) return 0.5;
        const double value = d->front();
        d->pop_front();
        return value;
    }};
    // Appends, so values not yet drawn come out before the new ones. Scripting right before the
    // pose() under test keeps earlier frames on 0.5.
    void script(std::initializer_list<double> values) { draws->insert(draws->end(), values); }
};

// An absolute margin for results of sums and sines. QCOMPARE on doubles is relative, so close to
// zero it would reject plain rounding.
bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

} // namespace

class CatBrainTests : public QObject {
    Q_OBJECT
private slots:
    // Pointer offsets are divided by 260 and clamped to ±1: 520 gives 2, held to 1, and -1000 is
    // held to -1. The head shifts 1.4 units per unit of gaze. The first act, blink and twitch fall
    // due 2.5, 1.2 and 3 seconds after the first call, even though a pending act is already
    // running.
    void aFreshBrainStartsAPendingActAndSchedulesItsTimers() {
        ScriptedBrain s;
        s.brain.pending = Act::groom;
        const CatPose pose = s.brain.pose(1000, QPointF(520, -1000));
        QCOMPARE(s.brain.act, Act::groom);
        QCOMPARE(s.brain.actStart, 1000.0);
        QCOMPARE(s.brain.actLength, 3.4);
        QVERIFY(!s.brain.pending);
        QCOMPARE(s.brain.nextAct, 1002.5);
        QCOMPARE(s.brain.nextBlink, 1001.2);
        QCOMPARE(s.brain.nextTwitch, 1003.0);
        // No blink and no twitch in the first pose; the gaze jumps to the clamped pointer.
        QCOMPARE(pose.eyeOpen, 1.0);
        QVERIFY(near(pose.earLeft, 0.03 * std::sin(0.7 * 1000)));
        QVERIFY(near(pose.earRight, 0.03 * std::sin(0.8 * 1000 + 1)));
        QCOMPARE(pose.gaze, QPointF(1, -1));
        QCOMPARE(s.brain.gaze, QPointF(1, -1));
        QVERIFY(near(pose.headShift.x(), 1.4));
    }

    // The blink due at 1001.2 fires in the first of the two calls at 1001.3 and moves nextBlink
    // on. The second call must find nothing due, or it would schedule the blink again.
    void theSameMomentTwiceGivesTheSamePose() {
        ScriptedBrain s;
        s.brain.pose(1000, std::nullopt);
        const CatPose first = s.brain.pose(1001.3, QPointF(100, 40)); // the first blink is due
        const double nextBlink = s.brain.nextBlink;
        const CatPose second = s.brain.pose(1001.3, QPointF(-300, 200));
        QCOMPARE(second, first); // dt is 0: the gaze does not move towards the new pointer
        QCOMPARE(s.brain.nextBlink, nextBlink);
    }

    // After 0.1 s the gaze has covered 7 × 0.1 = 0.7 of the way to the right, so any step towards
    // the pointer on the left would show. A negative time step must not push the gaze backwards,
    // yet lastTime does take the earlier moment.
    void anEarlierMomentHoldsTheGazeAndFiresNoTimer() {
        ScriptedBrain s;
        s.brain.pose(1000, QPointF(0, 0));
        s.brain.pose(1000.1, QPointF(260, 0));
        const QPointF gaze = s.brain.gaze;
        const CatBrain before = s.brain;
        const CatPose pose = s.brain.pose(990, QPointF(-260, 0));
        QCOMPARE(pose.gaze, gaze);
        QCOMPARE(s.brain.nextAct, before.nextAct);
        QCOMPARE(s.brain.nextBlink, before.nextBlink);
        QCOMPARE(s.brain.nextTwitch, before.nextTwitch);
        QCOMPARE(s.brain.act, Act::idle);
        QCOMPARE(s.brain.lastTime, 990.0);
    }

    // At 1004 the frame is past nextAct, but a running act holds back the next draw. An act that
    // runs out sets a new gap; one stopped by a pending idle leaves the old nextAct of 1002.5 in
    // place.
    void aPendingIdleStopsTheActWithoutRenewingTheGap() {
        ScriptedBrain s;
        s.brain.pending = Act::sleep;
        s.brain.pose(1000, std::nullopt);
        s.brain.pose(1004, std::nullopt); // asleep, past the first nextAct of 1002.5
        s.brain.pending = Act::idle;
        s.brain.pose(1005, std::nullopt);
        QCOMPARE(s.brain.act, Act::idle);
        QCOMPARE(s.brain.actLength, 1.0);
        QCOMPARE(s.brain.nextAct, 1002.5);
        // The gap already lies in the past, so the very next frame draws an act: 0.0 picks purr.
        s.script({0.0});
        s.brain.pose(1005.1, std::nullopt);
        QCOMPARE(s.brain.act, Act::purr);
        QCOMPARE(s.brain.actStart, 1005.1);
    }

    // The frame at exactly actStart + actLength still belongs to the act; a later one ends it. The
    // new gap runs from the frame that notices the end: 1003.25 + 3.5 = 1006.75, not from 1003.2.
    // Here actStart and actLength keep the finished act's values.
    void anActShowsItsLastMomentAndEndsRightAfter() {
        ScriptedBrain s;
        s.brain.pending = Act::purr;
        s.brain.pose(1000, std::nullopt);
        const CatPose last = s.brain.pose(1000 + 3.2, std::nullopt);
        QCOMPARE(s.brain.act, Act::purr);
        QCOMPARE(last.hearts, 1.0);      // progress 1
        QCOMPARE(last.contentEyes, 0.0); // env 0
        s.script({0.25}); // the next gap: 2.5 + 0.25 × 4
        const CatPose after = s.brain.pose(1003.25, std::nullopt);
        QCOMPARE(s.brain.act, Act::idle);
        QCOMPARE(s.brain.actStart, 1000.0);
        QCOMPARE(s.brain.actLength, 3.2);
        QVERIFY(near(s.brain.nextAct, 1003.25 + 3.5));
        QCOMPARE(after.hearts, 0.0);
    }

    // r 3 sits on the border right after purr's slots 0 to 2; the halves aim at the middle of a
    // slot, clear of rounding. A draw of exactly 1 gives r = 14, one past the last slot, and must
    // still come out as sleep.
    void pickedActsFollowTheirWeights_data() {
        QTest::addColumn<double>("draw");
        QTest::addColumn<Act>("act");
        // r = ⌊14 u⌋ walks purr 3, groom 3, yawn 2, lookAround 3, slowBlink 2, sleep 1.
        QTest::newRow("r 0") << 0.0 << Act::purr;
        QTest::newRow("r 2") << 2.5 / 14 << Act::purr;
        QTest::newRow("r 3") << 3.0 / 14 << Act::groom;
        QTest::newRow("r 6") << 6.5 / 14 << Act::yawn;
        QTest::newRow("r 8") << 8.5 / 14 << Act::lookAround;
        QTest::newRow("r 11") << 11.5 / 14 << Act::slowBlink;
        QTest::newRow("r 13") << 13.5 / 14 << Act::sleep;
        QTest::newRow("u 1") << 1.0 << Act::sleep;
    }
    // At 1002.6 the blink of 1001.2 is overdue as well. The single scripted draw reaches the act
    // only because acts draw first.
    void pickedActsFollowTheirWeights() {
        QFETCH(double, draw);
        QFETCH(Act, act);
        ScriptedBrain s;
        s.brain.pose(1000, std::nullopt);
        s.script({draw});
        s.brain.pose(1002.6, std::nullopt);
        QCOMPARE(s.brain.act, act);
        QCOMPARE(s.brain.actLength, CatBrain::lengths().of(act));
    }

    // Idle has no entry of its own, so indexing gives an empty value while of() falls back to 1
    // second.
    void lengthsTable() {
        const auto& lengths = CatBrain::lengths();
        QVERIFY(!lengths[Act::idle]);
        QCOMPARE(lengths.of(Act::idle), 1.0);
        QCOMPARE(lengths.of(Act::sleep), 9.0);
        QCOMPARE(lengths.of(Act::joy), 1.6);
        QCOMPARE(lengths.of(Act::slowBlink), 1.4);
    }

    // A blink lasts 0.16 s: 1001.33 is 0.08 s in, so b = 0.5, and 1001.42 is past its end. The
    // shortened gap is 4.1 × 0.15 = 0.615, which makes the next blink due at 1001.865, just before
    // the frame at 1001.9. The frames stay below 1002.5, or an act would take the scripted draws.
    void blinksCloseTheEyesAndSometimesComeTwice() {
        ScriptedBrain s;
        s.brain.pose(1000, std::nullopt);
        // Due at 1001.2: gap 2.2 + 0.5 × 3.8 = 4.1, and a second draw below 0.15 shortens it.
        s.script({0.5, 0.1});
        const CatPose start = s.brain.pose(1001.25, std::nullopt);
        QCOMPARE(s.brain.blinkStart, 1001.25);
        QVERIFY(near(s.brain.nextBlink, 1001.25 + 4.1 * 0.15));
        QCOMPARE(start.eyeOpen, 1.0); // b = 0
        const CatPose middle = s.brain.pose(1001.33, std::nullopt);
        QVERIFY(middle.eyeOpen < 1e-9); // b = 0.5: fully shut
        const CatPose after = s.brain.pose(1001.42, std::nullopt);
        QCOMPARE(after.eyeOpen, 1.0);
        s.script({0.5, 0.9});
        s.brain.pose(1001.9, std::nullopt);
        QVERIFY(near(s.brain.nextBlink, 1001.9 + 4.1));
    }

    void earTwitchesGoToTheDrawnEar() {
        ScriptedBrain s;
        s.brain.pose(1000, std::nullopt);
        // The first act is drawn first (0.0: purr, which leaves the ears alone), then the
        // twitch: the right ear (not below 0.5), the next one 3.5 s later.
        s.script({0.0, 0.9, 0.0});
        s.brain.pose(1003.01, std::nullopt);
        QVERIFY(!s.brain.twitchLeft);
        QVERIFY(near(s.brain.nextTwitch, 1006.51));
        // An eighth into the 0.32 s twitch the fast factor is sin(π/2) = 1, so the right ear turns
        // about 0.122 on top of its slow sway. The left ear shows the sway alone.
        const double t = 1003.01 + 0.32 * 0.125;
        const CatPose pose = s.brain.pose(t, std::nullopt);
        const double twitch = 0.32 * std::sin(M_PI * 0.125) * std::sin(4 * M_PI * 0.125);
        QVERIFY(near(pose.earRight, 0.03 * std::sin(0.8 * t + 1) + twitch));
        QVERIFY(near(pose.earLeft, 0.03 * std::sin(0.7 * t)));
    }

    // k is 7 × the gap since the last frame, held at 1. Without that cap the two-second pause
    // would give 14 and throw the gaze far past the pointer.
    void theGazeEasesByFrameGap_data() {
        QTest::addColumn<double>("gap");
        QTest::addColumn<double>("k");
        QTest::newRow("30 a second") << 1.0 / 30 << 7.0 / 30;
        QTest::newRow("8 a second") << 0.125 << 0.875;
        QTest::newRow("a seventh") << 1.0 / 7 << 1.0;
        QTest::newRow("a long pause") << 2.0 << 1.0;
    }
    void theGazeEasesByFrameGap() {
        QFETCH(double, gap);
        QFETCH(double, k);
        ScriptedBrain s;
        s.brain.pose(1000, QPointF(0, 0));
        // The pointer maps to (130 / 260, -52 / 260) = (0.5, -0.2), and the gaze starts from zero,
        // so one step is k times that.
        const CatPose pose = s.brain.pose(1000 + gap, QPointF(130, -52));
        QVERIFY(near(pose.gaze.x(), 0.5 * k));
        QVERIFY(near(pose.gaze.y(), -0.2 * k));
    }

    void actsShapeThePose() {
        // Halfway through each act, where its envelope is 1.
        const auto halfway = [](Act act) {
            // A new brain for each act: the first call starts the pending act and the second lands
            // on its middle, with no state left from the act before.
            ScriptedBrain s;
            s.brain.pending = act;
            s.brain.pose(1000, QPointF(0, 0));
            return s.brain.pose(1000 + CatBrain::lengths().of(act) / 2, QPointF(0, 0));
        };
        const CatPose joy = halfway(Act::joy);
        QCOMPARE(joy.contentEyes, 1.0);
        QCOMPARE(joy.hearts, 0.5);
        QVERIFY(joy.lift < 1e-9); // |sin π| at the middle of its two hops
        const CatPose sleep = halfway(Act::sleep);
        QCOMPARE(sleep.sleep, 1.0);
        QCOMPARE(sleep.bodyDrop, 1.2);
        QCOMPARE(sleep.headShift.y(), 4.0);
        QVERIFY(near(sleep.breathe, std::sin(2 * M_PI * 1004.5 / 5.0)));
        const CatPose yawn = halfway(Act::yawn);
        QCOMPARE(yawn.mouthOpen, 1.0);
        QCOMPARE(yawn.eyeOpen, 0.0);
        QCOMPARE(yawn.headShift.y(), -2.5);
        const CatPose groom = halfway(Act::groom);
        QCOMPARE(groom.paw, 1.0);
        QCOMPARE(groom.contentEyes, 0.85);
        // This is taken at 1000.7, before the first blink at 1001.2, so 0.08 is the act's own
        // doing.
        const CatPose slowBlink = halfway(Act::slowBlink);
        QVERIFY(near(slowBlink.eyeOpen, 0.08));
    }

    // Two brains, since asking for a pose changes the brain that gives it. Both draw 0.5
    // throughout, so a difference could come only from the added mood and speaking arguments.
    void theSpeakingOverloadChangesNothing() {
        ScriptedBrain a;
        ScriptedBrain b;
        a.brain.pending = b.brain.pending = Act::purr;
        for (const double t : {1000.0, 1000.5, 1001.0}) {
            QCOMPARE(b.brain.pose(t, CatBrain::Mood::happy, QPointF(60, 30), true), a.brain.pose(t, QPointF(60, 30)));
        }
    }
};

QTEST_MAIN(CatBrainTests)
#include "CatBrainTests.moc"
