// The small painted blocks the views are made of: cards, capsules, hairlines, symbols and
// one-line texts. Plain functions over a painter, so a view's paint is a list of calls.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QFontMetricsF;

namespace zelvane::Paint {

// A rounded rectangle filled with `fill`; when `stroke` is valid its border is drawn inside
// the edge, `strokeWidth` wide, so the card keeps its size.
void card(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& stroke = {},
          double strokeWidth = 1);

// A rounded bar whose ends are half circles.
void capsule(QPainter& painter, const QRectF& rect, const QColor& fill);

// A line one point thick along an edge of `rect`, inside it, in the theme's hairline colour.
void hairline(QPainter& painter, const QRectF& rect, Qt::Edge edge);

// The text cut to fit `width`, with an ellipsis where it was cut.
QString elided(const QString& text, const QFontMetricsF& metrics, double width, Qt::TextElideMode mode);

// One line of text in `rect`, cut to fit it; `equalDigits` gives every digit the same width.
void line(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
          Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, Qt::TextElideMode mode = Qt::ElideRight,
          bool equalDigits = false);

// The named symbol at the size of text of `points`, centred in `rect`.
void symbol(QPainter& painter, const QRectF& rect, const QString& name, double points, const QColor& colour,
            bool bold = false);

} // namespace zelvane::Paint
