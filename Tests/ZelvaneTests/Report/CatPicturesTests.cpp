#include "Zelvane/Report/CatPictures.h"

#include "Zelvane/Report/CatPainter.h"

#include <QtTest>
#include <QImage>
#include <QPainter>

using zelvane::CatPainter;
using zelvane::CatPictures;
using zelvane::CatPose;

namespace {

const QSizeF rail(66, 60);

QImage canvas(double pixelRatio) {
    QImage image((rail * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    return image;
}

QImage paintedWhole(const CatPose& pose, double pixelRatio) {
    QImage image = canvas(pixelRatio);
    QPainter painter(&image);
    CatPainter(pose, 1000).draw(painter, rail);
    return image;
}

QImage fromPictures(CatPictures& pictures, const CatPose& pose, double pixelRatio) {
    QImage image = canvas(pixelRatio);
    QPainter painter(&image);
    pictures.draw(painter, CatPainter(pose, 1000), rail, pixelRatio);
    return image;
}

// The largest difference of any channel of any pixel, and how many pixels differ at all.
std::pair<int, int> difference(const QImage& a, const QImage& b) {
    int largest = 0, pixels = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            largest = std::max(largest, d);
            pixels += d > 0;
        }
    }
    return {largest, pixels};
}

CatPose pose(const QString& act, double sway) {
    CatPose pose = CatPose::resting();
    pose.tailSway = sway;
    pose.breathe = 0.4;
    pose.gaze = {0.3, -0.2};
    pose.headShift = {0.42, 0};
    pose.headTilt = 0.015;
    if (act == "asleep") {
        pose.sleep = 1;
        pose.bodyDrop = 1.2;
        pose.eyeOpen = 0;
        pose.headShift = {0, 4};
    } else if (act == "grooming") {
        pose.paw = 1;
        pose.headTilt = 0.16;
        pose.tongue = 0.8;
        pose.contentEyes = 0.85;
    }
    return CatPictures::snapped(pose);
}

// A frame from pictures beside the frame painted whole: at most a shade apart, only on the
// antialiased rims where a copied part lies over a painted one (a dozen pixels of a frame,
// one level of 255 apart).
void compare(const QImage& fromPictures, const QImage& whole, const QString& what) {
    const auto [largest, pixels] = difference(fromPictures, whole);
    QVERIFY2(largest <= 1, qPrintable(QString("%1: %2 pixels differ, up to %3").arg(what).arg(pixels).arg(largest)));
}

} // namespace

class CatPicturesTests : public QObject {
    Q_OBJECT
private slots:
    // Frames of a cat whose face holds still while it breathes, sways its tail and twitches an
    // ear, in any pose it takes sitting and at the screen's pixel ratios: the first frame
    // paints its face, later ones copy it, and tail and body come from pictures on all of them.
    void framesFromPicturesAreTheFramesPaintedWhole_data() {
        QTest::addColumn<double>("sway");
        QTest::addColumn<double>("pixelRatio");
        QTest::addColumn<QString>("act");
        for (const double ratio : {1.0, 2.0, 1.5}) {
            const QByteArray at = " @" + QByteArray::number(ratio);
            QTest::newRow("sitting, tail still" + at) << 0.0 << ratio << "sitting";
            QTest::newRow("sitting, far right" + at) << 1.25 << ratio << "sitting";
            QTest::newRow("sitting, far left" + at) << -1.25 << ratio << "sitting";
            QTest::newRow("asleep" + at) << 0.2 << ratio << "asleep";
            QTest::newRow("grooming" + at) << -0.7 << ratio << "grooming";
        }
    }
    void framesFromPicturesAreTheFramesPaintedWhole() {
        QFETCH(double, sway);
        QFETCH(double, pixelRatio);
        QFETCH(QString, act);
        CatPictures pictures;
        for (int i = 0; i <= 3; ++i) {
            CatPose frame = pose(act, sway + (i == 3 ? CatPictures::swayStep : 0));
            frame.breathe = std::round((0.4 - 0.3 * i) / CatPictures::breathStep) * CatPictures::breathStep;
            frame.earLeft = 0.01 * i;
            compare(fromPictures(pictures, frame, pixelRatio), paintedWhole(frame, pixelRatio), QString("frame %1").arg(i));
            QCOMPARE(pictures.facesCopied(), i);
        }
        QCOMPARE(pictures.tailPictures(), 2);
        QCOMPARE(pictures.bodyPictures(), 4);
    }

    void onePictureAStepAndNoneWhileTheFaceMoves() {
        CatPictures pictures;
        CatPose frame = CatPose::resting();
        for (const double sway : {0.3, 0.301, 0.299, 0.33, 0.3}) {
            frame.tailSway = sway;
            fromPictures(pictures, frame, 1);
        }
        QCOMPARE(pictures.tailPictures(), 2); // 0.3 and its neighbours are one step; 0.33 is the next
        QCOMPARE(pictures.bodyPictures(), 1);
        QCOMPARE(pictures.painted(), 5);      // and the ground and the still face once
        // Values between steps are drawn as the nearest step.
        frame.tailSway = 0.301;
        frame.breathe = -0.9;
        const CatPose snapped = CatPictures::snapped(frame);
        QCOMPARE(snapped.tailSway, 0.296875);
        QCOMPARE(snapped.breathe, -0.90625);
        QCOMPARE(snapped.earLeft, frame.earLeft);
        frame = snapped;

        // A face that moves on every frame (the eyes follow a moving pointer) is painted on
        // each, with no picture made of it.
        fromPictures(pictures, frame, 1);
        const int before = pictures.painted();
        for (int i = 1; i <= 5; ++i) {
            frame.gaze = {0.1 * i, 0};
            frame.headShift = {0.14 * i, 0};
            compare(fromPictures(pictures, frame, 1), paintedWhole(frame, 1), "moving face");
        }
        QCOMPARE(pictures.painted(), before);

        // Purring shakes the cat and a hop lifts it: those frames are painted whole.
        CatPose purring = frame;
        purring.jitter = {0.21, 0};
        CatPose hopping = frame;
        hopping.lift = 3.5;
        for (const CatPose& moving : {purring, hopping, purring}) {
            QVERIFY(!CatPictures::covers(moving));
            QCOMPARE(fromPictures(pictures, moving, 2), paintedWhole(moving, 2));
        }
        QCOMPARE(pictures.painted(), before);
        // Nor are frames painted half a pixel off the grid, where no copy would land in place.
        for (const double ratio : {1.0, 1.5}) {
            QImage offGrid = canvas(ratio);
            QImage whole = canvas(ratio);
            QPainter copying(&offGrid);
            copying.translate(1.0 / 3, 0);
            pictures.draw(copying, CatPainter(frame, 1000), rail, ratio);
            QPainter painting(&whole);
            painting.translate(1.0 / 3, 0);
            CatPainter(frame, 1000).draw(painting, rail);
            copying.end();
            painting.end();
            QCOMPARE(offGrid, whole);
        }
        QCOMPARE(pictures.painted(), before);
        // Another pixel ratio starts afresh.
        fromPictures(pictures, frame, 2);
        QCOMPARE(pictures.tailPictures(), 1);
    }
};

QTEST_MAIN(CatPicturesTests)
#include "CatPicturesTests.moc"
