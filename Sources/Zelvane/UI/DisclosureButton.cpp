/*
 * Takes its size from the layout it holds and paints nothing of its own but a focus frame, leaving
 * the look to its child widgets.
 */
#include "Zelvane/UI/DisclosureButton.h"

#include <QLayout>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace zelvane {

DisclosureButton::DisclosureButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click does not give it the focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize DisclosureButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }

QSize DisclosureButton::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(); }

void DisclosureButton::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

} // namespace zelvane
