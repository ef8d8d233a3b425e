/*
 * Draws a single line of text, elided to the widget's width, and offers the whole text as a
 * tooltip when something was cut. Setters that can change the measured size also call
 * updateGeometry(), so the layout asks for the size hint again; the others only repaint. Painting
 * and the tooltip go through paintedText(), which a subclass may override, while the size hint and
 * shownText() use the stored text.
 */
#include "Zelvane/UI/TextLine.h"

#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace zelvane {

TextLine::TextLine(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text), colour_(Theme::label()) {
    QWidget::setFont(Typography::font(Typography::TextStyle::body));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLine::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void TextLine::setFont(const QFont& font) {
    QWidget::setFont(font);
    updateGeometry();
    update();
}

void TextLine::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

void TextLine::setElideMode(Qt::TextElideMode mode) {
    mode_ = mode;
    update();
}

void TextLine::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void TextLine::setEqualDigits(bool equal) {
    equalDigits_ = equal;
    updateGeometry();
    update();
}

QString TextLine::shownText() const {
    return Paint::elided(text_, QFontMetricsF(font()), width(), mode_);
}

QSize TextLine::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double width = equalDigits_ ? Typography::equalDigitsWidth(text_, metrics) : metrics.horizontalAdvance(text_);
    // Rounds up and adds a pixel, so that fractional widths do not elide a line given its full
    // hint: 80.2 becomes 82.
    return {int(std::ceil(width)) + 1, int(std::ceil(metrics.height()))};
}

QSize TextLine::minimumSizeHint() const {
    // Zero width lets a layout squeeze the line as far as it needs to; only the height is firm.
    return {0, sizeHint().height()};
}

bool TextLine::event(QEvent* event) {
    // A tooltip set on the widget wins over the automatic one.
    if (event->type() != QEvent::ToolTip || !toolTip().isEmpty()) return QWidget::event(event);
    const QString whole = paintedText();
    if (Paint::elided(whole, QFontMetricsF(font()), width(), mode_) == whole) {
        QToolTip::hideText();
        // Nothing was cut, so the ignored event passes on to the parent, which may have a tooltip
        // of its own.
        event->ignore();
    } else {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), whole, this);
    }
    return true;
}

void TextLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Paint::line(painter, rect(), paintedText(), font(), colour_, alignment_, mode_, equalDigits_);
}

} // namespace zelvane
