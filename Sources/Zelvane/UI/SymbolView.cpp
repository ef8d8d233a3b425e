/*
 * Shows one named symbol as a fixed-size widget and scales it about its centre while a bounce
 * plays. The setters store a value and request a repaint. bounce() records a start time and joins
 * the shared frame clock, whose callback repaints until `bounceSeconds` have passed. Painting
 * works out the scale from that same start time, so the start is the only animation state kept.
 */
#include "Zelvane/UI/SymbolView.h"

#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/Paint.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace zelvane {

SymbolView::SymbolView(const QString& name, double points, const QColor& colour, QWidget* parent)
    : QWidget(parent), name_(name), points_(points), colour_(colour) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setName(const QString& name) {
    name_ = name;
    update();
}

void SymbolView::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

void SymbolView::setBold(bool bold) {
    bold_ = bold;
    update();
}

void SymbolView::bounce() {
    FrameClock& clock = FrameClock::shared();
    bounceStart_ = clock.now();
    clock.join(this, [this, &clock] {
        update();
        if (clock.now() - bounceStart_.value_or(0) >= bounceSeconds) {
            bounceStart_.reset();
            clock.leave(this);
        }
    });
    update();
}

double SymbolView::bounceScale(double elapsed) {
    if (elapsed <= 0 || elapsed >= bounceSeconds) return 1;
    // One swell, quick to rise and slower to settle.
    const double t = elapsed / bounceSeconds;
    // The square root brings the peak forward: at 0.1 s t is 0.25, its root 0.5 and the scale
    // 1.25; at 0.2 s the scale is already down to about 1.2.
    return 1 + 0.25 * std::sin(std::numbers::pi * std::sqrt(t));
}

QSize SymbolView::sizeHint() const {
    const int side = int(std::lround(points_ * 4.0 / 3.0));
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double scale = bounceStart_ ? bounceScale(FrameClock::shared().now() - *bounceStart_) : 1;
    if (scale != 1) {
        // Moving the centre to the origin and back makes the symbol swell in place, not away from
        // the top-left corner.
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
    }
    Paint::symbol(painter, rect(), name_, points_, colour_, bold_);
}

} // namespace zelvane
