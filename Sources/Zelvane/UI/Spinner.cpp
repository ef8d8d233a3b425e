/*
 * Paints a faint ring with an arc over it, placed from the clock's time alone, so no angle is
 * stored between frames; showing joins the shared clock for repaints and hiding leaves it.
 */
#include "Zelvane/UI/Spinner.h"

#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/Theme.h"

#include <QPainter>

#include <cmath>

namespace zelvane {

Spinner::Spinner(QWidget* parent, int diameter) : QWidget(parent), diameter_(diameter) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double Spinner::angle(double now) { return std::fmod(now, 1.0) * 360.0; }

QSize Spinner::sizeHint() const { return {diameter_, diameter_}; }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 2-wide pen falls outside the circle, so a widget of 14 takes a circle of 12 and
    // nothing is clipped.
    const double side = std::min(width(), height()) - 2.0;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(QPen(Theme::faded(Theme::label(), 0.15), 2));
    painter.drawEllipse(circle);
    QPen arc(Theme::secondary(), 2);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts angles anticlockwise from three o'clock in sixteenths of a degree.
    const double start = 90.0 - angle(FrameClock::shared().now());
    // At 0.25 s `start` is 0, three o'clock; the negative span runs 100 degrees clockwise from
    // there.
    painter.drawArc(circle, int(start * 16), int(-100 * 16));
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FrameClock::shared().join(this, [this] { update(); });
}

void Spinner::hideEvent(QHideEvent* event) {
    FrameClock::shared().leave(this);
    QWidget::hideEvent(event);
}

} // namespace zelvane
