/*
 * Paints a rounded panel whose fill depends on whether the pointer is over it. The setters and the
 * enter and leave events only store state and ask for a repaint; the paint event then picks the
 * fill through `currentFill`.
 */
#include "Zelvane/UI/Card.h"

#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/Theme.h"

#include <QEnterEvent>
#include <QPainter>

namespace zelvane {

Card::Card(QWidget* parent, double radius)
    : QWidget(parent), radius_(radius), fill_(Theme::panel()), stroke_(Theme::hairline()) {
    setAttribute(Qt::WA_Hover);
}

void Card::setRadius(double radius) {
    radius_ = radius;
    update();
}

void Card::setFill(const QColor& fill) {
    fill_ = fill;
    update();
}

void Card::setStroke(const QColor& stroke) {
    stroke_ = stroke;
    update();
}

void Card::setHoverFill(const QColor& fill) {
    hoverFill_ = fill;
    update();
}

// Without a valid hover fill the normal one stays, though hovering is still tracked and signalled.
QColor Card::currentFill() const { return hovered_ && hoverFill_.isValid() ? hoverFill_ : fill_; }

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint::card(painter, rect(), radius_, currentFill(), stroke_);
}

void Card::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void Card::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void Card::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    update();
    emit hoveredChanged(hovered);
}

} // namespace zelvane
