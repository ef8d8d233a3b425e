/*
 * Paints a faded track and, over it, the stretch that span() derives from the value and the frame
 * clock's time. Changes of value or visibility settle whether the widget is joined to the shared
 * clock, whose callback only asks for a repaint. No sweep position is stored, so each paint works
 * it out afresh.
 */
#include "Zelvane/UI/LinearProgress.h"

#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zelvane {

LinearProgress::LinearProgress(QWidget* parent) : QWidget(parent), tint_(Theme::accent()) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinearProgress::setValue(std::optional<double> value) {
    // Two empty optionals compare equal, so setting an unknown amount again neither rejoins the
    // clock nor repaints.
    if (value == value_) return;
    value_ = value;
    followClock();
    update();
}

void LinearProgress::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

std::pair<double, double> LinearProgress::span(std::optional<double> value, double width, double now) {
    if (value) {
        // std::clamp would let NaN through, so a value that is not finite, even positive infinity,
        // gives an empty bar.
        const double fraction = std::isfinite(*value) ? std::clamp(*value, 0.0, 1.0) : 0.0;
        return {0, width * fraction};
    }
    // A segment a third of the bar wide crosses it, from outside to outside, every 1.4 s.
    const double segment = width / 3;
    // With a width of 150 and `now` at 0.7, the phase is 0.5 and `left` is -50 + 0.5 * 200 = 50,
    // giving the span 50 to 100.
    const double phase = std::fmod(now, 1.4) / 1.4;
    const double left = -segment + phase * (width + segment);
    return {std::max(0.0, left), std::min(width, left + segment)};
}

QSize LinearProgress::sizeHint() const { return {160, 4}; }

void LinearProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bar(0, (height() - 4) / 2.0, width(), 4);
    Paint::capsule(painter, bar, Theme::faded(tint_, 0.2));
    const auto [from, to] = span(value_, bar.width(), FrameClock::shared().now());
    if (to > from) Paint::capsule(painter, QRectF(from, bar.top(), to - from, bar.height()), tint_);
}

void LinearProgress::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followClock();
}

void LinearProgress::hideEvent(QHideEvent* event) {
    FrameClock::shared().leave(this);
    QWidget::hideEvent(event);
}

void LinearProgress::followClock() {
    // Only the sweeping segment moves; a known amount is redrawn when it changes.
    if (!value_ && isVisible()) FrameClock::shared().join(this, [this] { update(); });
    else FrameClock::shared().leave(this);
}

} // namespace zelvane
