// Back and forward through the visited folders with gestures: a horizontal two-finger scroll
// becomes a tracked swipe whose progress the edge arrows show, and the mouse's back and
// forward buttons act as a quick swipe. The report screen starts a navigator while it is shown
// and stops it when it goes. Main thread only.
#pragma once

#include "Zelvane/Platform/SwipeTracking.h"
#include "Zelvane/Services/SoundPlayer.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QInputEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;
class QWindow;

namespace zelvane {

class AppState;

class SwipeNavigator : public QObject {
    Q_OBJECT
public:
    // What the navigator needs of the desktop; tests put their own in its place.
    struct Environment {
        std::function<void(const SoundPlayer::Sound&)> play;   // the shared player by default
        std::function<bool()> swipesFromScrollEvents;           // always on by default
    };

    explicit SwipeNavigator(QObject* parent = nullptr);
    explicit SwipeNavigator(Environment environment, QObject* parent = nullptr);
    ~SwipeNavigator() override;

    // Progress of the tracked swipe: 0 at rest, towards 1 going back, towards -1 going forward.
    double amount() const { return amount_; }
    // True from the moment a tracked swipe navigated until the gesture has finished.
    bool isCommitted() const { return isCommitted_; }

    // Listens to the application's input for `state`; a second call only replaces the state.
    void start(AppState& state);
    // Stops listening; a gesture under way ends at once. Harmless when not listening.
    void stop();
    bool isListening() const { return monitor_ != nullptr; }

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handle(QWindow* window, QInputEvent* event);
    bool handleSwipe(AppState& state, double deltaX);
    bool handleScroll(AppState& state, const QWheelEvent& event);
    void track(double amount, SwipeTracking::Phase phase, bool isComplete, const QPointer<AppState>& state);
    void setAmount(double amount);
    void setCommitted(bool committed);
    static bool isOverSideScroller(QWidget* window, QPointF position);
    static bool hasSheet(const QWidget* window);

    double amount_ = 0;
    bool isCommitted_ = false;
    QPointer<AppState> state_;
    QPointer<QObject> monitor_;
    Environment environment_;
    SwipeTracking* tracking_ = nullptr;
    Qt::MouseButtons usedButtons_; // pressed back or forward buttons whose release is ours too
    bool beganStill_ = false;      // a gesture began without movement; its first move decides
};

} // namespace zelvane
