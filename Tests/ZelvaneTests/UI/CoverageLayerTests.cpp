#include "Zelvane/UI/CoverageLayer.h"

#include "Fixtures/RingOutline.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtTest>

#include <cmath>
#include <numbers>

using namespace zelvane;

namespace {

QImage canvas(QSize size = {120, 90}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(14, 17, 23));
    return image;
}

// The largest difference of any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}


using Shape = std::vector<std::vector<QPointF>>;

} // namespace

Q_DECLARE_METATYPE(Shape)

class CoverageLayerTests : public QObject {
    Q_OBJECT
private slots:
    // Shapes filled through the layer look as the painter's own smooth fills do: the same
    // colours inside, edges within a few levels.
    void fillsAsThePainterDoes_data() {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("triangle, opaque") << Shape{{{10.3, 8.7}, {100.6, 30.2}, {40.1, 80.9}}} << QColor(200, 60, 90);
        QTest::newRow("ring sector, translucent")
            << Shape{fixtures::ringOutline({60, 45}, 18.5, 40.25, -2.5, 0.4)} << QColor(60, 180, 220, 120);
        QTest::newRow("square with a hole")
            << Shape{{{10, 10}, {110, 10}, {110, 80}, {10, 80}}, {{30.5, 30.5}, {30.5, 60.5}, {90.5, 60.5}, {90.5, 30.5}}}
            << QColor(90, 200, 60);
        QTest::newRow("thin steep band") << Shape{{{20.2, 2}, {90.7, 88}, {91.9, 88}, {21.4, 2}}} << QColor(240, 220, 90, 90);
        QTest::newRow("past every edge") << Shape{{{-40, -30}, {170, 20}, {60, 140}}} << QColor(120, 90, 200, 200);
    }
    void fillsAsThePainterDoes() {
        QFETCH(Shape, shape);
        QFETCH(QColor, colour);
        QImage expected = canvas();
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.setFillRule(Qt::WindingFill);
            for (const auto& contour : shape) path.addPolygon(QPolygonF(QList<QPointF>(contour.begin(), contour.end())));
            painter.fillPath(path, colour);
        }
        QImage image = canvas();
        {
            QPainter painter(&image);
            CoverageLayer layer;
            layer.begin(painter, image.size());
            for (const auto& contour : shape) layer.addContour(contour);
            layer.fill(colour);
            layer.finish();
        }
        QVERIFY2(largestDifference(image, expected) <= 40, qPrintable(QString::number(largestDifference(image, expected))));
        // Inside, away from the edges, the colours are exactly the painter's.
        int same = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) same += image.pixel(x, y) == expected.pixel(x, y);
        QVERIFY(same > image.width() * image.height() * 9 / 10);
    }

    // Shapes are blended in the order they were filled, and a layer used again for a new frame
    // keeps nothing of the last one.
    void laterShapesLieOverEarlierOnesAndFramesStartClean() {
        CoverageLayer layer;
        const std::vector<QPointF> left{{10, 10}, {70, 10}, {70, 70}, {10, 70}};
        const std::vector<QPointF> right{{40, 20}, {100, 20}, {100, 80}, {40, 80}};
        QImage first = canvas();
        {
            QPainter painter(&first);
            layer.begin(painter, first.size());
            layer.addContour(left);
            layer.fill(QColor(255, 0, 0));
            layer.addContour(right);
            layer.fill(QColor(0, 0, 255, 128));
            layer.finish();
        }
        QCOMPARE(first.pixelColor(20, 40), QColor(255, 0, 0));
        const QColor both = first.pixelColor(55, 40);
        QVERIFY(both.red() > 120 && both.red() < 135 && both.blue() > 120 && both.blue() < 135);
        QImage second = canvas();
        {
            QPainter painter(&second);
            layer.begin(painter, second.size());
            layer.addContour(right);
            layer.fill(QColor(0, 255, 0));
            layer.finish();
        }
        QCOMPARE(second.pixelColor(20, 40), QColor(14, 17, 23));
        QCOMPARE(second.pixelColor(55, 40), QColor(0, 255, 0));
    }

    // A layer limited on the right paints nothing past the limit, and up to it what it would anyway.
    void nothingIsPaintedPastTheRightLimit() {
        const std::vector<QPointF> band{{-20, 20}, {200, 40}, {200, 60}, {-20, 40}};
        QImage whole = canvas();
        QImage cut = canvas();
        for (auto* image : {&whole, &cut}) {
            QPainter painter(image);
            CoverageLayer layer;
            layer.begin(painter, image->size(), image == &cut ? 50.5 : 1000);
            layer.addContour(band);
            layer.fill(QColor(0, 200, 0, 150));
            layer.finish();
        }
        for (int y = 0; y < cut.height(); ++y) {
            for (int x = 0; x < 50; ++x) QCOMPARE(cut.pixel(x, y), whole.pixel(x, y));
            for (int x = 51; x < cut.width(); ++x) QCOMPARE(cut.pixelColor(x, y), QColor(14, 17, 23));
        }
        QVERIFY(whole.pixelColor(80, 38) != QColor(14, 17, 23));
    }

    // An outline's band is centred on it, as a pen of that width strokes it.
    void anOutlineIsABandAcrossTheEdge() {
        QImage image = canvas();
        {
            QPainter painter(&image);
            CoverageLayer layer;
            layer.begin(painter, image.size());
            const std::vector<QPointF> square{{20, 20}, {100, 20}, {100, 70}, {20, 70}};
            layer.addOutline(square, 4);
            layer.fill(Qt::white);
            layer.finish();
        }
        QCOMPARE(image.pixelColor(60, 18), QColor(Qt::white)); // [18, 22] is the top edge's band
        QCOMPARE(image.pixelColor(60, 21), QColor(Qt::white));
        QCOMPARE(image.pixelColor(60, 16), QColor(14, 17, 23));
        QCOMPARE(image.pixelColor(60, 45), QColor(14, 17, 23)); // the inside stays clear
        QCOMPARE(image.pixelColor(18, 18), QColor(Qt::white));  // mitred corner
    }

    // A painter that scales or turns gets the shapes filled by itself, in the same place.
    void aTurnedPainterStillGetsTheShapes() {
        QImage image = canvas();
        {
            QPainter painter(&image);
            painter.translate(60, 45);
            painter.rotate(90);
            CoverageLayer layer;
            layer.begin(painter, image.size());
            const std::vector<QPointF> square{{-10, -30}, {10, -30}, {10, -20}, {-10, -20}};
            layer.addContour(square);
            layer.fill(QColor(255, 0, 0));
            layer.finish();
        }
        QCOMPARE(image.pixelColor(85, 45), QColor(255, 0, 0)); // (0, -25) turned a quarter
        QCOMPARE(image.pixelColor(60, 20), QColor(14, 17, 23));
    }

    // On a screen of two device pixels per point, the layer has the device's resolution.
    void theLayerHasTheDevicesResolution() {
        QImage image(240, 180, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(14, 17, 23));
        {
            QPainter painter(&image);
            CoverageLayer layer;
            layer.begin(painter, QSizeF(120, 90));
            const std::vector<QPointF> square{{10.5, 10.5}, {20, 10.5}, {20, 20}, {10.5, 20}};
            layer.addContour(square);
            layer.fill(QColor(255, 0, 0));
            layer.finish();
        }
        QCOMPARE(image.pixelColor(21, 21), QColor(255, 0, 0)); // device pixels: 10.5 points is 21
        QCOMPARE(image.pixelColor(20, 30), QColor(14, 17, 23));
        QCOMPARE(image.pixelColor(39, 39), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(40, 30), QColor(14, 17, 23));
    }

    void offsetGrowsAndShrinksBothWindings() {
        const std::vector<QPointF> clockwise{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        const std::vector<QPointF> counter{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
        for (const auto& square : {clockwise, counter}) {
            const auto grown = Rasteriser::offset(square, 1);
            QCOMPARE(grown.size(), std::size_t(4));
            QCOMPARE(grown[0], QPointF(-1, -1));
            const auto shrunk = Rasteriser::offset(square, -1);
            QCOMPARE(shrunk[0], QPointF(1, 1));
        }
        // A needle's sharp ends are cut at twice the distance.
        const std::vector<QPointF> needle{{0, 0}, {100, 1}, {0, 2}};
        for (const QPointF& p : Rasteriser::offset(needle, 1)) QVERIFY(p.x() < 102.01 && p.x() > -2.01);
    }
};

QTEST_MAIN(CoverageLayerTests)
#include "CoverageLayerTests.moc"
