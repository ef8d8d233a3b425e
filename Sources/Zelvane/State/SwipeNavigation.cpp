#include "Zelvane/State/SwipeNavigation.h"

#include "Zelvane/State/AppState.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace zelvane {

namespace {

SwipeNavigator::Environment completed(SwipeNavigator::Environment environment) {
    if (!environment.play) environment.play = [](const SoundPlayer::Sound& sound) { SoundPlayer::shared().play(sound); };
    // The desktop has no setting that turns page swipes off, so they are always on.
    if (!environment.swipesFromScrollEvents) environment.swipesFromScrollEvents = [] { return true; };
    return environment;
}

// The widget shown in a window of this application, if it is one of ours.
QWidget* widgetOf(const QWindow* window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) return widget;
    }
    return nullptr;
}

// The horizontal direction of a back or forward button: positive goes back, like a swipe.
int directionOf(Qt::MouseButton button) {
    if (button == Qt::BackButton) return 1;
    if (button == Qt::ForwardButton) return -1;
    return 0;
}

} // namespace

SwipeNavigator::SwipeNavigator(QObject* parent) : SwipeNavigator(Environment{}, parent) {}

SwipeNavigator::SwipeNavigator(Environment environment, QObject* parent)
    : QObject(parent), environment_(completed(std::move(environment))), tracking_(new SwipeTracking(this)) {}

// The application drops the filter of a destroyed object by itself, so events pass untouched.
SwipeNavigator::~SwipeNavigator() = default;

void SwipeNavigator::start(AppState& state) {
    state_ = &state;
    if (monitor_) return;
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
        monitor_ = application;
    }
}

void SwipeNavigator::stop() {
    if (monitor_) monitor_->removeEventFilter(this);
    monitor_ = nullptr;
    usedButtons_ = {};
    beganStill_ = false;
    // Without the monitor the gesture would never hear its fingers lift.
    tracking_->finish();
}

bool SwipeNavigator::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease)
        return false;
    // Input reaches the window first and is then passed on to its widgets; looking at it only
    // at the window sees each event once, and keeping it there keeps it from every widget.
    if (!watched->isWindowType()) return false;

    if (type == QEvent::MouseButtonRelease) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (!(usedButtons_ & button)) return false;
        usedButtons_ &= ~button;
        return true;
    }
    if (type == QEvent::Wheel) {
        const auto& wheel = *static_cast<QWheelEvent*>(event);
        if (tracking_->follow(wheel)) return true;
        // A gesture may begin before the fingers move; then its first movement is its start.
        const bool still = SwipeTracking::scrollDelta(wheel).isNull();
        const bool opens = !still && (wheel.phase() == Qt::ScrollBegin || (wheel.phase() == Qt::ScrollUpdate && beganStill_));
        if (wheel.phase() == Qt::ScrollBegin) beganStill_ = still;
        else if (!(still && wheel.phase() == Qt::ScrollUpdate)) beganStill_ = false;
        if (!opens) return false;
    }
    return handle(static_cast<QWindow*>(watched), static_cast<QInputEvent*>(event));
}

bool SwipeNavigator::handle(QWindow* window, QInputEvent* event) {
    const QPointer<AppState> state = state_;
    if (!state || !state->active() || state->showsApps()) return false;
    QWidget* widget = widgetOf(window);
    if (!widget || !widget->isActiveWindow() || hasSheet(widget)) return false;
    const auto* pointed = static_cast<QSinglePointEvent*>(event);
    if (isOverSideScroller(widget, pointed->position())) return false;

    if (event->type() == QEvent::Wheel) return handleScroll(*state, *static_cast<QWheelEvent*>(event));
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    const int direction = directionOf(button);
    if (direction == 0 || !handleSwipe(*state, direction)) return false;
    usedButtons_ |= button;
    return true;
}

bool SwipeNavigator::handleSwipe(AppState& state, double deltaX) {
    if (deltaX > 0 && !state.backStack().empty()) {
        state.goBack();
        return true;
    }
    if (deltaX < 0 && !state.forwardStack().empty()) {
        state.goForward();
        return true;
    }
    return false;
}

bool SwipeNavigator::handleScroll(AppState& state, const QWheelEvent& event) {
    const QPointF delta = SwipeTracking::scrollDelta(event);
    const bool canGoBack = !state.backStack().empty();
    const bool canGoForward = !state.forwardStack().empty();
    if (!environment_.swipesFromScrollEvents() || std::abs(delta.x()) <= std::abs(delta.y()) ||
        (!canGoBack && !canGoForward))
        return false;
    // A direction with nowhere to go is held at 0.
    const double lower = canGoForward ? -1 : 0;
    const double upper = canGoBack ? 1 : 0;
    tracking_->begin(event, lower, upper,
                     [navigator = QPointer<SwipeNavigator>(this), target = QPointer<AppState>(&state)](
                         double amount, SwipeTracking::Phase phase, bool isComplete) {
                         if (navigator) navigator->track(amount, phase, isComplete, target);
                     });
    return true;
}

void SwipeNavigator::track(double amount, SwipeTracking::Phase phase, bool isComplete, const QPointer<AppState>& state) {
    if (phase == SwipeTracking::Phase::ended) {
        setCommitted(true);
        if (state) {
            const bool back = amount > 0;
            if (back) state->goBack();
            else state->goForward();
            environment_.play(SoundPlayer::Sound::tick(back ? 2 : 5));
        }
    }
    setAmount(amount);
    if (isComplete) {
        setAmount(0);
        setCommitted(false);
    }
}

void SwipeNavigator::setAmount(double amount) {
    if (amount == amount_) return;
    amount_ = amount;
    emit changed();
}

void SwipeNavigator::setCommitted(bool committed) {
    if (committed == isCommitted_) return;
    isCommitted_ = committed;
    emit changed();
}

bool SwipeNavigator::hasSheet(const QWidget* window) {
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != window && other->isVisible() && other->isModal() && other->parentWidget() &&
            other->parentWidget()->window() == window)
            return true;
    }
    return false;
}

bool SwipeNavigator::isOverSideScroller(QWidget* window, QPointF position) {
    QWidget* hit = window->childAt(position.toPoint());
    for (QWidget* view = hit; view; view = view == window ? nullptr : view->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(view);
        if (!area) continue;
        const auto* scroll = qobject_cast<const QScrollArea*>(area);
        if (scroll && scroll->widget()) {
            if (scroll->widget()->width() > scroll->viewport()->width() + 1) return true;
            continue;
        }
        // Other scrolling views say how far they reach through their scroll bar: in pixels,
        // or in whole items for item views that scroll by item.
        const QScrollBar* bar = area->horizontalScrollBar();
        const auto* items = qobject_cast<const QAbstractItemView*>(area);
        const int slack = items && items->horizontalScrollMode() == QAbstractItemView::ScrollPerItem ? 0 : 1;
        if (bar->maximum() - bar->minimum() > slack) return true;
    }
    return false;
}

} // namespace zelvane
