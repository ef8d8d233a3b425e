/*
 * Turns a stream of wheel events into one signed amount and reports it to a handler. A gesture
 * goes from idle to following, where each event moves the amount, then to settling, where an
 * animation carries it to its target, and back to idle. Stage changes happen before the handler is
 * called, because the handler may end the gesture or start another from inside the call.
 */
#include "Zelvane/Platform/SwipeTracking.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zelvane {

SwipeTracking::SwipeTracking(QObject* parent) : QObject(parent) {}

SwipeTracking::~SwipeTracking() = default;

QPointF SwipeTracking::scrollDelta(const QWheelEvent& event) {
    if (!event.pixelDelta().isNull()) return event.pixelDelta();
    // A wheel reports eighths of a degree, 120 a notch; a notch scrolls about 20 pixels.
    return QPointF(event.angleDelta()) / 6.0;
}

void SwipeTracking::begin(const QWheelEvent& first, double lower, double upper, Handler handler) {
    // A gesture still under way gets its last reports through its own handler before that handler
    // is replaced.
    finish();
    handler_ = std::move(handler);
    lower_ = std::min(lower, 0.0);
    upper_ = std::max(upper, 0.0);
    raw_ = 0;
    amount_ = 0;
    side_ = 0;
    speed_ = 0;
    lastTime_ = first.timestamp();
    lastMove_ = lastTime_;
    stage_ = Stage::following;
    report(Phase::began, false);
    move(first);
}

bool SwipeTracking::follow(const QWheelEvent& event) {
    switch (stage_) {
    case Stage::idle:
        return false;
    case Stage::settling:
        // The fingers are off; what the device still sends of this gesture belongs to it.
        if (event.phase() == Qt::ScrollMomentum || event.phase() == Qt::ScrollEnd) return true;
        if (event.phase() == Qt::ScrollBegin || event.phase() == Qt::NoScrollPhase) finish();
        return false;
    case Stage::following:
        break;
    }
    switch (event.phase()) {
    case Qt::ScrollUpdate:
        move(event);
        return true;
    case Qt::ScrollEnd:
    case Qt::ScrollMomentum:
        move(event);
        release();
        return true;
    case Qt::ScrollBegin:
    case Qt::NoScrollPhase:
        release();
        finish();
        return false;
    }
    return false;
}

void SwipeTracking::move(const QWheelEvent& event) {
    const double delta = scrollDelta(event).x() / travel;
    const quint64 time = event.timestamp();
    lastTime_ = std::max(lastTime_, time);
    if (delta == 0) return;
    // The sum stays unclamped, so fingers that overshoot must come back first: at 1.2 with an
    // upper limit of 1, the amount does not drop until they have returned by 0.2.
    raw_ += delta;
    double next = std::clamp(raw_, lower_, upper_);
    if (side_ > 0) next = std::max(next, 0.0);
    if (side_ < 0) next = std::min(next, 0.0);
    if (side_ == 0 && next != 0) side_ = next > 0 ? 1 : -1;

    // Averages the old speed with that of this step, so one uneven event counts half. From rest,
    // 24 pixels in 10 ms move the amount by 0.1 and give 0.5 * 0.1 * 1000 / 10 = 5 per second.
    // Events with the same timestamp leave the speed alone, which also avoids dividing by zero.
    if (time > lastMove_) speed_ = 0.5 * speed_ + 0.5 * (next - amount_) * 1000.0 / double(time - lastMove_);
    lastMove_ = std::max(lastMove_, time);
    if (next == amount_) return;
    amount_ = next;
    report(Phase::changed, false);
}

void SwipeTracking::release() {
    // Fingers that rested before lifting throw nothing.
    if (lastTime_ > lastMove_ + restMilliseconds) speed_ = 0;
    // A short flick can complete: an amount of 0.1 at speed 5 projects to 0.6, past the 0.5
    // needed. Multiplying by the side makes the same test work for negative swipes.
    const double projected = amount_ + speed_ * flickLead;
    const bool completes = side_ != 0 && projected * side_ >= commitAmount;
    target_ = completes ? side_ : 0.0;
    stage_ = Stage::settling;
    report(completes ? Phase::ended : Phase::cancelled, false);
    if (stage_ != Stage::settling) return; // the handler finished the gesture itself

    const double distance = std::abs(target_ - amount_);
    if (distance < 1e-9) {
        complete();
        return;
    }
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(amount_);
    animation_->setEndValue(target_);
    // The time shrinks with the distance left: from 0.4 to 1 takes 0.6 * 220 = 132 ms.
    animation_->setDuration(std::max(1, int(std::lround(settleMilliseconds * distance))));
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (stage_ != Stage::settling) return;
        const double next = value.toDouble();
        if (next == amount_) return;
        amount_ = next;
        report(Phase::settling, false);
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] { complete(); });
    animation_->start();
}

void SwipeTracking::complete() {
    if (stage_ != Stage::settling) return;
    stage_ = Stage::idle;
    if (animation_) {
        animation_->disconnect(this);
        animation_->stop();
        // Deleted later, not here, because this can run inside the animation's own finished
        // signal.
        animation_->deleteLater();
        animation_ = nullptr;
    }
    amount_ = target_;
    // Taken out before the call, so a handler that begins a new gesture has its new handler kept.
    Handler handler = std::move(handler_);
    handler_ = nullptr;
    if (handler) handler(amount_, Phase::settling, true);
}

void SwipeTracking::finish() {
    if (stage_ == Stage::following) {
        // Complete only acts while settling, so a gesture cut short is moved to that stage first,
        // with rest as its target.
        target_ = 0;
        stage_ = Stage::settling;
        report(Phase::cancelled, false);
    }
    complete();
}

void SwipeTracking::report(Phase phase, bool isComplete) {
    // A copy, so a handler that ends or restarts tracking does not pull itself from under its call.
    if (Handler handler = handler_) handler(amount_, phase, isComplete);
}

} // namespace zelvane
