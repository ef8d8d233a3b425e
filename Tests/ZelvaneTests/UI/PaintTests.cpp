/*
 * Paints shapes, text lines and a card into images filled with black and reads single pixels back,
 * so whatever is not black was drawn by the code under test. Shapes are painted directly, widgets
 * through grab. Many checks come in pairs, one pixel inside an edge and one just outside it, which
 * pins down where a shape ends. The text test measures the shortened line against the width it was
 * given.
 */
#include "Zelvane/UI/Card.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace zelvane;

namespace {
QImage canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

QImage grab(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}
} // namespace

class PaintTests : public QObject {
    Q_OBJECT
private slots:
    void aCardsOutlineLiesInsideItsEdge() {
        QImage image = canvas(60, 40);
        QPainter painter(&image);
        Paint::card(painter, QRectF(10, 10, 40, 20), 4, QColor(0, 0, 255), QColor(255, 0, 0));
        painter.end();
        // The card is 20 high from y = 10, so it covers rows 10 to 29. An outline centred on the
        // edge would spill into rows 9 and 30, which have to stay black.
        QCOMPARE(image.pixelColor(30, 10).red(), 255); // the outline's top row is the card's top row
        QCOMPARE(image.pixelColor(30, 9), QColor(Qt::black));
        QCOMPARE(image.pixelColor(30, 20), QColor(0, 0, 255));
        QCOMPARE(image.pixelColor(30, 29).red(), 255);
        QCOMPARE(image.pixelColor(30, 30), QColor(Qt::black));
    }

    void aCapsuleHasRoundEnds() {
        QImage image = canvas(40, 10);
        QPainter painter(&image);
        Paint::capsule(painter, QRectF(0, 0, 40, 10), Qt::white);
        painter.end();
        QCOMPARE(image.pixelColor(20, 5), QColor(Qt::white));
        // The ends are half circles of radius 5. Even the nearest point of this corner pixel, (1,
        // 1), is about 5.7 from the centre (5, 5), so smoothing leaves it fully black.
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(image.pixelColor(39, 9), QColor(Qt::black));
    }

    void aHairlineIsOnePointAlongItsEdge() {
        QImage image = canvas(20, 10);
        QPainter painter(&image);
        Paint::hairline(painter, QRectF(0, 0, 20, 10), Qt::BottomEdge);
        painter.end();
        QVERIFY(image.pixelColor(5, 9).red() > 0);
        QCOMPARE(image.pixelColor(5, 8), QColor(Qt::black));
    }

    void elidedLinesFitTheirBox_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("width");
        // 0 and 3 leave hardly any room, perhaps not even for the ellipsis, and the shown text
        // must still fit.
        for (const int width : {0, 3, 40, 90, 400}) {
            QTest::addRow("end %d", width) << int(Qt::ElideRight) << width;
            QTest::addRow("middle %d", width) << int(Qt::ElideMiddle) << width;
        }
    }
    void elidedLinesFitTheirBox() {
        QFETCH(int, mode);
        QFETCH(int, width);
        const QString text = "/Users/someone/Library/Application Support/Something/very-long-name.extension";
        TextLine line(text);
        line.setElideMode(Qt::TextElideMode(mode));
        line.resize(width, 20);
        const QString shown = line.shownText();
        QVERIFY(QFontMetricsF(line.font()).horizontalAdvance(shown) <= width + 0.5);
        if (mode == Qt::ElideMiddle && width > 200) {
            QVERIFY(shown.endsWith("extension"));
            QVERIFY(shown.contains(QChar(0x2026)));
        }
        if (width > 0) grab(line); // tiny sizes paint without trouble
        // The hint comes from the full text, not the shortened one, so a layout that follows it
        // shows everything. It is rounded up and one is added: 612.3 would give 614.
        QCOMPARE(line.sizeHint().width(), int(std::ceil(QFontMetricsF(line.font()).horizontalAdvance(text))) + 1);
    }

    void aHoverCardTakesTheHoverFillWhileThePointerIsOverIt() {
        Card card;
        card.setHoverFill(Theme::panelHover());
        card.resize(100, 40);
        card.show();
        QCOMPARE(card.currentFill(), Theme::panel());
        // The colour at rest is measured rather than written down, so the test asks only that
        // hovering makes the card brighter in red, whatever the theme's values.
        const int restRed = grab(card).pixelColor(50, 20).red();
        QSignalSpy hovered(&card, &Card::hoveredChanged);
        // The events are sent by hand, so the result does not depend on where the real pointer is.
        QEnterEvent enter(QPointF(50, 20), QPointF(50, 20), card.mapToGlobal(QPointF(50, 20)));
        QApplication::sendEvent(&card, &enter);
        QCOMPARE(card.currentFill(), Theme::panelHover());
        QVERIFY(grab(card).pixelColor(50, 20).red() > restRed);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&card, &leave);
        QCOMPARE(card.currentFill(), Theme::panel());
        // One signal for entering and one for leaving; painting in between must not add any.
        QCOMPARE(hovered.count(), 2);
    }
};

QTEST_MAIN(PaintTests)
#include "PaintTests.moc"
