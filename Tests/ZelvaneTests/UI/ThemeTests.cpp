/*
 * Pins the palette in two ways: by the stored colour values, and by what the translucent layers
 * look like once painted over the backdrop. The layers are pure white and differ in opacity alone,
 * so the order of their opacities is the order of their strength on screen. Painted results are
 * compared with some slack, since blending rounds to 8 bits a channel.
 */
#include "Zelvane/UI/Theme.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace zelvane;

namespace {
// One pixel of `layers` painted over the window's backdrop, as the screen shows it.
QColor over(std::initializer_list<QColor> layers) {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Theme::background());
    QPainter painter(&image);
    for (const QColor& layer : layers) painter.fillRect(0, 0, 1, 1, layer);
    // Painting ends before the pixel is read, so the image holds the finished result.
    painter.end();
    return image.pixelColor(0, 0);
}
} // namespace

class ThemeTests : public QObject {
    Q_OBJECT
private slots:
    void theLayersAreWhiteWithTheirOwnOpacities_data() {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<double>("opacity");
        QTest::newRow("panel") << Theme::panel() << 0.055;
        QTest::newRow("hairline") << Theme::hairline() << 0.09;
        QTest::newRow("panelHover") << Theme::panelHover() << 0.1;
        QTest::newRow("secondary") << Theme::secondary() << 0.58;
    }
    void theLayersAreWhiteWithTheirOwnOpacities() {
        QFETCH(QColor, colour);
        QFETCH(double, opacity);
        QCOMPARE(colour.redF(), 1.0f);
        QCOMPARE(colour.greenF(), 1.0f);
        QCOMPARE(colour.blueF(), 1.0f);
        // QColor keeps 16 bits a channel, so 0.055 comes back slightly rounded; the tolerance is
        // several times that step.
        QVERIFY(std::abs(colour.alphaF() - opacity) < 1e-4);
    }

    void opacitiesKeepTheirOrder() {
        QVERIFY(Theme::panel().alphaF() < Theme::hairline().alphaF());
        QVERIFY(Theme::hairline().alphaF() < Theme::panelHover().alphaF());
        QVERIFY(Theme::panelHover().alphaF() < Theme::secondary().alphaF());
    }

    void opaqueColoursHaveTheirValues() {
        QCOMPARE(Theme::background(), QColor::fromRgbF(0.055f, 0.063f, 0.09f));
        QCOMPARE(Theme::accent(), QColor::fromRgbF(1.0f, 0.72f, 0.3f));
        QCOMPARE(Theme::background().alphaF(), 1.0f);
    }

    void aPanelLightensTheBackdropAndTwoPanelsAddUp() {
        const QColor backdrop = over({});
        const QColor one = over({Theme::panel()});
        const QColor two = over({Theme::panel(), Theme::panel()});
        // Lightened by its opacity towards white, evenly in every channel (not a grey of its own).
        const int expected = qRound(backdrop.red() + (255 - backdrop.red()) * 0.055);
        // The backdrop's red is 14, so one panel gives 14 + 241 * 0.055, about 27; blending may
        // round one step either way.
        QVERIFY(std::abs(one.red() - expected) <= 1);
        QVERIFY(one.red() > backdrop.red() && one.blue() > backdrop.blue());
        // White at 5.5% shrinks the gap between blue and red only a little, from 9 to about 8.5. A
        // grey layer of its own would pass the brightness check but could flatten this tint; the 2
        // allows for rounding.
        QVERIFY(one.blue() - one.red() >= backdrop.blue() - backdrop.red() - 2);
        QVERIFY(two.red() > one.red() && two.green() > one.green());
    }

    void fadedMultipliesTheOpacity() {
        QVERIFY(std::abs(Theme::faded(Theme::accent(), 0.09).alphaF() - 0.09) < 1e-4);
        // The factor scales the opacity already there: 0.58 * 0.5 = 0.29. Replacing it would give
        // 0.5, which the opaque accent above couldn't reveal.
        QVERIFY(std::abs(Theme::faded(Theme::secondary(), 0.5).alphaF() - 0.29) < 1e-4);
        QCOMPARE(Theme::faded(Theme::accent(), 0.3).red(), Theme::accent().red());
    }
};

QTEST_MAIN(ThemeTests)
#include "ThemeTests.moc"
