/*
 * Paints small charts into off-screen images, then reads pixels back or compares whole pictures,
 * and checks the geometry behind them by direct calls. A test builds segments (what is shown) and
 * shapes or rectangles (where it is shown) as parallel lists matched by index, so their order must
 * stay the same. These go with a morph from sunburst (0) to treemap (1) and a tilt into a frame,
 * which is drawn or hit-tested. Where the drawing takes a shortcut, such as kept outlines or
 * direct filling, its picture is held against one painted the plain way. A painter has to finish
 * before its image is examined.
 */
#include "Zelvane/UI/Theme.h"
#include "Zelvane/Visualization/CanvasDrawing.h"
#include "Zelvane/Visualization/TiltedDrawing.h"
#include "ZelvaneCore/Layout/SunburstLayout.h"
#include "ZelvaneCore/Layout/TreemapLayout.h"
#include "Fixtures/LayoutTrees.h"

#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>

using namespace zelvane;

namespace {

// The bound itself counts as near, and a NaN on either side fails the check.
bool near(double a, double b, double within = 0.01) { return std::abs(a - b) <= within; }

// Compares the 8-bit red, green and blue channels one by one and ignores alpha. A tolerance of 0
// asks for the exact colour, which is how the tests show that a spot was left unpainted.
bool close(QColor a, QColor b, int within = 3) {
    return std::abs(a.red() - b.red()) <= within && std::abs(a.green() - b.green()) <= within &&
           std::abs(a.blue() - b.blue()) <= within;
}

QString describe(QColor c) { return QString("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

// The size is in points, and the image gets size × dpr pixels, so a painter on it still works in
// points. The floor of 1 × 1 keeps an empty size from giving a null image, which cannot be painted
// on.
QImage canvas(QSizeF size, double dpr = 1) {
    QImage image((size * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Theme::background());
    return image;
}

// Takes a point in the painter's coordinates and scales it to the pixel that covers it. The cast
// cuts off the fraction, so at dpr 1 x = 99.2 reads column 99, the one just left of an edge at
// 100.
QColor pixel(const QImage& image, QPointF at) {
    const double dpr = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(at.x() * dpr), static_cast<int>(at.y() * dpr));
}

QPointF polar(const RingGeometry& g, double fraction, double radius) {
    const double a = fraction * 2 * std::numbers::pi - std::numbers::pi / 2;
    return g.center + QPointF(std::cos(a), std::sin(a)) * radius;
}

// The parent is the id of another segment, not a pointer, and stays empty for the first ring. The
// ids used here equal the positions in the list.
Segment segment(int id, int depth, double start, double end, HSB color = {0.6, 0.5, 0.5},
                std::optional<int> parent = {}, const char* name = "item") {
    return {id, FileNode::make(name, FileNode::Kind::file, 1'234'000, 1), parent, depth, start, end, color};
}

// Counts in device pixels, not points, and walks over the size of a, so b must be at least as
// large. Pixels inside the rectangle are left out of the count. The default rectangle is empty and
// contains nothing, so the whole image is compared.
int countDiffering(const QImage& a, const QImage& b, QRect outside = {}) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!outside.contains(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data supplies the rows for
// the slot of the same name, which then runs once per row and reads its values with QFETCH.
class CanvasDrawingTests : public QObject {
    Q_OBJECT
    const QSizeF size{600, 400};
    // Built from size, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    const RingGeometry geometry{size};

    // Draws one frame without ghosts at time 0 on a fresh background. The defaults give the flat
    // chart at one pixel per point.
    QImage paint(std::span<const Segment> segments, std::span<const VizShape> shapes, double morph, double tilt = 0,
                 double dpr = 1) {
        QImage image = canvas(size, dpr);
        QPainter p(&image);
        CanvasDrawing::draw(p, {size, geometry, segments, shapes, morph, tilt, {}, 0});
        return image;
    }

private slots:
    // What a point hits is read from the frame alone: flat, raised by the tilt, in the treemap,
    // and nothing in the middle of a morph.
    void aPointHitsWhatTheFrameShows() {
        // Segment 2 is a child of segment 0 and covers half of its arc in the next ring. Its
        // rectangle likewise lies inside rectangle 0, so both looks have a place where parent and
        // child compete for the hit.
        const std::vector<Segment> segments{segment(0, 0, 0, 0.5), segment(1, 0, 0.5, 1), segment(2, 1, 0, 0.25, {}, 0)};
        const std::vector<QRectF> rects{{10, 10, 200, 200}, {220, 10, 200, 200}, {20, 20, 50, 50}};
        // Aims at the middle of a ring's thickness, well away from the edges, so rounding cannot
        // move the point into a neighbouring ring.
        const auto middle = [&](double fraction, int depth) {
            return polar(geometry, fraction, (geometry.radii(depth).inner + geometry.radii(depth).outer) / 2);
        };
        // Hit points for the tilted chart go through the same projection as the drawing, lifted to
        // the height of their ring. The hit test must undo squash and lift together to find the
        // segment again.
        const Projection raised = Projection::make(geometry, size.width(), 1);
        const auto raisedMiddle = [&](double fraction, int depth) {
            const auto ring = geometry.radii(depth);
            return raised.point(fraction * 2 * std::numbers::pi - std::numbers::pi / 2, (ring.inner + ring.outer) / 2,
                                Projection::ringHeight(depth));
        };
        using Kind = CanvasDrawing::HitKind;
        // The treemap points follow from the rectangles: (30, 30) lies in both 0 and 2 and must
        // give the deeper one, while (100, 150) lies in 0 only, as rectangle 2 ends at 70. In the
        // outer ring, fraction 0.4 is past the child's end at 0.25 and hits nothing.
        const struct {
            const char* name;
            double morph;
            double tilt;
            QPointF at;
            Kind kind;
            int segment; // -1: no node
        } cases[] = {
            {"first half", 0, 0, middle(0.25, 0), Kind::node, 0},
            {"second half", 0, 0, middle(0.75, 0), Kind::node, 1},
            {"outer ring", 0, 0, middle(0.1, 1), Kind::node, 2},
            {"outer ring, empty", 0, 0, middle(0.4, 1), Kind::nothing, -1},
            {"centre", 0, 0, geometry.center, Kind::core, -1},
            {"corner", 0, 0, {2, 2}, Kind::nothing, -1},
            {"raised", 0, 1, raisedMiddle(0.1, 1), Kind::node, 2},
            {"floating disc", 0, 1, geometry.center - QPointF(0, Projection::discHeight) + QPointF(0, Projection::sink), Kind::core, -1},
            {"deepest rectangle", 1, 0, {30, 30}, Kind::node, 2},
            {"its folder", 1, 0, {100, 150}, Kind::node, 0},
            {"beside it", 1, 0, {300, 100}, Kind::node, 1},
            {"outside", 1, 0, {500, 350}, Kind::nothing, -1},
            {"mid-morph", 0.5, 0, middle(0.25, 0), Kind::nothing, -1},
        };
        for (const auto& c : cases) {
            // The shapes are left empty on purpose of the check: the answer has to come from the
            // segments, the geometry and the rectangles, without any animated state.
            const CanvasDrawing::Frame frame{size, geometry, segments, {}, c.morph, c.tilt, {}, 0};
            const auto hit = CanvasDrawing::target(c.at, frame, rects);
            QVERIFY2(hit.kind == c.kind, c.name);
            // Compares node identity, so a hit on another item with the same name and size would
            // still fail. For -1 the index is not evaluated and a null node is expected.
            QVERIFY2(hit.node == (c.segment < 0 ? nullptr : segments[std::size_t(c.segment)].node), c.name);
        }
    }

    void anEmptyFolderShowsAFaintFirstRing() {
        // Radius and width describe the middle of the stroke, so the band reaches from 60.64 −
        // 17.26 = 43.38 to 77.90 points. The samples at 30, 60 and 90 therefore fall inside the
        // hole, on the band and beyond it.
        const auto ring = CanvasDrawing::emptyRing(geometry);
        QVERIFY(near(ring.radius, 60.64) && near(ring.width, 34.52));
        const QImage image = paint({}, {}, 0);
        const QColor bg = Theme::background();
        const QColor onRing = pixel(image, geometry.center + QPointF(60, 0));
        // White at 0.07 over the background.
        QVERIFY2(close(onRing, QColor::fromRgbF(bg.redF() + 0.07f * (1 - bg.redF()), bg.greenF() + 0.07f * (1 - bg.greenF()),
                                                 bg.blueF() + 0.07f * (1 - bg.blueF()))),
                 qPrintable(describe(onRing)));
        // Tolerance 0, because the tint is so faint that a loose comparison could take it for the
        // background.
        QVERIFY(close(pixel(image, geometry.center + QPointF(30, 0)), bg, 0));
        QVERIFY(close(pixel(image, geometry.center + QPointF(90, 0)), bg, 0));
    }

    // The base colour in these rows has saturation 0.5 and brightness 0.5. A full hover takes 0.1
    // from the first and adds 0.2 to the second.
    void emphasisPalesAndBrightens_data() {
        QTest::addColumn<double>("hover");
        QTest::addColumn<double>("lift");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<double>("brightness");
        QTest::newRow("at rest") << 0.0 << 0.0 << 0.5 << 0.5;
        QTest::newRow("hovered") << 1.0 << 0.0 << 0.4 << 0.7;
        QTest::newRow("hovered in a ripple") << 1.0 << 0.4 << 0.2 << 1.0;
        // A spring may run past 1 and the emphasis follows it: 0.5 − 1.2 × 0.1 = 0.38 and 0.5 +
        // 1.2 × 0.2 = 0.74.
        QTest::newRow("overshooting spring") << 1.2 << 0.0 << 0.38 << 0.74;
        // Below 0 the hover counts as none, so a spring swinging back does not make the colour
        // darker or richer than at rest.
        QTest::newRow("undershooting spring") << -0.1 << 0.0 << 0.5 << 0.5;
    }
    void emphasisPalesAndBrightens() {
        QFETCH(double, hover);
        QFETCH(double, lift);
        QFETCH(double, saturation);
        QFETCH(double, brightness);
        const QColor c = CanvasDrawing::fill({0.6, 0.5, 0.5}, hover, lift, 1);
        QVERIFY2(near(c.hsvSaturationF(), saturation) && near(c.valueF(), brightness),
                 qPrintable(QString("%1 %2").arg(c.hsvSaturationF()).arg(c.valueF())));
    }

    // The sector moves outward as a whole instead of growing: 2.5 points beyond the outer edge
    // become filled, and 2.5 points inside the inner edge become bare. It runs at one and two
    // pixels per point, since the step is measured in points.
    void aHoveredSectorStepsOutOfItsRing() {
        const std::vector<Segment> segments{segment(0, 0, 0, 0.25)};
        const auto ring = geometry.rings[0];
        for (const double dpr : {1.0, 2.0}) {
            // The last value of a shape is its hover amount, the only thing that changes between
            // the two pictures.
            const std::vector<VizShape> rest{{0, 0.25, ring.inner, ring.outer, {}, 1, 0, 0}};
            QImage image = paint(segments, rest, 0, 0, dpr);
            const QPointF middle = polar(geometry, 0.125, (ring.inner + ring.outer) / 2);
            QVERIFY(close(pixel(image, middle), CanvasDrawing::fill({0.6, 0.5, 0.5}, 0, 0, 1)));
            QVERIFY(close(pixel(image, polar(geometry, 0.125, ring.outer + 2.5)), Theme::background(), 0));

            const std::vector<VizShape> hovered{{0, 0.25, ring.inner, ring.outer, {}, 1, 0, 1}};
            image = paint(segments, hovered, 0, 0, dpr);
            QVERIFY(close(pixel(image, polar(geometry, 0.125, ring.outer + 2.5)),
                          CanvasDrawing::fill({0.6, 0.5, 0.5}, 1, 0, 1)));
            QVERIFY(close(pixel(image, polar(geometry, 0.125, ring.inner + 2.5)), Theme::background(), 0));
        }
    }

    // The shape is only 0.2 points thick as a sector but has a rectangle of 200 × 100. In the flat
    // chart it must leave no trace, yet it cannot be dropped while morphing or in the treemap,
    // where it covers a real area.
    void slivers_areDrawnOnlyWhileMorphingOrInTheTreemap() {
        const std::vector<Segment> segments{segment(0, 0, 0.1, 0.4)};
        const std::vector<VizShape> thin{{0.1, 0.4, 100, 100.2, QRectF(100, 100, 200, 100), 1, 0, 0}};
        const QImage blank = canvas(size);
        QCOMPARE(countDiffering(paint(segments, thin, 0), blank), 0);
        QVERIFY(countDiffering(paint(segments, thin, 0.5), blank) > 1000);
        QVERIFY(countDiffering(paint(segments, thin, 1), blank) > 1000);
        // Size does not save a shape that has almost faded out: at opacity 0.01 even this large
        // rectangle must not change a single pixel.
        const std::vector<VizShape> faded{{0.1, 0.4, 60, 120, QRectF(100, 100, 200, 100), 0.01, 0, 0}};
        QCOMPARE(countDiffering(paint(segments, faded, 1), blank), 0);
    }

    // A hovered rectangle grows by 2 points on each side, so its left edge goes from 100 to 98.
    // Column 99, read at x = 99.2, is then background at rest and filled when hovered, and the
    // thin outline around x = 98 does not reach it.
    void treemapRectanglesGrowWhenHovered() {
        const std::vector<Segment> segments{segment(0, 0, 0, 1, {0.3, 0.6, 0.6})};
        const QRectF r(100, 100, 200, 100);
        QImage image = paint(segments, std::vector<VizShape>{{0, 1, 50, 80, r, 1, 0, 0}}, 1);
        QVERIFY(close(pixel(image, QPointF(200, 150)), CanvasDrawing::fill({0.3, 0.6, 0.6}, 0, 0, 1)));
        QVERIFY(close(pixel(image, QPointF(99.2, 150)), Theme::background(), 0));
        image = paint(segments, std::vector<VizShape>{{0, 1, 50, 80, r, 1, 0, 1}}, 1);
        QVERIFY(close(pixel(image, QPointF(99.2, 150)), CanvasDrawing::fill({0.3, 0.6, 0.6}, 1, 0, 1)));
    }

    // The rows sit on both sides of each limit: 57 wide is enough and 56 is not, however tall the
    // box. A height of 18 gives one line and 34 gives two, while 17 gives none and 33 still only
    // one.
    void labelsNeedRoom_data() {
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<int>("lines");
        QTest::newRow("57 × 18") << QSizeF(57, 18) << 1;
        QTest::newRow("57 × 34") << QSizeF(57, 34) << 2;
        QTest::newRow("57 × 33") << QSizeF(57, 33) << 1;
        QTest::newRow("56 wide") << QSizeF(56, 80) << 0;
        QTest::newRow("17 tall") << QSizeF(200, 17) << 0;
    }
    void labelsNeedRoom() {
        QFETCH(QSizeF, box);
        QFETCH(int, lines);
        // The cast lets QCOMPARE, which wants equal types, compare the result with the int column.
        QCOMPARE(static_cast<int>(CanvasDrawing::labelLines(QRectF(QPointF(10, 10), box))), lines);
    }

    void labelsStayInsideTheirLeaf() {
        // A folder with a child drawn inside: only the child is labelled, and its long name is
        // cut 3 points inside the child's edge.
        std::vector<Segment> segments{segment(0, 0, 0, 1, {0.1, 0.3, 0.3}, {}, "folder"),
                                      segment(1, 1, 0, 1, {0.1, 0.3, 0.3}, 0, "a name much wider than its box")};
        const QRectF folder(100, 100, 300, 200);
        const QRectF leaf(110, 110, 80, 40);
        // Labels are placed by the rectangles alone here, so the sectors may stay at zero radius.
        const std::vector<VizShape> shapes{{0, 1, 0, 0, folder, 1, 0, 0}, {0, 1, 0, 0, leaf, 1, 0, 0}};
        const QImage blank = canvas(size);
        QImage labelled = canvas(size);
        {
            // The inner scope ends the painter, so the text is finished in the image before the
            // comparison below.
            QPainter p(&labelled);
            CanvasDrawing::drawLabels(p, segments, shapes, 1);
        }
        // The allowed area is 113 to 187 across and 111 to 149 down. Whatever is drawn outside it
        // counts as a failure, whether it is the child's name running over or a label for the
        // folder.
        const QRect inside = leaf.adjusted(3, 1, -3, -1).toAlignedRect();
        QVERIFY(countDiffering(labelled, blank, inside) == 0);
        QVERIFY(countDiffering(labelled, blank) > 20); // the name and the size were drawn

    }

    // The ghost starts at time 10 with radius 20, and its flight takes 0.6, so 10.3 is half way
    // and 10.6 the end. The target lies beyond the right edge of the 600-point canvas, which lets
    // the ghost leave the picture.
    void ghostsFlyTowardTheCollector() {
        const VizAnimator::Ghost ghost{QPointF(100, 200), 20, HSB{0.5, 0.5, 0.5}, 10};
        const QPointF target(636, 370);
        // The control point lies midway between start and target across, and 90 points above the
        // start, which bends the path into an arc.
        const QPointF control((100 + 636) / 2.0, 200 - 90);
        auto g = CanvasDrawing::ghostAt(ghost, size, 10.3);
        // These are the weights of a quadratic Bézier curve at its half: (1 − t)², 2t(1 − t) and
        // t² for t = 0.5. The ghost must be at (368, 197.5).
        const QPointF expected = 0.25 * ghost.origin + 0.5 * control + 0.25 * target;
        QVERIFY(near(g.position.x(), expected.x(), 1e-9) && near(g.position.y(), expected.y(), 1e-9));
        // Radius and opacity do not shrink at the same rate: half way the radius is 13.5 of 20,
        // while three quarters of the opacity remain.
        QVERIFY(near(g.radius, 0.675 * 20, 1e-9));
        QVERIFY(near(g.opacity, 0.75, 1e-9));
        QVERIFY(near(g.color.hsvSaturationF(), 0.425) && near(g.color.valueF(), 0.65));
        // Opacity reaches exactly 0 as the ghost arrives, so it can be dropped afterwards without
        // a visible jump.
        g = CanvasDrawing::ghostAt(ghost, size, 10.6);
        QVERIFY(near(g.position.x(), target.x(), 1e-9) && near(g.position.y(), target.y(), 1e-9));
        QCOMPARE(g.opacity, 0.0);

        QImage image = canvas(size);
        {
            QPainter p(&image);
            const std::vector<VizAnimator::Ghost> ghosts{ghost};
            // Drawn at its own start time, the ghost still sits at its origin, so its centre can
            // be read there.
            CanvasDrawing::drawGhosts(p, size, ghosts, 10);
        }
        QVERIFY(close(pixel(image, ghost.origin), CanvasDrawing::ghostAt(ghost, size, 10).color));
    }

    // Six degrees are 1/60 of a turn, and cuts lie at fixed multiples of it, not at steps counted
    // from a segment's start. That is why 0.01 to 0.02 is split at 1/60 ≈ 0.0167 although it spans
    // less than one step.
    void slicesAreCutEverySixDegrees_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QList<double>>("edges");
        QTest::newRow("a quarter turn") << 0.0 << 0.25
                                        << QList<double>{0, 1 / 60., 2 / 60., 3 / 60., 4 / 60., 5 / 60., 6 / 60., 7 / 60.,
                                                         8 / 60., 9 / 60., 10 / 60., 11 / 60., 12 / 60., 13 / 60.,
                                                         14 / 60., 0.25};
        QTest::newRow("across one cut") << 0.01 << 0.02 << QList<double>{0.01, 1 / 60., 0.02};
        // An end that falls on a cut must not leave an extra slice of no width behind it: three
        // edges, two slices.
        QTest::newRow("ending on a cut") << 0.0 << 2 / 60. << QList<double>{0, 1 / 60., 2 / 60.};
        // With no cut between its ends the segment stays whole, and its one slice is both first
        // and last.
        QTest::newRow("inside one step") << 0.001 << 0.002 << QList<double>{0.001, 0.002};
    }
    void slicesAreCutEverySixDegrees() {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QList<double>, edges);
        const std::vector<Segment> segments{segment(0, 0, start, end)};
        const std::vector<VizShape> shapes{{start, end, 50, 80, {}, 1, 0, 0}};
        auto slices = TiltedDrawing::slices(segments, shapes);
        QCOMPARE(slices.size(), static_cast<std::size_t>(edges.size() - 1));
        // Slices come back in painting order, far to near, so they are put in order of angle
        // before they are matched with the edges.
        std::sort(slices.begin(), slices.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        const auto angle = [](double f) { return f * 2 * std::numbers::pi - std::numbers::pi / 2; };
        for (std::size_t i = 0; i < slices.size(); ++i) {
            QVERIFY(near(slices[i].start, angle(edges[i]), 1e-12));
            QVERIFY(near(slices[i].end, angle(edges[i + 1]), 1e-12));
            QCOMPARE(slices[i].isFirst, i == 0);
            QCOMPARE(slices[i].isLast, i + 1 == slices.size());
        }
    }

    // From 0.2 to 0.3 are six steps of 1/60, so two shapes give 12 slices. The hues 0.1 and 0.9
    // tell which segment a slice came from.
    void slicesPaintBackToFrontKeepingTheirOrderOnTies() {
        // Two shapes on the same place give equal keys: the first segment's slice stays first.
        const std::vector<Segment> segments{segment(0, 0, 0.2, 0.3, {0.1, 0.5, 0.5}), segment(1, 1, 0.2, 0.3, {0.9, 0.5, 0.5})};
        const std::vector<VizShape> shapes{{0.2, 0.3, 50, 80, {}, 1, 0, 0}, {0.2, 0.3, 50, 80, {}, 1, 0, 0.5}};
        const auto slices = TiltedDrawing::slices(segments, shapes);
        QCOMPARE(slices.size(), std::size_t{12});
        for (std::size_t i = 0; i + 1 < slices.size(); ++i) {
            QVERIFY(slices[i].depthKey <= slices[i + 1].depthKey);
            // Equal keys must keep the order of the segments. A sort that is not stable could swap
            // them, and overlapping slices might then change places from one frame to the next.
            if (slices[i].depthKey == slices[i + 1].depthKey) {
                QCOMPARE(slices[i].color.hue, 0.1);
                QCOMPARE(slices[i + 1].color.hue, 0.9);
            }
        }
        // Heights: 65 for the innermost ring, 13 more per ring inward, 9 more when hovered.
        const std::vector<Segment> innermost{segment(0, 0, 0, 0.1), segment(1, 4, 0.1, 0.2)};
        const std::vector<VizShape> raised{{0, 0.1, 50, 80, {}, 1, 0, 1}, {0.1, 0.2, 150, 160, {}, 1, 0, 0}};
        // The inner radius tells the two apart: the hovered first ring gives 65 + 9 = 74, and
        // depth 4 gives 65 − 4 × 13 = 13.
        for (const auto& s : TiltedDrawing::slices(innermost, raised))
            QCOMPARE(s.height, s.inner == 50 ? 74.0 : 13.0);

        // Nothing to slice: transparent, empty or thin shapes.
        const std::vector<VizShape> none{{0.2, 0.3, 50, 80, {}, 0.01, 0, 0}, {0.2, 0.2, 50, 80, {}, 1, 0, 0}};
        QVERIFY(TiltedDrawing::slices(segments, none).empty());
    }

    void theTiltedDiscWidensSquashesAndSinks() {
        const RingGeometry wide(QSizeF(1000, 644)); // outer ring at 300
        QVERIFY(near(wide.rings.back().outer, 300, 1e-9));
        // The width is passed on its own besides the geometry, because it limits how far the disc
        // may widen. The checks below vary it while the rings stay the same.
        auto p = Projection::make(wide, 1000, 1);
        QVERIFY(near(p.radialScale, 1.3, 1e-9));
        QVERIFY(near(p.yScale, 0.56, 1e-9));
        // At full tilt the centre sinks by 34 points from the middle of the height, 322.
        QCOMPARE(p.center, QPointF(500, 322 + 34));
        // The widening grows evenly with the tilt: half of the extra 0.3 gives 1.15.
        QVERIFY(near(Projection::make(wide, 1000, 0.5).radialScale, 1.15, 1e-9));
        QCOMPARE(Projection::make(wide, 640, 1).radialScale, 1.0); // k ≤ 1 never shrinks
        // Without tilt the projection must change nothing, so that the tilted chart starts exactly
        // where the flat one lies. The angle passed to point is in radians from the x axis, unlike
        // the fractions used for segments.
        p = Projection::make(wide, 1000, 0);
        QCOMPARE(p.point(0.3, 120, 0), wide.center + QPointF(std::cos(0.3), std::sin(0.3)) * 120);
        QCOMPARE(TiltedDrawing::shadowRadius({}, p), 0.0);
    }

    void theFloorShadowDarkensWithTheTilt() {
        // One shape in the upper left only, so the lower right of the floor shows the shadow.
        const std::vector<Segment> segments{segment(0, 0, 0.75, 1)};
        // Three quarters to a full turn runs from nine to twelve o'clock, and the radii span the
        // first five rings in one piece.
        const std::vector<VizShape> shapes{{0.75, 1, geometry.rings[0].inner, geometry.rings[4].outer, {}, 1, 0, 0}};
        const QImage image = paint(segments, shapes, 0, 0.5);
        // Must be made with the same width and tilt as the painted frame, or the points sampled
        // below would not match the picture.
        const auto projection = Projection::make(geometry, size.width(), 0.5);
        const QColor bg = Theme::background();
        // Right of and below the centre, where the shape does not reach. At half tilt the floor
        // there has lost three tenths of its light, so each channel is 0.7 of the background.
        const QColor shadow = pixel(image, projection.center + QPointF(40, 18));
        QVERIFY2(close(shadow, QColor::fromRgbF(bg.redF() * 0.7f, bg.greenF() * 0.7f, bg.blueF() * 0.7f), 2),
                 qPrintable(describe(shadow)));
        // The top face of the innermost ring stands raised by half its full height.
        const QPointF top = projection.point(-0.75 * std::numbers::pi, (shapes[0].inner + shapes[0].outer) / 2, 32.5);
        // The angle −0.75π is the middle of the shape, fraction 0.875, and the height 32.5 is 65 ×
        // 0.5. The top face keeps the segment's plain colour, without shading.
        QVERIFY(close(pixel(image, top), QColor::fromHsvF(0.6f, 0.5f, 0.5f), 4));
    }

    // A home folder in the four looks of the chart, each at rest: every first-ring segment shows
    // its colour where it is drawn. With ZELVANE_SHOTS set, the pictures are kept there.
    void aFolderInEachLook() {
        const auto root = fixtures::homeTree();
        const auto segments = SunburstLayout::build(root);
        const QSizeF area(1180, 760);
        const RingGeometry g(area);
        const QRectF bounds = QRectF(QPointF(), area).adjusted(14, 14, -14, -14);
        std::vector<QRectF> rects;
        // The result is in the order of the segments, which lets the code below use one index for
        // both.
        for (const Rect& r : TreemapLayout::rects(segments, {bounds.x(), bounds.y(), bounds.width(), bounds.height()}, 2))
            rects.emplace_back(r.x, r.y, r.width, r.height);
        struct Look {
            const char* name;
            double morph;
            double tilt;
        };
        for (const Look look : {Look{"flat", 0, 0}, Look{"treemap", 1, 0}, Look{"mid-morph", 0.5, 0}, Look{"tilted", 0, 1}}) {
            // A new animator for each look, so that no spring or earlier frame is carried over
            // from the look before.
            VizAnimator animator;
            VizAnimator::Input in;
            in.segments = segments;
            in.revision = 1;
            in.current = root.get();
            in.tiltTarget = look.tilt;
            in.geometry = g;
            in.rects = rects;
            in.bounds = bounds;
            // Segment 1 is hovered, and its colour is therefore changed. The colour checks below
            // pass over index 1 for this reason.
            in.hovered = segments[1].node.get();
            std::vector<VizShape> shapes;
            // Two seconds in steps of 1/60 give the springs time to settle. Only the shapes of the
            // last frame are kept.
            for (double t = 0; t < 2; t += 1.0 / 60) shapes = animator.frame(in, t, {});
            // A chart still in motion would be sampled at colours between two states, so the
            // settled state is checked first.
            QVERIFY(!animator.isBusy());
            QImage image = canvas(area);
            QPainter p(&image);
            // The tilt is the animator's own value after settling, not the target, whereas the
            // morph is handed over directly.
            CanvasDrawing::draw(p, {area, g, segments, shapes, look.morph, animator.tilt(), {}, 2});
            p.end();
            if (look.morph == 1) {
                // The ids of segments that have children. Those are painted over by their
                // children, so their corner would show another segment's colour.
                std::set<int> containers;
                for (const Segment& s : segments)
                    if (s.parent) containers.insert(*s.parent);
                // A leaf's lower right corner lies clear of its label.
                for (std::size_t i = 0; i < segments.size(); ++i)
                    if (!containers.contains(segments[i].id) && i != 1 && rects[i].width() > 8 && rects[i].height() > 8)
                        QVERIFY(close(pixel(image, rects[i].bottomRight() - QPointF(3, 3)),
                                      CanvasDrawing::fill(segments[i].color, 0, 0, 1)));
            } else if (look.tilt == 0 && look.morph == 0) {
                // Looks only at first-ring sectors wider than 0.02 of a turn, about 7 degrees,
                // where the middle is far from the outlines on either side.
                for (std::size_t i = 0; i < segments.size(); ++i)
                    if (segments[i].depth == 0 && segments[i].end - segments[i].start > 0.02 && i != 1) {
                        const QPointF mid = polar(g, (segments[i].start + segments[i].end) / 2,
                                                  (g.rings[0].inner + g.rings[0].outer) / 2);
                        QVERIFY(close(pixel(image, mid), CanvasDrawing::fill(segments[i].color, 0, 0, 1)));
                    }
            }
            // The only check on the mid-morph and tilted pictures here: something substantial was
            // drawn.
            QVERIFY(countDiffering(image, canvas(area)) > 10'000);
            // The folder has to exist already, because a failed save fails the test. The file
            // names come from the looks, as in chart-flat.png.
            if (const QString dir = qEnvironmentVariable("ZELVANE_SHOTS"); !dir.isEmpty())
                QVERIFY(image.save(dir + "/chart-" + look.name + ".png"));
        }
    }

    // A frame like the one before makes no outline anew, a hover makes only the hovered shape's,
    // and the kept outlines give the pixels of outlines made afresh, in each flat look.
    void outlinesAreKeptBetweenFrames() {
        const auto root = fixtures::homeTree();
        const auto segments = SunburstLayout::build(root);
        const QSizeF area(1180, 760);
        const RingGeometry g(area);
        const QRectF bounds = QRectF(QPointF(), area).adjusted(14, 14, -14, -14);
        std::vector<VizShape> shapes;
        const auto rects = TreemapLayout::rects(segments, {bounds.x(), bounds.y(), bounds.width(), bounds.height()}, 2);
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const auto ring = g.radii(segments[i].depth);
            const Rect& r = rects[i];
            shapes.push_back({segments[i].start, segments[i].end, ring.inner, ring.outer,
                              QRectF(r.x, r.y, r.width, r.height), 1, 0, 0});
        }
        for (const double morph : {0.0, 0.5, 1.0}) {
            // One store per morph value, so that its count starts at zero for each look.
            ChartOutlines kept;
            // Hides the member function of the same name. It reads the shapes by reference, so the
            // hover set further down shows in the next picture.
            auto paint = [&](ChartOutlines* outlines) {
                QImage image = canvas(area);
                QPainter p(&image);
                CanvasDrawing::draw(p, {area, g, segments, shapes, morph, 0, {}, 0, nullptr, outlines});
                return image;
            };
            // The first frame fills the store. Comparing images checks the pixels, and passing
            // null draws the same frame without any kept outline.
            QVERIFY(paint(&kept) == paint(nullptr));
            const int all = kept.made();
            QVERIFY(all > 10);
            QVERIFY(paint(&kept) == paint(nullptr));
            // The second frame was the same, so the count has not moved: all outlines came from
            // the store.
            QCOMPARE(kept.made(), all);
            shapes[1].hover = 1;
            QVERIFY(paint(&kept) == paint(nullptr));
            // A hover changes the outline of one shape, and exactly one is made.
            QCOMPARE(kept.made(), all + 1);
            shapes[1].hover = 0;
            QVERIFY(paint(&kept) == paint(nullptr));
            // Going back costs one more, since the resting outline was replaced by the hovered
            // one: the store holds the latest outline of a shape, not each one it has had.
            QCOMPARE(kept.made(), all + 2);
        }
    }

    // The chart painted shape by shape, each filled and outlined whole in order, is the picture
    // a frame must give, in the treemap (a folder hovered or not) and the flat sunburst. The
    // hairlines between shapes may come out a shade apart (their blend is rounded differently);
    // every pixel left bare, up to the chart's outline against the window, is the same.
    void theChartStaysWithinAShadeOfPaintingShapeByShape() {
        const auto root = fixtures::homeTree();
        const auto segments = SunburstLayout::build(root);
        const QSizeF area(1180, 760);
        const RingGeometry g(area);
        const QRectF bounds = QRectF(QPointF(), area).adjusted(14, 14, -14, -14);
        const auto rects = TreemapLayout::rects(segments, {bounds.x(), bounds.y(), bounds.width(), bounds.height()}, 2);
        // A folder inside a folder: hovered, it grows onto its folder's edge.
        std::size_t folder = 0;
        // Stops at the first segment of depth 1 that is the parent of another. An empty parent
        // never equals an id, so first-ring segments do not count as children.
        while (folder < segments.size() &&
               !(segments[folder].depth == 1 && std::any_of(segments.begin(), segments.end(), [&](const Segment& c) {
                     return c.parent == segments[folder].id;
                 })))
            ++folder;
        // Guards the index used below: without such a folder in the tree the hovered look would
        // read past the end.
        QVERIFY(folder < segments.size());
        const struct {
            const char* name;
            double morph;
            double hover;
        } looks[] = {{"treemap", 1, 0}, {"treemap, a folder hovered", 1, 1}, {"flat", 0, 0}};
        for (const auto& look : looks) {
            std::vector<VizShape> shapes;
            for (std::size_t i = 0; i < segments.size(); ++i) {
                const Rect& r = rects[i];
                const auto ring = g.radii(segments[i].depth);
                shapes.push_back({segments[i].start, segments[i].end, ring.inner, ring.outer,
                                  QRectF(r.x, r.y, r.width, r.height), 1, 0, 0});
            }
            shapes[folder].hover = look.hover;
            // The reference picture, painted in the plainest way. Segments are taken in list
            // order, so a child is painted over its folder and each outline over what came before
            // it.
            QImage expected = canvas(area);
            {
                QPainter p(&expected);
                for (std::size_t i = 0; i < segments.size(); ++i) {
                    const VizShape& s = shapes[i];
                    // The flat chart leaves out slivers, so the reference must do so too. In the
                    // treemap the thickness of the sector says nothing about the area, and the
                    // shape is kept.
                    if (look.morph == 0 && !(s.end - s.start > 0.00001 && s.outer - s.inner > 0.3)) continue;
                    // The growth of a hovered rectangle, 2 points on each side at full hover.
                    const double grow = 2 * s.hover;
                    const QPolygonF outline = look.morph == 1
                                                  ? ChartOutlines::roundedRect(s.rect.adjusted(-grow, -grow, grow, grow), 2)
                                                  : ChartOutlines::sector(g, s);
                    // The fill has hard edges and the outline soft ones. A soft fill would blend
                    // with what lies beneath along each edge and give different pixels.
                    p.setRenderHint(QPainter::Antialiasing, false);
                    p.setPen(Qt::NoPen);
                    p.setBrush(CanvasDrawing::fill(segments[i].color, s.hover, 0, 1));
                    p.drawPolygon(outline);
                    p.setRenderHint(QPainter::Antialiasing, true);
                    // The outline has the background's colour, which makes it look like a gap
                    // between the shapes.
                    p.setPen(QPen(Theme::background(), 0.8));
                    p.setBrush(Qt::NoBrush);
                    p.drawPolygon(outline);
                }
                // Labels come after the last shape, so that no later rectangle covers them.
                if (look.morph == 1) CanvasDrawing::drawLabels(p, segments, shapes, 1);
            }
            QImage image = canvas(area);
            {
                QPainter p(&image);
                CanvasDrawing::draw(p, {area, g, segments, shapes, look.morph, 0, {}, 0});
            }
            const QColor bare = Theme::background();
            int apart = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor a = image.pixelColor(x, y);
                    const QColor b = expected.pixelColor(x, y);
                    if (a == b) continue;
                    ++apart;
                    // Two rules in one: a pixel that is bare in the reference must match exactly,
                    // and any other may differ by up to 4 per channel. Paint spilling over the
                    // chart's edge is therefore caught even if it is very faint.
                    QVERIFY2(b != bare && close(a, b, 4), qPrintable(QString("%1: (%2, %3) %4 against %5")
                                                                          .arg(look.name)
                                                                          .arg(x)
                                                                          .arg(y)
                                                                          .arg(describe(a), describe(b))));
                }
            // Small differences are accepted only on the hairlines, so they must stay below a
            // twentieth of the picture, here 44,840 of 896,800 pixels.
            QVERIFY2(apart < image.width() * image.height() / 20, look.name);
        }
    }

    // Neighbouring slices of a segment meet without a seam of the floor showing between them.
    void tiltedSlicesMeetWithoutASeam() {
        // One segment, cut into slices at each 6 degrees: 0.35 of the turn is such a cut.
        const std::vector<Segment> segments{segment(0, 0, 0.3, 0.4)};
        const auto ring = geometry.rings[0];
        const std::vector<VizShape> shapes{{0.3, 0.4, ring.inner, ring.outer, {}, 1, 0, 0}};
        const QImage image = paint(segments, shapes, 0, 1);
        const auto projection = Projection::make(geometry, size.width(), 1);
        // 0.35 × 60 = 21, so this angle is precisely where two slices meet, in the middle of the
        // segment.
        const double theta = 0.35 * 2 * std::numbers::pi - std::numbers::pi / 2;
        const QColor face = QColor::fromHsvF(0.6f, 0.5f, 0.5f);
        // Walks along the joint from the inner to the outer edge, staying 6 points away from both
        // so that the outlines there are not mistaken for a seam.
        for (double r = ring.inner + 6; r < ring.outer - 6; r += 2) {
            // Taken at the height of the top face. At floor level the squashed and lifted ring
            // would be missed.
            const QColor at = pixel(image, projection.point(theta, r, Projection::ringHeight(0)));
            QVERIFY2(close(at, face, 6), qPrintable(describe(at)));
        }
    }

    // The tilted chart's slices are filled straight into its picture, not through the toolkit's
    // painter shape by shape; they must look exactly as the painter's do. Over the home folder,
    // fully and half tilted, with a hovered folder, fading folders and a ripple. On a screen of
    // twice the pixels the painter strokes its outlines through another filler, whose edges the
    // direct fill matches within a few shades.
    void theTiltedChartFillsAsThePainterDoes() {
        const auto root = fixtures::homeTree();
        const auto segments = SunburstLayout::build(root);
        struct Look {
            const char* name;
            double tilt;
            std::function<void(std::vector<VizShape>&)> change;
        };
        // Each look edits a copy of the resting shapes. The indexes refer to the home tree, which
        // needs at least five segments.
        const std::vector<Look> looks{
            {"at rest", 1, [](auto&) {}},
            {"half tilted", 0.5, [](auto&) {}},
            {"hovered", 1, [](auto& s) { s[1].hover = 1; }},
            {"fading", 1, [](auto& s) { s[2].alpha = 0.4; s[3].alpha = 0.02; }},
            {"rippling", 1, [](auto& s) { s[0].lift = 0.4; s[4].hover = 0.6; }},
        };
        for (const QSizeF area : {QSizeF(1180, 760), QSizeF(600, 400)})
            for (const double dpr : {1.0, 2.0}) {
                const RingGeometry g(area);
                // The rectangles stay empty, as the tilted chart is built from arcs and radii
                // only.
                std::vector<VizShape> resting;
                for (const Segment& s : segments) {
                    const auto ring = g.radii(s.depth);
                    resting.push_back({s.start, s.end, ring.inner, ring.outer, {}, 1, 0, 0});
                }
                for (const Look& look : looks) {
                    // Copied anew for each look, so the changes of one do not add up with those of
                    // the next.
                    std::vector<VizShape> shapes = resting;
                    look.change(shapes);
                    const auto projection = Projection::make(g, area.width(), look.tilt);
                    // Starts transparent instead of on the background, so that differences in
                    // coverage show in the alpha channel as well.
                    QImage direct((area * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
                    direct.setDevicePixelRatio(dpr);
                    direct.fill(Qt::transparent);
                    // Copies the size, pixel ratio and clear pixels. The two images part as soon
                    // as one is painted on.
                    QImage each = direct;
                    {
                        // Both painters end with this scope, before the raw lines are read.
                        QPainter p(&direct);
                        TiltedDrawing::draw(p, segments, shapes, projection, area);
                        QPainter q(&each);
                        TiltedDrawing::paintEach(q, segments, shapes, projection);
                    }
                    int apart = 0;
                    int most = 0;
                    for (int y = 0; y < direct.height(); ++y) {
                        // Reads the premultiplied values as stored, without converting them, so
                        // even a difference of one step is seen.
                        const auto* a = reinterpret_cast<const QRgb*>(direct.constScanLine(y));
                        const auto* b = reinterpret_cast<const QRgb*>(each.constScanLine(y));
                        for (int x = 0; x < direct.width(); ++x) {
                            // The distance between two pixels is that of their worst channel,
                            // alpha included.
                            const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                                    std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
                            apart += d > 0;
                            most = std::max(most, d);
                        }
                    }
                    const QString what = QString("%1 × %2 at %3×, %4: %5 pixels apart, by up to %6")
                                             .arg(area.width()).arg(area.height()).arg(dpr).arg(look.name).arg(apart).arg(most);
                    // At one pixel per point not a single pixel may differ.
                    if (dpr == 1) {
                        QVERIFY2(apart == 0, qPrintable(what));
                    } else {
                        // At two, both the size and the number of differences are limited: at most
                        // 8 steps, in under one percent of the pixels. For 600 × 400 points that
                        // is fewer than 9,600 of 960,000.
                        QVERIFY2(most <= 8 && apart < direct.width() * direct.height() / 100, qPrintable(what));
                    }
                }
            }
    }

    void tinySizesPaintOnlyWhereTheCanvasIs() {
        // A canvas squeezed far below its chart's size: the rings keep their 40-point floor and
        // the ghosts fly out of it, but the drawing keeps to the clip the canvas paints under,
        // whether it is flat, tilted, morphing or a treemap, and leaves the painter as it was.
        constexpr int margin = 60;
        // The empty size is the strictest case: its area contains no pixel, so the whole image
        // must stay untouched.
        for (const QSizeF tiny : {QSizeF(0, 0), QSizeF(1, 1), QSizeF(3, 2)}) {
            const RingGeometry g(tiny);
            const std::vector<Segment> segments{segment(0, 0, 0, 0.7), segment(1, 1, 0, 0.3, {}, 0)};
            const std::vector<VizShape> shapes{{0, 0.7, g.rings[0].inner, g.rings[0].outer, QRectF(0, 0, 1, 1), 1, 0.2, 1},
                                               {0, 0.3, g.rings[1].inner, g.rings[1].outer, QRectF(), 1, 0, 0}};
            const std::vector<VizAnimator::Ghost> ghosts{{QPointF(0, 0), 9, {}, 0}};
            const QRect area(QPoint(margin, margin), tiny.toSize());
            for (const double morph : {0.0, 0.5, 1.0})
                for (const double tilt : {0.0, 1.0})
                    for (const bool empty : {false, true}) {
                        // The canvas is surrounded by 60 points of spare image on each side, so
                        // paint that leaves the clip lands where it can be counted.
                        QImage image = canvas(tiny + QSizeF(2 * margin, 2 * margin));
                        // Shares the pixels until painting begins. The first stroke separates the
                        // two, and this copy keeps the blank state.
                        const QImage untouched = image;
                        QPainter p(&image);
                        // The shift comes first, so the clip below is set in the canvas's own
                        // coordinates and ends up at (60, 60) in the image.
                        p.translate(margin, margin);
                        p.setClipRect(QRectF(QPointF(), tiny));
                        // Recorded after the caller's shift and clip are in place, because that is
                        // the state the drawing must hand back.
                        const QTransform transform = p.transform();
                        const QRegion clip = p.clipRegion();
                        // Without segments the frame takes the path of the empty folder, which has
                        // to respect the clip as well.
                        if (empty) CanvasDrawing::draw(p, {tiny, g, {}, {}, morph, tilt, ghosts, 0.3});
                        else CanvasDrawing::draw(p, {tiny, g, segments, shapes, morph, tilt, ghosts, 0.3});
                        QCOMPARE(p.transform(), transform);
                        QVERIFY(p.hasClipping());
                        QCOMPARE(p.clipRegion(), clip);
                        // The state of the painter is read before this, and the pixels only after
                        // it.
                        p.end();
                        QCOMPARE(countDiffering(image, untouched, area), 0);
                    }
        }
    }
};

// Provides main with a Qt application object, which drawing text relies on. The .moc file is
// included below because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(CanvasDrawingTests)
#include "CanvasDrawingTests.moc"
