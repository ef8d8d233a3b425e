/*
 * Checks the text styles against fixed pixel sizes and weights, and the drawing of numbers whose
 * digits all take equal room. Measuring and drawing are separate functions that must agree, so one
 * test compares measured widths with each other and another finds the last lit column of a drawn
 * number and holds it against the measured width.
 */
#include "Zelvane/UI/Typography.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace zelvane;
using Typography::TextStyle;

class TypographyTests : public QObject {
    Q_OBJECT
private slots:
    void textIsSetInInter() {
        QCOMPARE(Typography::family(), QString("Inter"));
        // QFontInfo tells which font Qt actually resolved, so this fails when Inter isn't
        // available even though the requested name is right.
        QCOMPARE(QFontInfo(Typography::font(TextStyle::body)).family(), QString("Inter"));
    }

    void stylesHaveThePlatformSizes_data() {
        QTest::addColumn<TextStyle>("style");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("weight");
        QTest::newRow("title 2") << TextStyle::title2 << 17 << int(QFont::Normal);
        QTest::newRow("title 3") << TextStyle::title3 << 15 << int(QFont::Normal);
        QTest::newRow("headline") << TextStyle::headline << 13 << int(QFont::Bold);
        QTest::newRow("body") << TextStyle::body << 13 << int(QFont::Normal);
        QTest::newRow("callout") << TextStyle::callout << 12 << int(QFont::Normal);
        QTest::newRow("caption") << TextStyle::caption << 10 << int(QFont::Normal);
    }
    void stylesHaveThePlatformSizes() {
        QFETCH(TextStyle, style);
        QFETCH(int, pixels);
        QFETCH(int, weight);
        const QFont font = Typography::font(style);
        QCOMPARE(font.pixelSize(), pixels);
        QCOMPARE(int(font.weight()), weight);
        // A weight passed in replaces the style's own, even the headline's bold, and must leave
        // the size alone.
        QCOMPARE(Typography::font(style, QFont::DemiBold).weight(), QFont::DemiBold);
        QCOMPARE(Typography::font(style, QFont::DemiBold).pixelSize(), pixels);
    }

    void equalDigitsGiveEveryNumberOfAWidthTheSameWidth() {
        const QFontMetricsF metrics(Typography::system(12));
        const double ones = Typography::equalDigitsWidth("111.1 MB", metrics);
        // The strings share their length, point and unit and differ only in digits, so any
        // difference in width would come from the digit cells.
        QCOMPARE(Typography::equalDigitsWidth("888.0 MB", metrics), ones);
        QCOMPARE(Typography::equalDigitsWidth("204.7 MB", metrics), ones);
        // Without equal cells Inter's one is narrower than its eight.
        QVERIFY(metrics.horizontalAdvance("111.1 MB") < metrics.horizontalAdvance("888.0 MB"));
        // With no digits to even out, the result is the plain advance.
        QCOMPARE(Typography::equalDigitsWidth("MB", metrics), metrics.horizontalAdvance("MB"));
    }

    void drawnEqualDigitsEndWhereTheyWereMeasured() {
        QImage image(200, 30, QImage::Format_ARGB32);
        // A new QImage has undefined pixels; the black fill makes every bright pixel below part of
        // the text.
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setFont(Typography::system(14));
        painter.setPen(Qt::white);
        const QString text = "1,750,000";
        Typography::drawEqualDigits(painter, QPointF(10, 20), text);
        painter.end();
        int right = 0;
        // Columns run left to right, so the last assignment leaves the rightmost lit column in
        // right.
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qRed(image.pixel(x, y)) > 60) right = x;
        const double width = Typography::equalDigitsWidth(text, QFontMetricsF(Typography::system(14)));
        // The text starts at x = 10, so it should end near 10 + width. The ink may stop up to 4
        // pixels short, as the last digit needn't fill its cell, and may spill over by 1 through
        // antialiasing.
        QVERIFY2(right <= 10 + width + 1 && right >= 10 + width - 4, qPrintable(QString::number(right)));
    }
};

QTEST_MAIN(TypographyTests)
#include "TypographyTests.moc"
