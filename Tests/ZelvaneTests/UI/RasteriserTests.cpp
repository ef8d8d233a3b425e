#include "Zelvane/UI/Rasteriser.h"

#include "Fixtures/RingOutline.h"

#include <QImage>
#include <QtTest>

#include <cmath>
#include <numbers>

using namespace zelvane;

namespace {

using Contour = std::vector<QPointF>;
struct Shape {
    std::vector<Contour> contours;
    QColor colour;
};
using Shapes = std::vector<Shape>;


// A long band easing from one height to another, as the flow chart's ribbons do, `thickness` tall.
Contour ribbon(QPointF from, QPointF to, double thickness) {
    Contour points;
    for (int i = 0; i <= 48; ++i) {
        const double t = i / 48.0;
        const double s = t * t * (3 - 2 * t);
        points.emplace_back(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * s);
    }
    for (int i = 48; i >= 0; --i) {
        const double t = i / 48.0;
        const double s = t * t * (3 - 2 * t);
        points.emplace_back(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * s + thickness);
    }
    return points;
}

QImage canvas(QColor ground) {
    QImage image(140, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    return image;
}

} // namespace

Q_DECLARE_METATYPE(Shapes)

class RasteriserTests : public QObject {
    Q_OBJECT
private slots:
    // Coverage kept as masks and tinted later gives, shape over shape, exactly the pixels of
    // filling the shapes there and then, on a clear picture as on a painted one.
    void keptMasksPaintAsFillsDo_data() {
        QTest::addColumn<Shapes>("shapes");
        QTest::newRow("triangle, opaque") << Shapes{{{{{10.3, 8.7}, {100.6, 30.2}, {40.1, 80.9}}}, QColor(200, 60, 90)}};
        QTest::newRow("ring sector, translucent")
            << Shapes{{{fixtures::ringOutline({60, 45}, 18.5, 40.25, -2.5, 0.4)}, QColor(60, 180, 220, 120)}};
        QTest::newRow("square with a hole: two runs a row")
            << Shapes{{{{{10, 10}, {110, 10}, {110, 80}, {10, 80}}, {{30.5, 30.5}, {30.5, 60.5}, {90.5, 60.5}, {90.5, 30.5}}},
                       QColor(90, 200, 60)}};
        QTest::newRow("past every edge") << Shapes{{{{{-40, -30}, {170, 20}, {60, 140}}}, QColor(120, 90, 200, 200)}};
        QTest::newRow("thinner than a pixel") << Shapes{{{ribbon({12, 20.3}, {128, 71.7}, 0.6)}, QColor(240, 220, 90, 170)}};
        QTest::newRow("translucent ribbons over one another")
            << Shapes{{{ribbon({12, 10.25}, {128, 60.5}, 22.4)}, QColor(200, 80, 40, 92)},
                      {{ribbon({12, 40.7}, {128, 12.1}, 30.2)}, QColor(40, 120, 220, 158)},
                      {{ribbon({12, 30.1}, {128, 50.9}, 6.3)}, QColor(250, 250, 250, 18)},
                      {{ribbon({12, 5.5}, {128, 90.2}, 3.7)}, QColor(90, 230, 120, 179)}};
    }
    void keptMasksPaintAsFillsDo() {
        QFETCH(Shapes, shapes);
        for (const QColor ground : {QColor(Qt::transparent), QColor(14, 17, 23)}) {
            QImage filled = canvas(ground);
            Rasteriser filler;
            filler.setTarget(filled, filled.width());
            std::vector<QRect> painted;
            for (const Shape& shape : shapes) {
                for (const Contour& contour : shape.contours) filler.addContour(contour);
                painted.push_back(filler.fill(shape.colour));
            }

            // Kept while filled in another colour somewhere else, then painted here in the shapes' own.
            QImage elsewhere = canvas(QColor(200, 200, 200));
            Rasteriser keeper;
            keeper.setTarget(elsewhere, elsewhere.width());
            std::vector<Rasteriser::Mask> masks(shapes.size());
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                for (const Contour& contour : shapes[i].contours) keeper.addContour(contour);
                QCOMPARE(keeper.fill(QColor(255, 0, 255, 40), &masks[i]), painted[i]);
                QCOMPARE(masks[i].painted, painted[i]);
            }
            QImage tinted = canvas(ground);
            for (std::size_t i = 0; i < shapes.size(); ++i) Rasteriser::paint(tinted, masks[i], shapes[i].colour);
            QVERIFY(tinted != canvas(ground));
            QCOMPARE(tinted, filled);
        }
    }

    // Filled slab by slab, shapes give the pixels of filling them whole, but for single-precision
    // rounding; a slab's pixels are the same whatever was filled before it, kept or not.
    void slabsFillWhatWholeShapesDo_data() { keptMasksPaintAsFillsDo_data(); }
    void slabsFillWhatWholeShapesDo() {
        QFETCH(Shapes, shapes);
        constexpr int slab = 24;
        const QColor ground(14, 17, 23);
        QImage whole = canvas(ground);
        Rasteriser filler;
        filler.setTarget(whole, whole.width());
        for (const Shape& shape : shapes) {
            for (const Contour& contour : shape.contours) filler.addContour(contour);
            filler.fill(shape.colour);
        }

        // Left to right, each slab's shapes in order, as the reveal paints them.
        QImage slabbed = canvas(ground);
        filler.setTarget(slabbed, slabbed.width());
        for (int left = 0; left < slabbed.width(); left += slab) {
            for (const Shape& shape : shapes) {
                filler.setColumns(left, left + slab);
                for (const Contour& contour : shape.contours) filler.addContour(contour);
                const QRect painted = filler.fill(shape.colour);
                QVERIFY(painted.isEmpty() || (painted.left() >= left && painted.right() < left + slab));
            }
        }
        int most = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = whole.pixel(x, y);
                const QRgb b = slabbed.pixel(x, y);
                most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                 std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        }
        QVERIFY2(most <= 1, qPrintable(QString::number(most)));

        // Right to left, kept and tinted, with a contour left unfilled in between: the same pixels.
        QImage elsewhere = canvas(QColor(200, 200, 200));
        Rasteriser keeper;
        keeper.setTarget(elsewhere, elsewhere.width());
        std::vector<std::vector<Rasteriser::Mask>> masks(shapes.size());
        for (int left = (elsewhere.width() - 1) / slab * slab; left >= 0; left -= slab) {
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                keeper.setColumns(0, elsewhere.width());
                keeper.addContour(shapes[i].contours.front());
                keeper.setColumns(left, left + slab);
                for (const Contour& contour : shapes[i].contours) keeper.addContour(contour);
                keeper.fill(QColor(255, 0, 255, 40), &masks[i].emplace_back());
            }
        }
        QImage tinted = canvas(ground);
        for (std::size_t k = masks.front().size(); k-- > 0;)
            for (std::size_t i = 0; i < shapes.size(); ++i) Rasteriser::paint(tinted, masks[i][k], shapes[i].colour);
        QCOMPARE(tinted, slabbed);
    }

    // A mask tinted again in another colour looks as a fill in that colour would, and a fill
    // that keeps its coverage paints what one that does not would.
    void aMaskTakesAnyColour() {
        const Contour band = ribbon({8, 12.4}, {132, 70.6}, 14.2);
        QImage kept = canvas(QColor(14, 17, 23));
        Rasteriser keeper;
        keeper.setTarget(kept, kept.width());
        Rasteriser::Mask mask;
        keeper.addContour(band);
        keeper.fill(QColor(20, 200, 90, 158), &mask);
        for (const QColor colour : {QColor(20, 200, 90, 158), QColor(255, 0, 0), QColor(255, 255, 255, 18), QColor(0, 0, 0, 0)}) {
            QImage filled = canvas(QColor(14, 17, 23));
            Rasteriser filler;
            filler.setTarget(filled, filled.width());
            filler.addContour(band);
            filler.fill(colour);
            QImage tinted = canvas(QColor(14, 17, 23));
            Rasteriser::paint(tinted, mask, colour);
            QCOMPARE(tinted, filled);
            if (colour == QColor(20, 200, 90, 158)) QCOMPARE(kept, filled);
        }
    }
};

QTEST_MAIN(RasteriserTests)
#include "RasteriserTests.moc"
