/*
 * Paints a single arrow over the chart from two inputs: the navigator's amount, read afresh at
 * every paint, and committed_, which a spring animation moves between 0 and 1. A change in the
 * navigator reaches navigatorChanged, which starts that animation if the committed flag flipped
 * and asks for a repaint. paintEvent then passes both values to arrow, a function of its arguments
 * that holds no state. An event filter on the chart area keeps the overlay at its size.
 */
#include "Zelvane/Report/SwipeIndicator.h"

#include "Zelvane/UI/Symbols.h"
#include "Zelvane/State/SwipeNavigation.h"
#include "Zelvane/UI/Theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvane {

namespace {

// The clamp matters because the spring passes 1 on its way: a t of 1.04 gives exactly `to` rather
// than channels out of range.
QColor mix(const QColor& from, const QColor& to, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(float(opacity));
    return colour;
}

// A spring with a response of 0.25 s and a damping fraction of 0.7, over the animation's time.
qreal springCurve(qreal progress) { return SwipeIndicator::spring(progress); }

} // namespace

// The response of an underdamped spring let go at 0. It starts at 1 - 1 * (1 + 0) = 0 and
// overshoots 1 by nearly 5 percent. At 0.4 s about a thousandth is still missing, so the first
// line returns exactly 1 and the animation lands on its end value.
double SwipeIndicator::spring(double progress) {
    if (progress >= 1) return 1;
    constexpr double response = 0.25;
    constexpr double damping = 0.7;
    const double omega = 2 * std::numbers::pi / response;
    const double damped = omega * std::sqrt(1 - damping * damping);
    const double t = progress * springMilliseconds / 1000.0;
    const double decay = std::exp(-damping * omega * t);
    return 1 - decay * (std::cos(damped * t) + damping * omega / damped * std::sin(damped * t));
}

// Starts in the settled look of the navigator's present state, so an indicator made during a
// committed swipe doesn't spring in.
SwipeIndicator::SwipeIndicator(SwipeNavigator& navigator, QWidget* chartArea)
    : QWidget(chartArea), navigator_(&navigator), wasCommitted_(navigator.isCommitted()),
      committed_(navigator.isCommitted() ? 1 : 0) {
    setObjectName("swipeIndicator");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (chartArea) {
        setGeometry(chartArea->rect());
        // A child widget isn't resized with its parent, so the filter watches for the chart area's
        // resizes.
        chartArea->installEventFilter(this);
    }
    connect(&navigator, &SwipeNavigator::changed, this, &SwipeIndicator::navigatorChanged);
    raise();
}

std::optional<SwipeIndicator::Arrow> SwipeIndicator::arrow(double amount, double committed) {
    // NaN has to be caught here: std::min(1.0, NaN) gives 1.0, which would show a full forward
    // arrow.
    if (amount == 0 || std::isnan(amount)) return std::nullopt;
    const double p = std::min(1.0, std::abs(amount));
    // Past 0.95 the swipe is armed at once; a committed one springs into the same look.
    const double armedLook = p > 0.95 ? 1.0 : committed;
    Arrow arrow;
    arrow.symbol = amount > 0 ? "chevron.left" : "chevron.right";
    arrow.armed = p > 0.95 || committed > 0;
    // Half a swipe with nothing committed gives 0.6 + 0.4 * 0.5 = 0.8, an opacity of 0.5 and an
    // offset of 20 pixels towards the edge. A full, armed swipe ends at 0.6 + 0.4 * 1.1 = 1.04,
    // slightly over full size.
    arrow.scale = 0.6 + 0.4 * p * (1.0 + 0.1 * armedLook);
    arrow.opacity = p;
    arrow.offset = (1 - p) * (amount > 0 ? -40.0 : 40.0);
    arrow.glyph = mix(Theme::accent(), Theme::background(), armedLook);
    arrow.fill = mix(Theme::panelHover(), Theme::accent(), armedLook);
    // The ring fades as the fill takes over. Without the clamp, the spring's overshoot would make
    // this opacity negative.
    arrow.ring = withOpacity(Theme::accent(), 0.5 * (1 - std::clamp(armedLook, 0.0, 1.0)));
    return arrow;
}

void SwipeIndicator::navigatorChanged() {
    // Only a flip of the flag starts the spring; any other change just repaints with the new
    // amount.
    if (navigator_ && navigator_->isCommitted() != wasCommitted_) {
        wasCommitted_ = navigator_->isCommitted();
        if (!animation_) {
            animation_ = new QVariantAnimation(this);
            QEasingCurve curve;
            curve.setCustomType(springCurve);
            animation_->setEasingCurve(curve);
            animation_->setDuration(springMilliseconds);
            connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                committed_ = value.toDouble();
                update();
            });
        }
        animation_->stop();
        // Starting from the current value lets a flip in mid-spring turn round without a jump:
        // cancelled at 0.6, the look runs from 0.6 back to 0.
        animation_->setStartValue(committed_);
        animation_->setEndValue(wasCommitted_ ? 1.0 : 0.0);
        animation_->start();
    }
    update();
}

bool SwipeIndicator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // The base class returns false, so the chart area still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

void SwipeIndicator::paintEvent(QPaintEvent*) {
    if (!navigator_) return;
    const double amount = navigator_->amount();
    const std::optional<Arrow> shown = arrow(amount, committed_);
    if (!shown) return;

    // In an area 600 wide the back arrow rests with its left edge at 6, the forward arrow at 600 -
    // 6 - 44 = 550.
    const double left = amount > 0 ? padding : width() - padding - arrowSize;
    const QPointF centre(left + arrowSize / 2 + shown->offset, height() / 2.0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(shown->opacity);
    // With the origin at the arrow's centre, scaling grows the circle and glyph about their middle
    // and leaves their place alone.
    painter.translate(centre);
    painter.scale(shown->scale, shown->scale);

    const QRectF circle(-arrowSize / 2, -arrowSize / 2, arrowSize, arrowSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shown->fill);
    painter.drawEllipse(circle);
    // The ring is stroked inside the circle's edge.
    painter.setPen(QPen(shown->ring, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));

    painter.setFont(Symbols::font(17, true));
    painter.setPen(shown->glyph);
    painter.drawText(circle, Qt::AlignCenter, Symbols::glyph(shown->symbol));
}

} // namespace zelvane
