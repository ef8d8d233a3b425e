#include "Zelvane/UI/CoverageLayer.h"
#include "Zelvane/UI/PolygonLayer.h"

#include <QtTest>
#include <QImage>
#include <QPainter>

using namespace zelvane;

namespace {

// Paints with a fresh layer onto a transparent image of `size` logical units at `ratio`.
QImage layered(QSize size, double ratio, const std::function<void(PolygonLayer&)>& draw) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PolygonLayer layer;
    layer.begin(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    draw(layer);
    layer.end(painter);
    return image;
}

// The ink laid down, in device pixels of full white.
double ink(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y)) / 255.0;
    return sum;
}

} // namespace

class PolygonLayerTests : public QObject {
    Q_OBJECT
private slots:
    void fillsCoverEachPixelByItsArea() {
        // A square from (1.25, 1.5) to (3.75, 3.5): quarter, half and whole pixels.
        const QImage square = layered({6, 6}, 1, [](PolygonLayer& layer) {
            layer.fill(QPolygonF({{1.25, 1.5}, {3.75, 1.5}, {3.75, 3.5}, {1.25, 3.5}}), Qt::white);
        });
        const auto alpha = [&](int x, int y) { return qAlpha(square.pixel(x, y)) / 255.0; };
        QVERIFY(std::abs(alpha(1, 1) - 0.75 * 0.5) < 0.01);
        QVERIFY(std::abs(alpha(2, 1) - 0.5) < 0.01);
        QVERIFY(std::abs(alpha(2, 2) - 1.0) < 0.01);
        QVERIFY(std::abs(alpha(3, 3) - 0.75 * 0.5) < 0.01);
        QCOMPARE(alpha(0, 0), 0.0);
        QCOMPARE(alpha(4, 2), 0.0);
        QVERIFY(std::abs(ink(square) - 2.5 * 2) < 0.05);
        // Slanted edges, either winding, at twice the pixels: the area still adds up.
        for (const double ratio : {1.0, 2.0}) {
            const QImage triangle = layered({40, 40}, ratio, [](PolygonLayer& layer) {
                layer.fill(QPolygonF({{3.3, 2.1}, {31.7, 9.4}, {12.2, 35.9}}), Qt::white);
                layer.fill(QPolygonF({{38, 38}, {38, 30}, {33, 38}}), Qt::white); // clockwise on screen
            });
            const double area = std::abs((31.7 - 3.3) * (35.9 - 2.1) - (12.2 - 3.3) * (9.4 - 2.1)) / 2 + 20;
            QVERIFY2(std::abs(ink(triangle) / (ratio * ratio) - area) < 0.01 * area, qPrintable(QString::number(ratio)));
        }
    }

    void outlinesLayTheirWidthAlongTheirLength() {
        // A slanted quadrilateral's outline 0.6 units wide: its ink is its length times its width, at
        // one and at two device pixels a unit.
        const QPolygonF quad({{5.2, 6.1}, {30.4, 9.8}, {27.7, 33.3}, {8.1, 29.5}});
        double length = 0;
        for (int k = 0; k < 4; ++k) length += QLineF(quad[k], quad[(k + 1) % 4]).length();
        for (const double ratio : {1.0, 2.0}) {
            const QImage outline = layered({40, 40}, ratio, [&](PolygonLayer& layer) { layer.outline(quad, Qt::white, 0.6); });
            QVERIFY2(std::abs(ink(outline) / (ratio * ratio) - 0.6 * length) < 0.05 * 0.6 * length,
                     qPrintable(QString::number(ink(outline))));
            // Nothing strays from the edges.
            QCOMPARE(qAlpha(outline.pixel(QPoint(18, 18) * ratio)), 0);
            // Turned edge on, the same outline is one line, not two laid over each other.
            const QPolygonF flat({{5.2, 6.1}, {30.4, 9.8}, {30.45, 9.9}, {5.25, 6.2}});
            const QImage thin = layered({40, 40}, ratio, [&](PolygonLayer& layer) { layer.outline(flat, Qt::white, 0.6); });
            const double line = QLineF(flat[0], flat[1]).length() * 0.6;
            QVERIFY2(std::abs(ink(thin) / (ratio * ratio) - line) < 0.25 * line, qPrintable(QString::number(ink(thin))));
        }
    }

    // The globe's layer and the charts' layer fill through one rasteriser: a shape gives the same
    // pixels through either, at one and at two device pixels a unit.
    void fillsAsTheChartsLayerDoes() {
        const QPolygonF shape({{3.3, 2.1}, {31.7, 9.4}, {12.2, 35.9}, {20.5, 18.25}});
        const QColor colour(200, 60, 90, 170);
        for (const double ratio : {1.0, 2.0}) {
            const QImage polygons = layered({40, 40}, ratio, [&](PolygonLayer& layer) { layer.fill(shape, colour); });
            QImage coverage(polygons.size(), QImage::Format_ARGB32_Premultiplied);
            coverage.setDevicePixelRatio(ratio);
            coverage.fill(Qt::transparent);
            {
                QPainter painter(&coverage);
                CoverageLayer layer;
                layer.begin(painter, QSizeF(40, 40));
                layer.addContour(std::span<const QPointF>(shape.data(), std::size_t(shape.size())));
                layer.fill(colour);
                layer.finish();
            }
            QVERIFY(ink(polygons) > 100 * ratio * ratio);
            QCOMPARE(polygons, coverage);
        }
    }

    void staysInsideItsBoundsAndStartsClearEachTime() {
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        PolygonLayer layer;
        // Far past the bounds on every side, and through them: no harm, and only the inside is kept.
        layer.begin(painter, QRectF(5, 5, 10, 10));
        layer.fill(QPolygonF({{-1e4, -50}, {1e4, -50}, {1e4, 1e4}, {-50, 1e4}}), Qt::white);
        layer.outline(QPolygonF({{-1e5, 10}, {1e5, 10.5}, {3, 1e5}}), Qt::red, 3);
        layer.end(painter);
        QCOMPARE(qAlpha(image.pixel(10, 10)), 255);
        QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
        QCOMPARE(qAlpha(image.pixel(17, 17)), 0);
        // A second picture with nothing in it lays nothing down over what the first left.
        image.fill(Qt::transparent);
        layer.begin(painter, QRectF(5, 5, 10, 10));
        layer.end(painter);
        QCOMPARE(qAlpha(image.pixel(10, 10)), 0);
    }
};

QTEST_MAIN(PolygonLayerTests)
#include "PolygonLayerTests.moc"
