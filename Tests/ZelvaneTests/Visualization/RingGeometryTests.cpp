/*
 * Pins down the chart's geometry in numbers: how an area's size turns into a centre, a core disc
 * and five rings, and how a shape's outline morphs from a ring sector at 0 to a rectangle at 1.
 * RingGeometry is built from the size alone, and outlines are then asked of it. Turns count from
 * straight above and run clockwise.
 */
#include "Zelvane/Visualization/RingGeometry.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace zelvane;

namespace {

bool near(double a, double b, double within = 0.001) { return std::abs(a - b) <= within; }
bool near(QPointF a, QPointF b, double within = 0.001) { return near(a.x(), b.x(), within) && near(a.y(), b.y(), within); }

} // namespace

class RingGeometryTests : public QObject {
    Q_OBJECT
private slots:
    // The expected numbers fit one scheme. The last outer edge is half the shorter side less 22,
    // but at least 40: 400 gives 178, 124 gives exactly 40, 60 stays at 40. The core is 0.21 of
    // that edge, so 0.21 × 178 = 37.38. Rings get narrower outwards, from 34.518 to 19.33 in the
    // first row.
    void ringsFollowTheAreasShorterSide_data() {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<double>("core");
        QTest::addColumn<QList<double>>("edges"); // inner of ring 0, then every outer
        QTest::newRow("600 × 400") << QSizeF(600, 400) << QPointF(300, 200) << 37.38
                                   << QList<double>{43.38, 77.898, 108.619, 135.543, 158.67, 178};
        QTest::newRow("1000 × 800") << QSizeF(1000, 800) << QPointF(500, 400) << 79.38
                                    << QList<double>{85.38, 160.411, 227.188, 285.712, 335.983, 378};
        QTest::newRow("100 × 60, on the floor") << QSizeF(100, 60) << QPointF(50, 30) << 8.4
                                               << QList<double>{14.4, 20.964, 26.806, 31.926, 36.324, 40};
        QTest::newRow("124 × 900, the last size on the floor") << QSizeF(124, 900) << QPointF(62, 450) << 8.4
                                                               << QList<double>{14.4, 20.964, 26.806, 31.926, 36.324, 40};
        QTest::newRow("0 × 0") << QSizeF(0, 0) << QPointF(0, 0) << 8.4
                               << QList<double>{14.4, 20.964, 26.806, 31.926, 36.324, 40};
    }
    void ringsFollowTheAreasShorterSide() {
        QFETCH(QSizeF, size);
        QFETCH(QPointF, center);
        QFETCH(double, core);
        QFETCH(QList<double>, edges);
        const RingGeometry g(size);
        QVERIFY(near(g.center, center));
        QVERIFY2(near(g.coreRadius, core), qPrintable(QString::number(g.coreRadius)));
        QCOMPARE(g.rings.size(), std::size_t{5});
        QVERIFY(near(g.rings[0].inner, core + 6));
        // edges has one number more than there are rings: the outer edge of ring i is the inner
        // edge of ring i + 1, so no gap is allowed.
        for (int i = 0; i < 5; ++i) {
            QVERIFY2(near(g.rings[i].inner, edges[i]), qPrintable(QString("ring %1 inner %2").arg(i).arg(g.rings[i].inner)));
            QVERIFY2(near(g.rings[i].outer, edges[i + 1]), qPrintable(QString("ring %1 outer %2").arg(i).arg(g.rings[i].outer)));
        }
    }

    void depthsOutsideTheRings() {
        const RingGeometry g(QSizeF(600, 400));
        // Past the last ring, depths go on in steps of its width: 178 − 158.67 = 19.33, so depth 6
        // ends at 178 + 2 × 19.33 = 216.66. Depth -1 collapses to no width at the inner edge of
        // ring 0.
        QVERIFY(near(g.radii(5).inner, 178) && near(g.radii(5).outer, 197.33));
        QVERIFY(near(g.radii(6).inner, 197.33) && near(g.radii(6).outer, 216.66));
        QVERIFY(near(g.radii(-1).inner, 43.38) && near(g.radii(-1).outer, 43.38));
        QCOMPARE(g.radii(2), g.rings[2]);
    }

    void aQuarterTurnMorphsFromSectorToRectangle() {
        const RingGeometry g(QSizeF(600, 400));
        VizShape shape{0, 0.25, 100, 150, QRectF(10, 20, 80, 40)};
        const QPolygonF sector = g.morphedOutline(shape, 0);
        QCOMPARE(sector.size(), 64); // 32 points per edge
        QVERIFY(near(sector.front(), QPointF(300, 50)));      // straight above, outer radius
        QVERIFY(near(sector[31], QPointF(450, 200)));         // right of the centre
        QVERIFY(near(sector[32], QPointF(400, 200)));         // inner edge runs back
        QVERIFY(near(sector.back(), QPointF(300, 100)));
        // Clockwise on screen: the outer edge's points turn right then down.
        QVERIFY(sector[1].x() > sector[0].x() && sector[1].y() > sector[0].y());

        const QPolygonF square = g.morphedOutline(shape, 1);
        // The outer edge becomes the top side, left to right, and the inner edge the bottom side,
        // right to left.
        QVERIFY(near(square.front(), QPointF(10, 20)));
        QVERIFY(near(square[31], QPointF(90, 20)));
        QVERIFY(near(square.back(), QPointF(10, 60)));

        const QPolygonF half = g.morphedOutline(shape, 0.5);
        // Points move in straight lines, so halfway is the mean of both ends: the first lies at
        // ((300 + 10) / 2, (50 + 20) / 2) = (155, 35).
        for (int i = 0; i < half.size(); ++i) QVERIFY(near(half[i], (sector[i] + square[i]) / 2));

        const QPainterPath path = g.morphedPath(shape, 0.5);
        QCOMPARE(path.elementCount(), 65); // the 64 points, closed back to the first
    }

    void degenerateSpans() {
        const RingGeometry g(QSizeF(600, 400));
        // An empty span keeps two points per edge, so the rectangle still has its four corners at
        // the end of the morph.
        VizShape zero{0.3, 0.3, 100, 150, QRectF(10, 20, 80, 40)};
        const QPolygonF flat = g.morphedOutline(zero, 0);
        QCOMPARE(flat.size(), 4); // two per edge
        QVERIFY(near(QLineF(g.center, flat[0]).length(), 150) && near(QLineF(g.center, flat[1]).length(), 150));
        QVERIFY(near(QLineF(g.center, flat[2]).length(), 100) && near(QLineF(g.center, flat[3]).length(), 100));
        const QPolygonF corners = g.morphedOutline(zero, 1);
        QCOMPARE(corners, QPolygonF({QPointF(10, 20), QPointF(90, 20), QPointF(90, 60), QPointF(10, 60)}));

        // The counts fit 2 points plus 120 per turn on an edge: 2 for no span, 32 for a quarter,
        // 122 for a full turn.
        QCOMPARE(g.morphedOutline(VizShape{0, 1, 100, 150, {}}, 0).size(), 244); // a full turn: 122 per edge
        const double infinity = std::numeric_limits<double>::infinity();
        // A span that is not finite yields no points at all, whether its start or its end is bad.
        for (const double bad : {std::numeric_limits<double>::quiet_NaN(), infinity, -infinity}) {
            QVERIFY(g.morphedOutline(VizShape{0, bad, 100, 150, {}}, 0.5).isEmpty());
            QVERIFY(g.morphedPath(VizShape{bad, 0.5, 100, 150, {}}, 0.5).isEmpty());
        }
    }
};

QTEST_MAIN(RingGeometryTests)
#include "RingGeometryTests.moc"
