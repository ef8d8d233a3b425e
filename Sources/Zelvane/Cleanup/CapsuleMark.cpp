/*
 * Measures and paints one word on a capsule, with sizeHint and paintEvent sharing markSize so the
 * room asked for matches what is drawn.
 */
#include "Zelvane/Cleanup/CapsuleMark.h"

#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace zelvane {
namespace {

QFont markFont() { return Typography::system(9, QFont::Bold); }

// The 10 extra points leave 5 on each side of the centred text.
QSizeF markSize(const QString& text) {
    const QFontMetricsF metrics(markFont());
    return {metrics.horizontalAdvance(text) + 10, metrics.height() + 3};
}

} // namespace

CapsuleMark::CapsuleMark(const QString& text, const QColor& fill, QWidget* parent)
    : QWidget(parent), text_(text), fill_(fill) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QSize CapsuleMark::sizeHint() const {
    const QSizeF size = markSize(text_);
    // Rounded up, since a width of 31.2 cut to 31 would clip the capsule's edge.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void CapsuleMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = markSize(text_);
    // Drawn at the left edge and centred vertically when the layout gives more height than asked.
    const QRectF rect(QPointF(0, (height() - size.height()) / 2), size);
    Paint::capsule(painter, rect, fill_);
    Paint::line(painter, rect, text_, markFont(), Theme::label(), Qt::AlignCenter);
}

} // namespace zelvane
