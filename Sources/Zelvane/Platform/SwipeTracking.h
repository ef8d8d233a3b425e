// The tracked swipe that a horizontal two-finger scroll becomes: while the fingers move, the
// gesture's amount follows them; when they lift, the gesture decides whether it completed and
// animates on to its end or back to rest. The desktop offers no such machinery, so it is ours.
#pragma once

#include <QObject>

#include <functional>

class QVariantAnimation;
class QWheelEvent;

namespace zelvane {

class SwipeTracking : public QObject {
    Q_OBJECT
public:
    // `ended` and `cancelled` are reported once, when the fingers lift; the frames that animate
    // the gesture to its end after that are `settling`, the last of them complete.
    enum class Phase { began, changed, ended, cancelled, settling };
    using Handler = std::function<void(double amount, Phase phase, bool isComplete)>;

    // Finger travel, in pixels of scrolling, that makes a whole swipe (amount 1).
    static constexpr double travel = 240;
    // The amount a swipe must reach, counting the speed of the last movement, to complete.
    static constexpr double commitAmount = 0.5;
    // How far ahead (seconds) the speed at release carries the amount when deciding.
    static constexpr double flickLead = 0.1;
    // A pause before lifting longer than this (milliseconds) means the fingers came to rest.
    static constexpr quint64 restMilliseconds = 60;
    // The time the animation takes for a whole swipe's distance.
    static constexpr int settleMilliseconds = 220;

    explicit SwipeTracking(QObject* parent = nullptr);
    ~SwipeTracking() override;

    // Starts tracking at the gesture's first scroll event: the amount stays within
    // [lower, upper], and keeps to the side it first moves to.
    void begin(const QWheelEvent& first, double lower, double upper, Handler handler);

    // Offers the next scroll event while a gesture is tracked; true when it belongs to the
    // gesture (and must not reach anything else). An event that starts a new gesture, or one
    // without a phase, ends the tracked one first and is left alone.
    bool follow(const QWheelEvent& event);

    // Brings a tracked gesture to its end at once: cancelled while the fingers are down,
    // at its target while it animates.
    void finish();

    bool isTracking() const { return stage_ != Stage::idle; }
    bool isFollowing() const { return stage_ == Stage::following; }
    double amount() const { return amount_; }

    // The scroll distance of an event in pixels: the precise one when the device gives it.
    static QPointF scrollDelta(const QWheelEvent& event);

private:
    enum class Stage { idle, following, settling };

    void move(const QWheelEvent& event);
    void release();
    void complete();
    void report(Phase phase, bool isComplete);

    Stage stage_ = Stage::idle;
    Handler handler_;
    double lower_ = -1;
    double upper_ = 1;
    double raw_ = 0;       // the fingers' travel as a fraction of a whole swipe, unclamped
    double amount_ = 0;
    int side_ = 0;         // the locked direction: 0 until the amount first leaves 0
    double speed_ = 0;     // amount per second over the last movement
    quint64 lastTime_ = 0; // the last event's timestamp, in milliseconds
    quint64 lastMove_ = 0; // the last moving event's timestamp
    double target_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

} // namespace zelvane
