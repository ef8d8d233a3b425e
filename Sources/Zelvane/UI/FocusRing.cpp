#include "Zelvane/UI/FocusRing.h"

#include "Zelvane/UI/Theme.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

namespace zelvane::FocusRing {

void paint(QPainter& painter, const QRectF& rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QRectF outer = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const double round = std::clamp(radius - width / 2, 0.0, std::min(outer.width(), outer.height()) / 2);
    painter.setPen(QPen(Theme::accent(), width));
    painter.drawRoundedRect(outer, round, round);
    const QRectF inner = outer.adjusted(width / 2 + 0.5, width / 2 + 0.5, -width / 2 - 0.5, -width / 2 - 0.5);
    const double innerRound = std::max(0.0, round - width / 2 - 0.5);
    painter.setPen(QPen(Theme::background(), 1));
    if (inner.width() > 0 && inner.height() > 0) painter.drawRoundedRect(inner, innerRound, innerRound);
    painter.restore();
}

bool shows(const QWidget& widget) {
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

Style::Style(QStyle* base) : QProxyStyle(base) {}

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const {
    if (element != PE_FrameFocusRect) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // As Fusion does: no ring after a click, only once the keys moved the keyboard.
    if (!(option->state & State_KeyboardFocusChange)) return;
    // A push or tool button is ringed whole, at the rounded edge its look gives it, and so is
    // a check box without a title of its own; one with a title, where the style says.
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const bool titled = qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget);
    const bool whole = button && (!titled || button->text().isEmpty());
    const QRectF rect = whole ? QRectF(widget->rect()) : QRectF(option->rect);
    paint(*painter, rect, whole ? std::min(6.0, rect.height() / 2) : 3.0);
}

} // namespace zelvane::FocusRing
