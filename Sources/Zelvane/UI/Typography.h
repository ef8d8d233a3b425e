// Text in every view: Inter at the sizes of the platform's text styles, in one table, and the
// one way to draw numbers whose digits keep equal widths while they change.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QString>

class QPainter;

namespace zelvane::Typography {

enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };

struct StyleSpec {
    double points;
    QFont::Weight weight;
};

// Size and weight of a text style (points are logical pixels here, as on the screen they
// were measured on).
StyleSpec spec(TextStyle style);

// The family every view writes in: Inter, or the toolkit's default when it is missing.
QString family();

QFont font(TextStyle style);
QFont font(TextStyle style, QFont::Weight weight);
// "The system font at size n": Inter at that size.
QFont system(double points, QFont::Weight weight = QFont::Normal);
// A fixed-pitch font at that size, for names shown in monospace.
QFont monospaced(double points, QFont::Weight weight = QFont::Normal);

// Makes Inter at the body size the application's font.
void apply();

// Numbers with equal-width digits: each digit takes the width of the widest digit, so a
// count that changes does not jitter. Other characters keep their own widths.
double equalDigitsWidth(const QString& text, const QFontMetricsF& metrics);
// Draws `text` from the baseline point `origin` with the painter's font and pen.
void drawEqualDigits(QPainter& painter, QPointF origin, const QString& text);

} // namespace zelvane::Typography
