/*
 * Checks how VizAnimator turns successive layouts of a folder into the shapes to draw: first
 * growth, zooming in and out, ghosts, ripple, hover and tilt. The tests build a Layout, wrap it
 * with input() and pass it to frame() together with a time in seconds, so no real clock is
 * involved. An animator remembers its previous frames, which makes the order and times of the
 * calls part of each case. A raised revision announces a new layout, while repeated calls with the
 * same one only let time pass. Animators are local to their test, so no state crosses over.
 */
#include "Zelvane/Visualization/VizAnimator.h"

#include <QtTest>

#include <cmath>

using namespace zelvane;

namespace {

// The tolerance is absolute, for values that come out of easing arithmetic. QCOMPARE on doubles is
// relative, so against 0.0 it accepts nothing but zero itself.
bool near(double a, double b, double within = 1e-6) { return std::abs(a - b) <= within; }

// Each call makes a distinct node, even for the same name. A test that needs an item to be
// recognised in a second layout must keep the pointer and add that same one again.
FileNode::Ptr node(const char* name) { return FileNode::make(name, FileNode::Kind::folder, 100, 1); }

// A laid-out folder as the canvas hands it in: segments, a rectangle per segment, the frame.
struct Layout {
    std::vector<Segment> segments;
    std::vector<QRectF> rects;
    int revision = 1;
    FileNode::Ptr current;

    // The id is the index the segment is about to take, and rects grows in step, so id, segment
    // and rectangle share one position. A parent is the index of a segment added earlier.
    void add(const FileNode::Ptr& n, int depth, double start, double end, QRectF rect, std::optional<int> parent = {}) {
        const int id = static_cast<int>(segments.size());
        segments.push_back({id, n, parent, depth, start, end, HSB{0.5, 0.6, 0.7}});
        rects.push_back(rect);
    }
};

// The 600 by 400 area used in input(), less 14 on every side: 14 + 572 + 14 = 600 and 14 + 372 +
// 14 = 400.
const QRectF bounds(14, 14, 572, 372);

// The current and hovered nodes, like the collected ones, go in as raw pointers, so the caller's
// layout and nodes must stay alive while the input is in use. The defaults mean nothing hovered,
// flat, no ripple and nothing collected.
VizAnimator::Input input(const Layout& layout, const FileNode::Ptr& hovered = {}, double tiltTarget = 0,
                         int ripple = 0, std::unordered_set<VizAnimator::NodeID> collected = {}) {
    VizAnimator::Input in;
    in.segments = layout.segments;
    in.revision = layout.revision;
    in.current = layout.current.get();
    in.collected = std::move(collected);
    in.hovered = hovered.get();
    in.rippleID = ripple;
    in.tiltTarget = tiltTarget;
    in.geometry = RingGeometry(QSizeF(600, 400));
    in.rects = layout.rects;
    in.bounds = bounds;
    return in;
}

// Stands in for the caller's way of placing a shape's centre; the ghost origins below come out as
// these rectangle centres.
QPointF rectCentre(const VizShape& shape, const Segment&) { return shape.rect.center(); }

} // namespace

// The geometry is built from the same size as in input(), so ring radii can be compared with those
// of the animator.
class VizAnimatorTests : public QObject {
    Q_OBJECT
    const RingGeometry geometry{QSizeF(600, 400)};

private slots:
    void firstShowGrowsRingByRingFromTheCentre() {
        Layout layout;
        layout.current = node("root");
        layout.add(node("a"), 0, 0, 0.5, QRectF(14, 14, 286, 372));
        layout.add(node("b"), 3, 0, 0.25, QRectF(20, 20, 100, 50), 0);
        VizAnimator animator;
        const double t0 = 100;
        auto shapes = animator.frame(input(layout), t0, rectCentre);
        QCOMPARE(shapes.size(), std::size_t{2});
        // A ring of no thickness on its own inner edge, the rectangle at 60 % about its centre.
        QCOMPARE(shapes[0].alpha, 0.0);
        QCOMPARE(shapes[0].outer, geometry.rings[0].inner);
        // At 60 % a fifth of each side is cut off at either end: 0.2 · 286 = 57.2 and 0.2 · 372 =
        // 74.4, leaving 171.6 by 223.2.
        QCOMPARE(shapes[0].rect, QRectF(14 + 57.2, 14 + 74.4, 171.6, 223.2));
        QVERIFY(animator.isBusy());

        // Ease-out over 0.45 s: at half time 1 − 0.5³ of the way.
        shapes = animator.frame(input(layout), t0 + 0.225, rectCentre);
        QVERIFY(near(shapes[0].alpha, 0.875));
        QCOMPARE(shapes[1].alpha, 0.0); // depth 3 waits 0.27 s
        shapes = animator.frame(input(layout), t0 + 0.27, rectCentre);
        QCOMPARE(shapes[1].alpha, 0.0);
        shapes = animator.frame(input(layout), t0 + 0.45, rectCentre);
        QCOMPARE(shapes[0].alpha, 1.0);
        QCOMPARE(shapes[0].outer, geometry.rings[0].outer);
        QVERIFY(shapes[1].alpha > 0 && shapes[1].alpha < 1);
        QVERIFY(animator.isBusy());
        // Depth 3 waits 0.27 s and then grows for 0.45 s, so it is done at 0.72 s, just before
        // this frame.
        shapes = animator.frame(input(layout), t0 + 0.73, rectCentre);
        QCOMPARE(shapes[1].alpha, 1.0);
        QCOMPARE(shapes[1].rect, layout.rects[1]);
        QVERIFY(!animator.isBusy());
    }

    // With no segments there is nothing to grow, so only a tilt that has yet to reach its target
    // can ask for more frames.
    void emptyFirstFrameIsBusyOnlyWhileTilting() {
        Layout empty;
        VizAnimator flat;
        QVERIFY(flat.frame(input(empty), 1, rectCentre).empty());
        QVERIFY(!flat.isBusy());
        VizAnimator tilting;
        tilting.frame(input(empty, {}, 1), 1, rectCentre);
        QVERIFY(tilting.isBusy());
    }

    void zoomingInUnfoldsTheChartFromTheOldWedge() {
        const auto root = node("root");
        const auto folder = node("folder");
        Layout before;
        before.current = root;
        before.add(node("other"), 0, 0, 0.5, QRectF(14, 14, 286, 372));
        before.add(folder, 0, 0.5, 0.75, QRectF(300, 14, 286, 186));
        before.add(node("inside"), 1, 0.5, 0.7, QRectF(302, 16, 200, 182), 1);
        VizAnimator animator;
        animator.frame(input(before), 0, rectCentre);
        animator.frame(input(before), 1, rectCentre); // growth over

        Layout after;
        after.revision = 2;
        after.current = folder;
        // The same node as in the old layout, but its start is worked out from the folder's wedge
        // and not from where it sat. The rectangle shows it: the folder is half of bounds each
        // way, so 400 by 372 becomes 200 by 186 at (300, 14), not the old 200 by 182 at (302, 16).
        after.add(before.segments[2].node, 0, 0, 0.8, QRectF(14, 14, 400, 372));
        after.add(node("deep"), 4, 0.8, 1, QRectF(414, 14, 172, 372));
        auto shapes = animator.frame(input(after), 2, rectCentre);
        // Folded into the folder's old wedge, one ring further out than where it sat.
        QVERIFY(near(shapes[0].start, 0.5) && near(shapes[0].end, 0.5 + 0.8 * 0.25));
        QCOMPARE(shapes[0].inner, geometry.rings[1].inner);
        QCOMPARE(shapes[0].outer, geometry.rings[1].outer);
        QCOMPARE(shapes[0].alpha, 1.0);
        QCOMPARE(shapes[0].rect, VizAnimator::map(after.rects[0], bounds, before.rects[1]));
        QCOMPARE(shapes[1].alpha, 0.0); // would land beyond the last ring
        QCOMPARE(shapes[1].inner, geometry.radii(5).inner);

        // Ease-in-out over 0.55 s: a quarter of the way in time is 4 · 0.25³ of the way.
        shapes = animator.frame(input(after), 2 + 0.1375, rectCentre);
        QVERIFY(near(shapes[0].start, 0.5 * (1 - 0.0625)));
        // Three quarters of the time mirrors the first quarter: 1 − 4 · 0.25³ = 0.9375 of the way.
        shapes = animator.frame(input(after), 2 + 0.4125, rectCentre);
        QVERIFY(near(shapes[0].start, 0.5 * (1 - 0.9375)));
        shapes = animator.frame(input(after), 2 + 0.56, rectCentre);
        QCOMPARE(shapes[0].start, 0.0);
        QVERIFY(!animator.isBusy());
    }

    void zoomingOutSpreadsTheFormerFolderFromTheFullTurn() {
        const auto root = node("root");
        const auto folder = node("folder");
        const auto inside = node("inside");
        Layout before;
        before.current = folder;
        before.add(inside, 0, 0, 1, QRectF(14, 14, 572, 372));
        VizAnimator animator;
        animator.frame(input(before), 0, rectCentre);

        Layout after;
        after.revision = 2;
        after.current = root;
        after.add(node("other"), 0, 0, 0.5, QRectF(14, 14, 286, 372));
        after.add(folder, 0, 0.5, 0.75, QRectF(300, 14, 286, 186));
        after.add(inside, 1, 0.5, 0.625, QRectF(302, 16, 143, 182), 1);
        const auto shapes = animator.frame(input(after), 5, rectCentre);
        // Positions are taken relative to the folder's new wedge, 0.5 to 0.75: (0.5 − 0.5) / 0.25
        // = 0 and (0.625 − 0.5) / 0.25 = 0.5. The item filled the full turn before, yet starts
        // from this half.
        QCOMPARE(shapes[2].start, 0.0);
        QCOMPARE(shapes[2].end, 0.5);
        QCOMPARE(shapes[2].inner, geometry.rings[0].inner); // the ring it filled before
        QCOMPARE(shapes[2].alpha, 1.0);
        QCOMPARE(shapes[2].rect, VizAnimator::map(after.rects[2], after.rects[1], bounds));
        // Shapes that lay outside the former folder come from nowhere: no ring, invisible.
        QCOMPARE(shapes[1].alpha, 0.0);
        QCOMPARE(shapes[1].start, 0.0);
        QCOMPARE(shapes[1].end, 1.0);
        QCOMPARE(shapes[1].inner, shapes[1].outer);
        QCOMPARE(shapes[0].alpha, 0.0);
        QCOMPARE(shapes[0].end, 0.0);
    }

    // Neither folder appears in the other's layout, so there is no wedge to unfold from. Angles
    // and rectangle are final from the first frame, with no 60 % start and no wait for depth 1;
    // only alpha moves, and halfway through 0.55 s it is 4 · 0.5³ = 0.5.
    void anUnrelatedFolderFadesInPlace() {
        Layout before;
        before.current = node("one");
        before.add(node("a"), 0, 0, 1, bounds);
        VizAnimator animator;
        animator.frame(input(before), 0, rectCentre);
        Layout after;
        after.revision = 2;
        after.current = node("two");
        after.add(node("b"), 1, 0.2, 0.6, QRectF(20, 20, 50, 50));
        auto shapes = animator.frame(input(after), 3, rectCentre);
        QCOMPARE(shapes[0].alpha, 0.0);
        QCOMPARE(shapes[0].start, 0.2);
        QCOMPARE(shapes[0].rect, after.rects[0]);
        shapes = animator.frame(input(after), 3.275, rectCentre);
        QVERIFY(near(shapes[0].alpha, 0.5));
    }

    void aNewRevisionMidTransitionStartsFromTheLastTargets() {
        Layout layout;
        layout.current = node("root");
        const auto a = node("a");
        layout.add(a, 0, 0, 0.5, QRectF(14, 14, 286, 372));
        VizAnimator animator;
        animator.frame(input(layout), 0, rectCentre);
        const auto drawn = animator.frame(input(layout), 0.1, rectCentre);
        QVERIFY(drawn[0].alpha < 1); // still growing

        Layout relaid = layout;
        relaid.revision = 2;
        relaid.segments[0].end = 0.75;
        // Same time as the frame before, so the new transition is at its very start and shows
        // where it sets out from.
        const auto shapes = animator.frame(input(relaid), 0.1, rectCentre);
        QCOMPARE(shapes[0].alpha, 1.0); // the old target, not the half-grown shape
        QCOMPARE(shapes[0].end, 0.5);
        QCOMPARE(shapes[0].outer, geometry.rings[0].outer);
    }

    void collectedItemsLeaveAGhostForAShortWhile() {
        Layout before;
        before.current = node("root");
        const auto big = node("big");
        const auto tiny = node("tiny");
        const auto gone = node("gone");
        const auto kept = node("kept");
        before.add(big, 0, 0, 0.4, QRectF(14, 14, 300, 300));
        before.add(tiny, 0, 0.4, 0.5, QRectF(314, 14, 4, 4));
        before.add(gone, 0, 0.5, 0.6, QRectF(318, 14, 50, 50));
        before.add(kept, 0, 0.6, 1, QRectF(368, 14, 200, 200));
        before.segments[1].color = HSB{0.1, 0.2, 0.3};
        VizAnimator animator;
        animator.frame(input(before), 0, rectCentre);

        Layout after;
        after.revision = 2;
        after.current = before.current;
        // The kept item moves from index 3 to index 0 and still starts from its old angles, so old
        // and new shapes are paired by node and not by id.
        after.add(kept, 0, 0, 1, bounds);
        const auto shapes = animator.frame(input(after, {}, 0, 0, {big.get(), tiny.get()}), 2, rectCentre);
        QCOMPARE(shapes[0].end, 1.0); // kept starts whole from its old shape
        QCOMPARE(shapes[0].start, 0.6);
        const auto& ghosts = animator.ghosts();
        QCOMPARE(ghosts.size(), std::size_t{2}); // `gone` vanished uncollected: no ghost
        QCOMPARE(ghosts[0].origin, QPointF(164, 164));
        // Sides of 300 and 4 give radii of 34 and 9, so the radius does not grow in proportion to
        // the rectangle.
        QCOMPARE(ghosts[0].radius, 34.0);
        QCOMPARE(ghosts[1].radius, 9.0);
        QCOMPARE(ghosts[1].color, (HSB{0.1, 0.2, 0.3}));
        QCOMPARE(ghosts[1].start, 2.0);

        // The collected set is handed in only once, with the new revision; the ghosts outlive it
        // by themselves. They began at 2.0 and last 0.6 s, so 2.59 still has them and 2.61 does
        // not.
        animator.frame(input(after), 2.59, rectCentre);
        QCOMPARE(animator.ghosts().size(), std::size_t{2});
        animator.frame(input(after), 2.61, rectCentre);
        QVERIFY(animator.ghosts().empty());
        QVERIFY(!animator.isBusy());
    }

    void theRippleRisesRingAfterRing() {
        Layout layout;
        layout.current = node("root");
        layout.add(node("near"), 0, 0, 0.5, QRectF(14, 14, 286, 372));
        layout.add(node("far"), 5, 0.5, 1, QRectF(300, 14, 286, 372));
        VizAnimator animator;
        animator.frame(input(layout, {}, 0, 7), 0, rectCentre); // the first counter seen never ripples
        // Growth must be over before the ripple is tested, or isBusy() would say nothing about it.
        // Depth 5 waits 0.45 s and grows for 0.45 s, so 1 s is enough.
        auto shapes = animator.frame(input(layout, {}, 0, 7), 1, rectCentre);
        QCOMPARE(shapes[0].lift, 0.0);
        QVERIFY(!animator.isBusy());

        const double r = 4;
        shapes = animator.frame(input(layout, {}, 0, 8), r, rectCentre);
        QVERIFY(animator.isBusy());
        shapes = animator.frame(input(layout, {}, 0, 8), r + 0.2, rectCentre);
        QVERIFY(near(shapes[0].lift, 0.4)); // the inner ring at its crest
        QCOMPARE(shapes[1].lift, 0.0);
        shapes = animator.frame(input(layout, {}, 0, 8), r + 0.45, rectCentre);
        // Compared with a small limit because 4 + 0.45 − 4 is not exactly 0.45 in floating point,
        // and a trace of lift may already show. The crest follows 0.2 s later, as for the inner
        // ring.
        QVERIFY(shapes[1].lift < 1e-9); // depth 5 starts rising only now
        shapes = animator.frame(input(layout, {}, 0, 8), r + 0.65, rectCentre);
        QVERIFY(near(shapes[1].lift, 0.4));
        shapes = animator.frame(input(layout, {}, 0, 8), r + 0.8, rectCentre);
        QVERIFY(shapes[1].lift > 0 && animator.isBusy());
        animator.frame(input(layout, {}, 0, 8), r + 0.9, rectCentre);
        QVERIFY(!animator.isBusy());
    }

    void hoverSpringsSettleAndLetGo() {
        Layout layout;
        layout.current = node("root");
        const auto a = node("a");
        layout.add(a, 0, 0, 1, bounds);
        VizAnimator animator;
        double t = 0;
        animator.frame(input(layout, a), t, rectCentre);
        std::vector<VizShape> shapes;
        // Two seconds in steps of 1/60, enough for growth and spring alike. The spring has to land
        // on its target and stop: a remainder that only kept shrinking would fail the comparison
        // with 0.0 below and keep the animator busy.
        for (int i = 0; i < 120; ++i) shapes = animator.frame(input(layout, a), t += 1.0 / 60, rectCentre);
        QCOMPARE(shapes[0].hover, 1.0);
        QVERIFY(!animator.isBusy());
        shapes = animator.frame(input(layout), t += 1.0 / 60, rectCentre);
        QVERIFY(shapes[0].hover < 1 && animator.isBusy());
        for (int i = 0; i < 120; ++i) shapes = animator.frame(input(layout), t += 1.0 / 60, rectCentre);
        QCOMPARE(shapes[0].hover, 0.0);
        QVERIFY(!animator.isBusy());
    }

    void aLongGapStepsOneThirtiethAndAnEarlierNowStepsNothing() {
        Layout layout;
        layout.current = node("root");
        const auto a = node("a");
        layout.add(a, 0, 0, 1, bounds);
        VizAnimator animator;
        animator.frame(input(layout, a, 1), 10, rectCentre);
        QCOMPARE(animator.tilt(), 0.0); // the first frame steps nothing
        auto shapes = animator.frame(input(layout, a, 1), 12, rectCentre);
        // Two seconds have passed but 1/30 s is stepped, so the tilt moves 7 · 1/30 ≈ 0.233
        // towards 1.
        QVERIFY(near(animator.tilt(), 7.0 / 30));
        // The velocity is updated before the value: 420 / 30 = 14, then 14 / 30 ≈ 0.467. Moving
        // the value first would leave it at 0 after this step.
        QVERIFY(near(shapes[0].hover, 420.0 / 900)); // velocity 14, then value 14 / 30
        shapes = animator.frame(input(layout, a, 1), 11, rectCentre);
        QVERIFY(near(animator.tilt(), 7.0 / 30));
        QVERIFY(near(shapes[0].hover, 420.0 / 900));
    }

    void mapMovesBetweenFramesUnlessTheSourceIsEmpty() {
        // The offset of 10 is a tenth of the source, so it becomes 5 across and 1 down; the size
        // of 20 is a fifth, so it becomes 10 by 2. A source without width gives no scale, and the
        // rectangle comes back unchanged.
        QCOMPARE(VizAnimator::map(QRectF(10, 10, 20, 20), QRectF(0, 0, 100, 100), QRectF(100, 200, 50, 10)),
                 QRectF(105, 201, 10, 2));
        QCOMPARE(VizAnimator::map(QRectF(1, 2, 3, 4), QRectF(0, 0, 0, 100), QRectF(5, 5, 5, 5)), QRectF(1, 2, 3, 4));
    }

    void segmentsWithoutARectangleStayInvisible() {
        Layout layout;
        layout.current = node("root");
        layout.add(node("a"), 0, 0, 0.5, bounds);
        layout.add(node("b"), 0, 0.5, 1, bounds);
        layout.rects.pop_back(); // a list one short
        VizAnimator animator;
        for (double t : {0.0, 1.0}) {
            const auto shapes = animator.frame(input(layout), t, rectCentre);
            // A segment without a rectangle still gets its shape, so shapes keep the same indices
            // as the segments.
            QCOMPARE(shapes.size(), std::size_t{2});
            QCOMPARE(shapes[1].alpha, 0.0);
        }
        QCOMPARE(animator.frame(input(layout), 1.0, rectCentre)[0].alpha, 1.0);

        Layout stale = layout;
        stale.revision = 2;
        // The list is complete again, so what sets the second segment apart now is its id alone.
        stale.rects.push_back(bounds);
        stale.segments[1].id = 40; // an id that is not its place
        const auto shapes = animator.frame(input(stale), 2, rectCentre);
        QCOMPARE(shapes[1].alpha, 0.0);
    }
};

// Supplies main() and runs the private slots. The moc include has to follow the class, because
// Q_OBJECT is used in a source file and the generated code needs the full definition.
QTEST_MAIN(VizAnimatorTests)
#include "VizAnimatorTests.moc"
