#include "Zelvane/UI/FrameClock.h"

#include <QCoreApplication>

#include <algorithm>

namespace zelvane {

FrameClock& FrameClock::shared() {
    static FrameClock* clock = new FrameClock(QCoreApplication::instance());
    return *clock;
}

FrameClock::FrameClock(QObject* parent) : QObject(parent) {
    elapsed_.start();
    timer_.setInterval(frameMilliseconds);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FrameClock::tick);
}

double FrameClock::now() const {
    if (manual_) return *manual_;
    return double(elapsed_.nsecsElapsed()) / 1e9 + offset_;
}

void FrameClock::join(QObject* mover, std::function<void()> frame) {
    if (!mover) return;
    const auto found = std::find_if(movers_.begin(), movers_.end(), [&](const Mover& m) { return m.object == mover; });
    if (found != movers_.end()) {
        found->frame = std::move(frame);
        return;
    }
    const auto destroyed = connect(mover, &QObject::destroyed, this, [this, mover] { leave(mover); });
    movers_.push_back({mover, std::move(frame), destroyed});
    updateTimer();
}

void FrameClock::leave(QObject* mover) {
    // A destroyed mover's pointer has already gone null; drop those too.
    std::erase_if(movers_, [&](const Mover& m) {
        if (!m.object.isNull() && m.object != mover) return false;
        disconnect(m.destroyed);
        return true;
    });
    updateTimer();
}

bool FrameClock::hasJoined(const QObject* mover) const {
    return std::any_of(movers_.begin(), movers_.end(), [&](const Mover& m) { return m.object == mover; });
}

void FrameClock::setManualTime(double now) {
    manual_ = now;
    updateTimer();
}

void FrameClock::advance(double seconds) {
    if (!manual_) manual_ = now();
    *manual_ += std::max(0.0, seconds);
    tick();
}

void FrameClock::useRealTime() {
    // Real time resumes where manual time stood, so `now` still never goes back.
    if (manual_) offset_ = std::max(offset_, *manual_ - double(elapsed_.nsecsElapsed()) / 1e9);
    manual_.reset();
    updateTimer();
}

void FrameClock::tick() {
    // A frame may join or leave: run over a copy, skipping movers that left meanwhile.
    const std::vector<Mover> movers = movers_;
    for (const Mover& mover : movers) {
        if (mover.object.isNull() || !hasJoined(mover.object)) continue;
        mover.frame();
    }
}

void FrameClock::updateTimer() {
    const bool run = !movers_.empty() && !manual_;
    if (run && !timer_.isActive()) timer_.start();
    if (!run && timer_.isActive()) timer_.stop();
}

} // namespace zelvane
