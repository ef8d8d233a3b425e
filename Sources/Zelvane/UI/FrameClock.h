// The one clock of every animation: views that move join it and are handed a frame about
// sixty times a second, or on a slower beat of their own; with nothing joined it does not tick
// at all, and it asks no frames of views whose window is minimised or hidden, nor wakes for
// them. Paint reads `now()`, never a clock of its own, so tests move time by setting it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zelvane {

class FrameClock : public QObject {
    Q_OBJECT
public:
    static constexpr int frameMilliseconds = 16;
    // A frame due within this many seconds is handed out on the tick at hand, not one late.
    static constexpr double dueTolerance = 0.004;

    static FrameClock& shared();
    explicit FrameClock(QObject* parent = nullptr);

    // Seconds since the clock started; never goes back.
    double now() const;

    // Calls `frame` on every tick until `mover` leaves or is destroyed. A mover that draws at
    // most once every `interval` seconds, on a steady beat of its own, says so: while only such
    // movers are joined the clock sleeps until the next of those beats rather than ticking
    // sixty times a second (a mover still sees every tick the clock makes for another, and
    // every `advance`). Joining again replaces the mover's frame function and interval and keeps
    // its beat. Safe to call from inside a frame. A widget is handed no frame, in real time,
    // while its window is minimised or was hidden.
    void join(QObject* mover, std::function<void()> frame, double interval = 0);
    void leave(QObject* mover);
    bool hasJoined(const QObject* mover) const;
    // True while the clock asks for frames: some mover has joined and is on screen.
    bool isTicking() const;

    // Tests: stops the real clock at `now`; time then moves only through `advance`.
    void setManualTime(double now);
    // Moves manual time forward and delivers one frame to every mover.
    void advance(double seconds);
    void useRealTime();
    bool isManual() const { return manual_.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Mover {
        QPointer<QObject> object;
        std::function<void()> frame;
        QMetaObject::Connection destroyed;
        double interval = 0;
        std::optional<double> due; // the next frame on its beat; none before the first
        QPointer<QWidget> watchedWindow;
    };
    void tick();
    void updateTimer();
    // Whether the mover's window is out of sight: minimised, or hidden after it was shown.
    static bool isResting(const Mover& mover);
    void watchWindow(Mover& mover);

    QElapsedTimer elapsed_;
    QTimer timer_;
    std::optional<double> manual_;
    double offset_ = 0; // keeps real time from going back after manual time ran ahead
    std::vector<Mover> movers_;
};

} // namespace zelvane
