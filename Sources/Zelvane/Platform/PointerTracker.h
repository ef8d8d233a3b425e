// Where the mouse pointer is on the screen, without asking the display server every time it is
// wanted: on X each ask is a round trip. While the pointer is over one of our windows its motion
// arrives as events anyway, and the last one is the answer; outside them no events come, so the
// display server is asked, but at most once every `queryInterval` seconds of the frame clock.
#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

namespace zelvane {

class PointerTracker : public QObject {
    Q_OBJECT
public:
    static constexpr double queryInterval = 0.25;

    // The application's tracker, listening from its first use.
    static PointerTracker& shared();
    explicit PointerTracker(QObject* parent = nullptr);
    ~PointerTracker() override;

    // The pointer in global (screen) coordinates.
    QPoint position();

    // Asks the display server where the pointer is; the real cursor unless replaced.
    std::function<QPoint()> query;
    // How many times `query` was called.
    int queries() const { return queries_; }
    // Whether the pointer was last seen over one of our windows, so that no query is needed.
    bool isOverOurWindows() const { return inside_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void seen(QPoint global);

    std::optional<QPoint> known_;
    bool inside_ = false;
    std::optional<double> askedAt_;
    int queries_ = 0;
};

} // namespace zelvane
