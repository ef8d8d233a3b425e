/*
 * Holds SliceRaster's filling against QPainter on a small image. For fills and for lines thinner
 * than a pixel the result has to match the painter exactly, within a clip too; for wider lines the
 * alpha may be a shade apart. The raster writes into the image given to setTarget(), which comes
 * before the drawing calls. Wide lines are gathered with addLine() or addOutline() and painted by
 * fillSmooth().
 */
#include "Zelvane/Visualization/SliceRaster.h"

#include <QPainter>
#include <QtTest>

#include <functional>
#include <vector>

using namespace zelvane;

namespace {

const QSize area(48, 40);

QImage blank() {
    QImage image(area, QImage::Format_ARGB32_Premultiplied);
    // A background of some colour and some opacity, so blending shows in every channel.
    image.fill(QColor::fromRgbF(0.2f, 0.3f, 0.5f, 0.6f));
    return image;
}

// Counts unequal pixels; a null rectangle, the default, means the whole image.
int differing(const QImage& a, const QImage& b, QRect within = {}) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((within.isNull() || within.contains(x, y)) && a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

} // namespace

class SliceRasterTests : public QObject {
    Q_OBJECT

private slots:
    // Each shape the tilted chart is made of gives the painter's own pixels: a fill without
    // smoothing, a smoothed line with square ends and a smoothed outline, both narrower than a
    // pixel; inside the picture, across its borders, tiny, and in a see-through colour.
    void shapesGiveThePaintersPixels_data() {
        QTest::addColumn<QList<QPointF>>("quad");
        QTest::addColumn<QColor>("colour");
        const QColor solid = QColor::fromRgbF(0.9f, 0.7f, 0.2f);
        const QColor faint = QColor::fromRgbF(0.1f, 0.8f, 0.6f, 0.35f);
        QTest::newRow("inside") << QList<QPointF>{{10.3, 6.7}, {37.2, 9.9}, {33.1, 30.2}, {12.4, 27.45}} << solid;
        QTest::newRow("see-through") << QList<QPointF>{{10.3, 6.7}, {37.2, 9.9}, {33.1, 30.2}, {12.4, 27.45}} << faint;
        QTest::newRow("across the left and top") << QList<QPointF>{{-6.2, -3.3}, {20.5, 4.1}, {18.2, 22.6}, {-2.7, 15.5}}
                                                 << solid;
        QTest::newRow("across the right and bottom") << QList<QPointF>{{30.5, 20.25}, {55.1, 24.9}, {52.0, 47.3}, {33.3, 44.1}}
                                                     << solid;
        // Half a pixel high and slanting. A fill without smoothing takes the pixels whose centre
        // is inside, here in row 5 at y = 5.5: the top edge sinks from 5.2 to 5.6 and passes 5.5
        // at three quarters of its length, near x = 31.8, where the filled run ends.
        QTest::newRow("thinner than a pixel") << QList<QPointF>{{5.1, 5.2}, {40.7, 5.6}, {40.7, 6.1}, {5.1, 5.7}} << solid;
        QTest::newRow("steep and narrow") << QList<QPointF>{{20.2, 2.5}, {21.9, 2.6}, {26.4, 37.9}, {24.8, 38.0}} << faint;
        // Edges run right through pixel centres, so the result hangs on how ties are settled.
        QTest::newRow("corners on pixel centres") << QList<QPointF>{{8.5, 8.5}, {30.5, 8.5}, {30.5, 20.5}, {8.5, 20.5}}
                                                  << solid;
    }
    void shapesGiveThePaintersPixels() {
        QFETCH(QList<QPointF>, quad);
        QFETCH(QColor, colour);
        const std::vector<QPointF> points(quad.begin(), quad.end());
        // Below one pixel, so the raster's line calls get the width only as an opacity.
        const double width = 0.6;
        struct Shape {
            const char* name;
            std::function<void(QPainter&)> paint;
            std::function<void(SliceRaster&)> fill;
        };
        // Two recipes per shape, run on equal backgrounds. The line is the quad's diagonal, from
        // corner 0 to corner 2.
        const std::vector<Shape> shapes{
            {"fill",
             [&](QPainter& p) {
                 p.setPen(Qt::NoPen);
                 p.setBrush(colour);
                 p.drawPolygon(points.data(), 4, Qt::WindingFill);
             },
             [&](SliceRaster& r) { r.fillSharp(points, SliceRaster::pixel(colour)); }},
            {"line",
             [&](QPainter& p) {
                 p.setRenderHint(QPainter::Antialiasing);
                 p.setPen(QPen(colour, width));
                 p.drawLine(points[0], points[2]);
             },
             [&](SliceRaster& r) { r.hairline(points[0], points[2], SliceRaster::pixel(colour), SliceRaster::hairlineOpacity(width)); }},
            {"outline",
             [&](QPainter& p) {
                 p.setRenderHint(QPainter::Antialiasing);
                 p.setPen(QPen(colour, width));
                 p.setBrush(Qt::NoBrush);
                 p.drawPolygon(points.data(), 4, Qt::WindingFill);
             },
             [&](SliceRaster& r) { r.hairlineOutline(points, SliceRaster::pixel(colour), SliceRaster::hairlineOpacity(width)); }},
        };
        for (const Shape& shape : shapes) {
            QImage painted = blank();
            {
                // The scope ends the painter before its image is compared.
                QPainter p(&painted);
                shape.paint(p);
            }
            QImage filled = blank();
            SliceRaster raster;
            raster.setTarget(filled, filled.rect());
            shape.fill(raster);
            // Guards against a match between two untouched images.
            QVERIFY2(differing(painted, blank()) > 0, shape.name);
            QVERIFY2(differing(filled, painted) == 0, shape.name);

            // Within a clip, the same pixels, and none outside it.
            const QRect clip(9, 7, 20, 17);
            // A fresh image with the same raster: setTarget() replaces both target and clip. The
            // clip spans x 9 to 28 and y 7 to 23, so it cuts through the first quad.
            QImage clipped = blank();
            raster.setTarget(clipped, clip);
            shape.fill(raster);
            QCOMPARE(differing(clipped, painted, clip), 0);
            // The changed pixels of the whole image less those changed inside the clip are the
            // ones outside it, and there must be none.
            QCOMPARE(differing(clipped, blank(), QRect(QPoint(), area)) - differing(clipped, blank(), clip), 0);
        }
    }

    // Wider than a pixel, a line and an outline cover the band itself: each pixel takes its
    // share of the band's area, as the painter's smooth filler gives it, within a shade.
    void wideLinesCoverTheirBand() {
        const QColor colour = QColor::fromRgbF(0.9f, 0.7f, 0.2f);
        const std::vector<QPointF> quad{{10.3, 6.7}, {37.2, 9.9}, {33.1, 30.2}, {12.4, 27.45}};
        for (const double width : {1.2, 1.6, 3.0}) {
            QImage painted(area, QImage::Format_ARGB32_Premultiplied);
            // On a transparent ground with an opaque colour, alpha is the coverage itself, so
            // alpha alone is compared further down.
            painted.fill(Qt::transparent);
            QImage filled = painted;
            {
                QPainter p(&painted);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(colour, width));
                p.drawLine(quad[0], quad[2]);
                p.setBrush(Qt::NoBrush);
                p.drawPolygon(quad.data(), 4, Qt::WindingFill);
            }
            SliceRaster raster;
            raster.setTarget(filled, filled.rect());
            // Two fills, as the painter makes two draws: where the diagonal meets the outline at
            // its corners, both images blend twice.
            raster.addLine(quad[0], quad[2], width);
            raster.fillSmooth(SliceRaster::pixel(colour));
            raster.addOutline(quad, width);
            raster.fillSmooth(SliceRaster::pixel(colour));
            int most = 0;
            // Keeps the tolerance from passing on empty pictures: with nothing drawn on either
            // side, most would be 0.
            int covered = 0;
            for (int y = 0; y < area.height(); ++y)
                for (int x = 0; x < area.width(); ++x) {
                    most = std::max(most, std::abs(qAlpha(filled.pixel(x, y)) - qAlpha(painted.pixel(x, y))));
                    covered += qAlpha(painted.pixel(x, y)) > 0;
                }
            QVERIFY(covered > 100);
            // 8 of 255 alpha steps is about 3 percent of a pixel's coverage.
            QVERIFY2(most <= 8, qPrintable(QString("width %1: apart by %2").arg(width).arg(most)));
        }
    }
};

QTEST_MAIN(SliceRasterTests)
#include "SliceRasterTests.moc"
