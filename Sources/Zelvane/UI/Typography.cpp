/*
 * Builds the fonts the views write in and lays out text whose digits all take the same width. The
 * font helpers turn a style into points and weight, then into a font sized in pixels. Measuring
 * and drawing equal digits share one walk over the text, so a width reserved for a number matches
 * what is later drawn, provided both use the same font.
 */
#include "Zelvane/UI/Typography.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zelvane::Typography {

StyleSpec spec(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle: return {26, QFont::Normal};
    case TextStyle::title: return {22, QFont::Normal};
    case TextStyle::title2: return {17, QFont::Normal};
    case TextStyle::title3: return {15, QFont::Normal};
    case TextStyle::headline: return {13, QFont::Bold};
    case TextStyle::body: return {13, QFont::Normal};
    case TextStyle::callout: return {12, QFont::Normal};
    case TextStyle::subheadline: return {11, QFont::Normal};
    case TextStyle::footnote: return {10, QFont::Normal};
    case TextStyle::caption: return {10, QFont::Normal};
    case TextStyle::caption2: return {10, QFont::Normal};
    }
    // Reached only by a value outside the enumeration; it falls back to the body style.
    return {13, QFont::Normal};
}

QString family() {
    // Looked up once and then kept, so the application object must exist and an Inter font loaded
    // by the program must be registered before the first call.
    static const QString name = [] {
        const QString inter = "Inter";
        return QFontDatabase::families().contains(inter) ? inter : QFont().family();
    }();
    return name;
}

QFont system(double points, QFont::Weight weight) {
    QFont font(family());
    // Points here are logical pixels; the toolkit's points would grow with the screen's dpi.
    font.setPixelSize(std::max(1, int(std::lround(points))));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont font(TextStyle style) {
    const StyleSpec s = spec(style);
    return system(s.points, s.weight);
}

QFont font(TextStyle style, QFont::Weight weight) { return system(spec(style).points, weight); }

QFont monospaced(double points, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(std::max(1, int(std::lround(points))));
    font.setWeight(weight);
    return font;
}

void apply() { QApplication::setFont(font(TextStyle::body)); }

namespace {

// The common cell is the widest of the ten digits, so no digit overflows it.
double digitCell(const QFontMetricsF& metrics) {
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

// Walks the text as runs of other characters and single digits, each with the x it starts at.
template <typename Visit>
double walkEqualDigits(const QString& text, const QFontMetricsF& metrics, Visit visit) {
    // With a cell of 8, the text "10%" puts a 1 of width 5 at x 1.5, centred in its cell, the 0 in
    // the cell from 8 to 16, and the percent sign at 16.
    const double cell = digitCell(metrics);
    double x = 0;
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        if (end == start) return;
        // Runs are measured whole, so their kerning survives.
        const QString run = text.mid(start, end - start);
        visit(x, run);
        x += metrics.horizontalAdvance(run);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isDigit()) continue;
        flush(i);
        const QString digit(text[i]);
        visit(x + (cell - metrics.horizontalAdvance(digit)) / 2, digit);
        x += cell;
        start = i + 1;
    }
    // Emits what follows the last digit; without it "5 MB" would lose its unit.
    flush(text.size());
    return x;
}

} // namespace

double equalDigitsWidth(const QString& text, const QFontMetricsF& metrics) {
    return walkEqualDigits(text, metrics, [](double, const QString&) {});
}

void drawEqualDigits(QPainter& painter, QPointF origin, const QString& text) {
    // The cells are measured with the painter's current font, so the caller must set that font
    // before this call.
    walkEqualDigits(text, QFontMetricsF(painter.font()), [&](double x, const QString& piece) {
        painter.drawText(QPointF(origin.x() + x, origin.y()), piece);
    });
}

} // namespace zelvane::Typography
