// The one clock of every animation: views that move join it and are handed a frame about
// sixty times a second; with nothing joined it does not tick at all. Paint reads `now()`,
// never a clock of its own, so tests move time by setting it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace zelvane {

class FrameClock : public QObject {
    Q_OBJECT
public:
    static constexpr int frameMilliseconds = 16;

    static FrameClock& shared();
    explicit FrameClock(QObject* parent = nullptr);

    // Seconds since the clock started; never goes back.
    double now() const;

    // Calls `frame` on every tick until `mover` leaves or is destroyed. Joining again replaces
    // the mover's frame function. Safe to call from inside a frame.
    void join(QObject* mover, std::function<void()> frame);
    void leave(QObject* mover);
    bool hasJoined(const QObject* mover) const;
    // True while some mover has joined: only then does the clock tick.
    bool isTicking() const { return !movers_.empty(); }

    // Tests: stops the real clock at `now`; time then moves only through `advance`.
    void setManualTime(double now);
    // Moves manual time forward and delivers one frame to every mover.
    void advance(double seconds);
    void useRealTime();
    bool isManual() const { return manual_.has_value(); }

private:
    struct Mover {
        QPointer<QObject> object;
        std::function<void()> frame;
        QMetaObject::Connection destroyed;
    };
    void tick();
    void updateTimer();

    QElapsedTimer elapsed_;
    QTimer timer_;
    std::optional<double> manual_;
    double offset_ = 0; // keeps real time from going back after manual time ran ahead
    std::vector<Mover> movers_;
};

} // namespace zelvane
