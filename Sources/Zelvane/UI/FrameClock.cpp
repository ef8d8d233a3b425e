#include "Zelvane/UI/FrameClock.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <cmath>

namespace zelvane {

FrameClock& FrameClock::shared() {
    static FrameClock* clock = new FrameClock(QCoreApplication::instance());
    return *clock;
}

FrameClock::FrameClock(QObject* parent) : QObject(parent) {
    elapsed_.start();
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        tick();
        updateTimer();
    });
}

double FrameClock::now() const {
    if (manual_) return *manual_;
    return double(elapsed_.nsecsElapsed()) / 1e9 + offset_;
}

void FrameClock::join(QObject* mover, std::function<void()> frame, double interval) {
    if (!mover) return;
    const auto found = std::find_if(movers_.begin(), movers_.end(), [&](const Mover& m) { return m.object == mover; });
    if (found != movers_.end()) {
        found->frame = std::move(frame);
        // The next frame comes the new interval after the last one, not the old.
        if (found->due && found->interval > 0 && interval > 0) *found->due += interval - found->interval;
        found->interval = std::max(0.0, interval);
        updateTimer();
        return;
    }
    const auto destroyed = connect(mover, &QObject::destroyed, this, [this, mover] { leave(mover); });
    movers_.push_back({mover, std::move(frame), destroyed, std::max(0.0, interval), std::nullopt, nullptr});
    watchWindow(movers_.back());
    updateTimer();
}

void FrameClock::leave(QObject* mover) {
    // A destroyed mover's pointer has already gone null; drop those too.
    std::vector<QPointer<QWidget>> windows;
    std::erase_if(movers_, [&](const Mover& m) {
        if (!m.object.isNull() && m.object != mover) return false;
        disconnect(m.destroyed);
        if (m.object) m.object->removeEventFilter(this);
        windows.push_back(m.watchedWindow);
        return true;
    });
    for (const QPointer<QWidget>& window : windows) {
        const bool stillWatched = std::any_of(movers_.begin(), movers_.end(), [&](const Mover& m) {
            return m.watchedWindow == window || m.object == window;
        });
        if (window && !stillWatched) window->removeEventFilter(this);
    }
    updateTimer();
}

bool FrameClock::hasJoined(const QObject* mover) const {
    return std::any_of(movers_.begin(), movers_.end(), [&](const Mover& m) { return m.object == mover; });
}

bool FrameClock::isTicking() const {
    return std::any_of(movers_.begin(), movers_.end(), [](const Mover& m) { return m.object && !isResting(m); });
}

bool FrameClock::isResting(const Mover& mover) {
    const auto* widget = qobject_cast<const QWidget*>(mover.object.data());
    if (!widget) return false;
    const QWidget* window = widget->window();
    // A window never shown yet is one a test paints off screen: it keeps its frames.
    const bool hidden = window->isHidden() && window->testAttribute(Qt::WA_WState_ExplicitShowHide);
    return window->isMinimized() || hidden;
}

void FrameClock::watchWindow(Mover& mover) {
    auto* widget = qobject_cast<QWidget*>(mover.object.data());
    if (!widget) return;
    // The mover tells when it moves to another window; its window, when it is minimised,
    // restored, hidden or shown.
    widget->installEventFilter(this);
    QWidget* window = widget->window();
    if (mover.watchedWindow == window) return;
    mover.watchedWindow = window;
    if (window != widget) window->installEventFilter(this);
}

bool FrameClock::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        for (Mover& mover : movers_) {
            if (mover.object == watched) watchWindow(mover);
        }
        updateTimer();
        break;
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
        updateTimer();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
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
    const double time = now();
    // A frame may join or leave: run over the movers as they stand, skipping those that left
    // meanwhile and those that joined during this tick.
    std::vector<QPointer<QObject>> movers;
    movers.reserve(movers_.size());
    for (const Mover& mover : movers_) movers.push_back(mover.object);
    for (const QPointer<QObject>& object : movers) {
        const auto found = std::find_if(movers_.begin(), movers_.end(), [&](const Mover& m) { return m.object == object; });
        if (object.isNull() || found == movers_.end()) continue;
        if (!manual_ && isResting(*found)) continue;
        if (found->interval > 0 && (!found->due || time >= *found->due - dueTolerance)) {
            // The beat the clock wakes on for this mover, kept as the mover keeps its own: after
            // a long gap a new one starts from here.
            found->due = found->due && time - *found->due < found->interval ? *found->due + found->interval
                                                                              : time + found->interval;
        }
        const std::function<void()> frame = found->frame; // the frame may join again and replace it
        frame();
    }
}

void FrameClock::updateTimer() {
    if (manual_ || !isTicking()) {
        timer_.stop();
        return;
    }
    // Movers that take every tick keep the clock on its fast beat; otherwise it sleeps until
    // the first frame due.
    std::optional<double> wake;
    for (const Mover& mover : movers_) {
        if (!mover.object || isResting(mover)) continue;
        if (mover.interval <= 0 || !mover.due) {
            wake.reset();
            break;
        }
        wake = std::min(wake.value_or(*mover.due), *mover.due);
    }
    if (!wake) {
        if (!timer_.isActive() || timer_.interval() != frameMilliseconds) timer_.start(frameMilliseconds);
        return;
    }
    timer_.start(std::clamp(int(std::ceil((*wake - now()) * 1000)), 0, 60'000));
}

} // namespace zelvane
