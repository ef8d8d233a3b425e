/*
 * Paints the cat into images and reads pixels to check where and when its parts appear. A test
 * typically changes a field of the resting pose, paints it through CatPainter at a given moment
 * and compares known design points with the painter's own colours or with another picture. The
 * design box is 100 units square, so at the default 1000 × 1000 pixels a unit is ten pixels, which
 * the reading helpers rely on. Several parts switch at a threshold instead of fading in, so values
 * on both sides of it are painted.
 */
#include "Zelvane/Report/CatPainter.h"

#include <QtTest>
#include <QImage>
#include <QPainter>

using zelvane::CatPainter;
using zelvane::CatPose;

namespace {

// The cat at 10 pixels a design unit, so design coordinates read as pixels × 10.
constexpr double scale = 10;

// The fill is needed because a new QImage holds undefined pixels and the tests take alpha 0 to
// mean that nothing was painted. t has a fixed default because some parts move with time.
QImage paint(const CatPose& pose, double t = 1000, QSize size = QSize(1000, 1000)) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    CatPainter(pose, t).draw(painter, size);
    return image;
}

// Meant for pictures of the default size: (40.5, 47) reads pixel (405, 470).
QColor at(const QImage& image, double x, double y) { return image.pixelColor(int(x * scale), int(y * scale)); }

// Alpha counts too, so an unpainted point cannot pass for a painted one. Callers widen the
// tolerance where thin lines or small scales blend colours.
bool close(const QColor& a, const QColor& b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// How many pixels differ between two pictures inside a box of design units.
int differences(const QImage& a, const QImage& b, QRectF box) {
    int count = 0;
    // A QRect made from two points includes both, so a box 4 units wide spans 41 pixels. Clipping
    // keeps pixel() in range when a box sticks out: a heart at g = 0.95 has its centre at y = 34 -
    // 34 × 0.95 = 1.7, so its box begins at -0.3. Both pictures must have the same size, since
    // only the first one's bounds are used.
    const QRect pixels = QRect(QPoint(int(box.left() * scale), int(box.top() * scale)),
                               QPoint(int(box.right() * scale), int(box.bottom() * scale)))
                             .intersected(a.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

CatPose resting() { return CatPose::resting(); }

} // namespace

class CatPainterTests : public QObject {
    Q_OBJECT
private slots:
    // The tighter side sets the scale, 60 / 100 = 0.6, and the spare width is halved, (66 - 60) /
    // 2 = 3. At 200 × 100 the cat owns columns 50 to 149, so 49 and 150 are the nearest ones that
    // must stay empty.
    void theDesignBoxStandsOnTheBottomEdgeCentred() {
        const CatPainter::Fit rail = CatPainter::fit(QSizeF(66, 60));
        QCOMPARE(rail.scale, 0.6);
        QCOMPARE(rail.offset, QPointF(3, 0));
        const CatPainter::Fit wide = CatPainter::fit(QSizeF(200, 100));
        QCOMPARE(wide.scale, 1.0);
        QCOMPARE(wide.offset, QPointF(50, 0));

        // Drawn at 200 × 100, nothing lands beside the centred box, and the belly is where it belongs.
        const QImage image = paint(resting(), 1000, QSize(200, 100));
        for (int y = 0; y < 100; ++y) {
            for (const int x : {0, 25, 49, 150, 175, 199}) QCOMPARE(image.pixelColor(x, y).alpha(), 0);
        }
        QVERIFY(close(image.pixelColor(100, 88), CatPainter(resting(), 0).cream));
        // At 66 × 60 the same belly point sits at 3 + 0.6 × 50, 0.6 × 88.
        const QImage rail66 = paint(resting(), 1000, QSize(66, 60));
        QVERIFY(close(rail66.pixelColor(33, 53), CatPainter(resting(), 0).cream, 12));
        QCOMPARE(rail66.pixelColor(1, 30).alpha(), 0);
    }

    // The standing and the lifted paw are separate drawings, and at exactly 0.01 neither is made.
    // Fully raised, the paw bobs by 0.8 × sin(11 t), so the probed height uses the t = 1000 that
    // paint() defaults to.
    void aPawRisesOnlyAboveOneHundredth() {
        CatPose pose = resting();
        const QColor cream = CatPainter(pose, 0).cream;
        QVERIFY(close(at(paint(pose), 61, 93.5), cream)); // both front paws down
        pose.paw = 0.01;
        QCOMPARE(at(paint(pose), 61, 93.5).alpha(), 0);   // neither down nor raised
        pose.paw = 0.02;
        QVERIFY(close(at(paint(pose), 61, 93.5), cream)); // raised, barely off the ground
        pose.paw = 1;
        const QImage raised = paint(pose);
        QCOMPARE(at(raised, 61, 93.5).alpha(), 0);
        QVERIFY(close(at(raised, 56, 64 + 0.8 * std::sin(11 * 1000.0) + 2), cream)); // up at the face
    }

    // Column 405 runs down the eye's middle. At 0.12 the eye is 13.44 pixels high, which gives 13
    // to 15 rows unlike the fur, depending on the soft rims. Just below that, a lid line at y =
    // 48.6 replaces it, and a negative opening draws the same line.
    void eyesOpenFromTwelveHundredths() {
        const QColor fur = CatPainter(resting(), 0).fur;
        const QColor stripe = CatPainter(resting(), 0).stripe;
        CatPose pose = resting();
        pose.eyeOpen = 0.12;
        const QImage open = paint(pose);
        // The eye is 1.344 units high: measure it down its middle.
        int rows = 0;
        for (int y = 440; y < 500; ++y) rows += !close(open.pixelColor(405, y), fur, 20);
        QVERIFY2(rows >= 13 && rows <= 15, qPrintable(QString::number(rows)));
        QVERIFY(!close(at(open, 40.5, 47), fur, 20));

        pose.eyeOpen = 0.119;
        const QImage lid = paint(pose);
        QVERIFY(close(at(lid, 40.5, 47), fur));
        QVERIFY(close(at(lid, 40.5, 48.6), stripe, 12));
        pose.eyeOpen = -0.3;
        QVERIFY(close(at(paint(pose), 40.5, 48.6), stripe, 12));
    }

    // At exactly 0.5 the ordinary eye is still drawn. The content arc passes at y = 45.75, higher
    // than a shut lid's 48.6, which tells the two apart.
    void contentEyesOnlyAboveOneHalf() {
        const QColor fur = CatPainter(resting(), 0).fur;
        const QColor stripe = CatPainter(resting(), 0).stripe;
        CatPose pose = resting();
        pose.contentEyes = 0.5;
        const QImage half = paint(pose);
        QVERIFY(!close(at(half, 59.5, 47), fur, 20));
        pose.contentEyes = 0.51;
        pose.eyeOpen = 0.6; // half shut by a blink: the arcs win anyway
        const QImage content = paint(pose);
        QVERIFY(close(at(content, 59.5, 47), fur));
        QVERIFY(close(at(content, 59.5, 45.75), stripe, 12));
    }

    // Heart i has the progress g = 1.4 × hearts - 0.2 × i and shows while g lies between 0 and 1.
    // For 0.8 that gives 1.12, 0.92 and 0.72, so the first is gone; for 1 it gives 1.4, 1.2 and 1,
    // so none is left.
    void heartsRiseOneAfterAnother_data() {
        QTest::addColumn<double>("hearts");
        QTest::addColumn<QList<bool>>("shown");
        QTest::newRow("0") << 0.0 << QList<bool>{false, false, false};
        QTest::newRow("0.1") << 0.1 << QList<bool>{true, false, false};
        QTest::newRow("0.5") << 0.5 << QList<bool>{true, true, true};
        QTest::newRow("0.8") << 0.8 << QList<bool>{false, true, true};
        QTest::newRow("1") << 1.0 << QList<bool>{false, false, false};
    }
    void heartsRiseOneAfterAnother() {
        QFETCH(double, hearts);
        QFETCH(QList<bool>, shown);
        CatPose pose = resting();
        const QImage without = paint(pose);
        pose.hearts = hearts;
        const QImage with = paint(pose);
        const double c = 1.4 * hearts;
        int changedAnywhere = 0;
        for (int i = 0; i < 3; ++i) {
            // Where heart i would be, whether or not it is drawn: g clamped into the visible range.
            const double g = std::clamp(c - 0.2 * i, 0.05, 0.95);
            const QPointF centre(64 + 9 * i + 2.5 * std::sin(6 * g + i), 34 - 34 * g);
            const int changed = differences(without, with, QRectF(centre - QPointF(2, 2), QSizeF(4, 4)));
            changedAnywhere += changed;
            QVERIFY2((changed > 0) == shown[i], qPrintable(QString("heart %1: %2 pixels").arg(i).arg(changed)));
        }
        if (!shown.contains(true)) QCOMPARE(differences(without, with, QRectF(0, 0, 99.9, 99.9)), 0);
    }

    // Only the upper right, where the marks appear, is compared, so other changes that sleep makes
    // to the cat do not count.
    void sleepMarksFromAboveThreeTenths() {
        CatPose pose = resting();
        pose.sleep = 0.3;
        const QImage none = paint(pose);
        QCOMPARE(differences(none, paint(resting()), QRectF(70, 0, 29.9, 40)), 0);
        pose.sleep = 0.9;
        const QImage marks = paint(pose);
        QVERIFY(differences(none, marks, QRectF(70, 0, 29.9, 40)) > 0);
        // A still picture keeps them in place; another moment moves them.
        QCOMPARE(paint(pose, 1000), marks);
        QVERIFY(paint(pose, 1001) != marks);
    }

    void theRestingCatSitsStillWithOpenEyesAndBlush() {
        const CatPainter painter(resting(), 1000);
        const QImage image = paint(resting());
        QVERIFY(close(at(image, 40.5, 47), QColor::fromRgbF(0.05f, 0.05f, 0.05f), 8)); // pupil straight ahead
        QVERIFY(close(at(image, 42, 50.5), painter.iris, 40));
        // The blush is translucent, so its expected colour is worked out as a blend over opaque
        // fur: 45 % pink and 55 % fur.
        const auto mix = [](const QColor& under, const QColor& over, double alpha) {
            return QColor::fromRgbF(float(under.redF() * (1 - alpha) + over.redF() * alpha),
                                    float(under.greenF() * (1 - alpha) + over.greenF() * alpha),
                                    float(under.blueF() * (1 - alpha) + over.blueF() * alpha));
        };
        QVERIFY(close(at(image, 35, 55.7), mix(painter.fur, painter.pink, 0.45))); // blush on
        QVERIFY(close(at(image, 42, 93.5), painter.cream));
        QVERIFY(close(at(image, 58, 93.5), painter.cream));
        // Only the shadow covers this point, so its alpha survives unmixed: 0.28 × 255 = 71.4,
        // rounded to 71.
        QCOMPARE(image.pixelColor(500, 970).alpha(), int(std::lround(0.28 * 255))); // ground shadow
    }

    // Only the image is widened to at least one pixel, since a QPainter cannot begin on an empty
    // QImage; draw() still gets the size as listed, zeros included. Nothing is compared: the test
    // passes when drawing returns.
    void tinySizesPaintWithoutHarm() {
        for (const QSize size : {QSize(0, 0), QSize(1, 1), QSize(3, 0), QSize(2, 3)}) {
            QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            CatPainter(resting(), 0).draw(painter, size);
        }
    }
};

QTEST_MAIN(CatPainterTests)
#include "CatPainterTests.moc"
