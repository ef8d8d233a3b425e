/*
 * Each function paints one block with the painter it is given. Those that change its pen, brush,
 * font or hints do so between save and restore, so a view can chain calls without resetting
 * anything; the hairline is a plain fill and needs neither. The one-line text measures and places
 * itself, while the symbol leaves centring to the painter.
 */
#include "Zelvane/UI/Paint.h"

#include "Zelvane/UI/Symbols.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zelvane::Paint {

void card(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& stroke,
          double strokeWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    if (stroke.isValid() && strokeWidth > 0) {
        // A pen is centred on its path, so the path moves in by half its width. With radius 10 and
        // a stroke of 1, the path has radius 9.5 and the border's outer edge still meets the
        // card's.
        const double half = strokeWidth / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(stroke, strokeWidth));
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                                std::max(0.0, radius - half));
    }
    painter.restore();
}

void capsule(QPainter& painter, const QRectF& rect, const QColor& fill) {
    // Half the shorter side, so upright bars work too, and a bar 2 wide and 4 high gets radius 1.
    const double radius = std::min(rect.width(), rect.height()) / 2;
    card(painter, rect, radius, fill);
}

void hairline(QPainter& painter, const QRectF& rect, Qt::Edge edge) {
    QRectF line = rect;
    switch (edge) {
    case Qt::TopEdge: line.setHeight(1); break;
    // Moving the top keeps the bottom where it is; QRectF's bottom is top plus height, so exactly
    // 1 remains.
    case Qt::BottomEdge: line.setTop(rect.bottom() - 1); break;
    case Qt::LeftEdge: line.setWidth(1); break;
    case Qt::RightEdge: line.setLeft(rect.right() - 1); break;
    }
    painter.fillRect(line, Theme::hairline());
}

QString elided(const QString& text, const QFontMetricsF& metrics, double width, Qt::TextElideMode mode) {
    return metrics.elidedText(text, mode, std::max(0.0, width));
}

void line(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
          Qt::Alignment alignment, Qt::TextElideMode mode, bool equalDigits) {
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    const QFontMetricsF metrics(font);
    // Text drawn at a point sits on its baseline. For a rect 20 high at top 0, with font height 16
    // and ascent 12, that is 2 + 12 = 14. Vertical flags in `alignment` have no effect.
    const double baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
    // `mode` is not used in this branch and no ellipsis is added; the slack of 0.01 keeps rounding
    // from costing a text that just fits its last character.
    if (equalDigits) {
        // Digits in equal cells are only cut when they cannot fit at all, then from the end.
        QString shown = text;
        while (!shown.isEmpty() && Typography::equalDigitsWidth(shown, metrics) > rect.width() + 0.01) shown.chop(1);
        const double width = Typography::equalDigitsWidth(shown, metrics);
        double x = rect.left();
        if (alignment & Qt::AlignRight) x = rect.right() - width;
        else if (alignment & Qt::AlignHCenter) x = rect.left() + (rect.width() - width) / 2;
        Typography::drawEqualDigits(painter, QPointF(x, baseline), shown);
    } else {
        const QString shown = elided(text, metrics, rect.width(), mode);
        // Alignment goes by the width of the cut text, not of the original.
        const double width = metrics.horizontalAdvance(shown);
        double x = rect.left();
        if (alignment & Qt::AlignRight) x = rect.right() - width;
        else if (alignment & Qt::AlignHCenter) x = rect.left() + (rect.width() - width) / 2;
        painter.drawText(QPointF(x, baseline), shown);
    }
    painter.restore();
}

void symbol(QPainter& painter, const QRectF& rect, const QString& name, double points, const QColor& colour,
            bool bold) {
    painter.save();
    painter.setFont(Symbols::font(points, bold));
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignCenter, Symbols::glyph(name));
    painter.restore();
}

} // namespace zelvane::Paint
