// The frames of a small widget that animates over its parents (the rail's cat), put straight
// onto the window's surface instead of being repainted through the toolkit, which for such a
// widget costs more than the painting: the parents' painting beneath it, the backing store's
// wait for the display server, the flush.
// What the parents paint beneath the widget is kept from the toolkit's own paints of it (the
// widget hands it over at the start of each paint event, before painting itself); a frame is
// that picture with the widget's painted over it, as the toolkit would compose it.
// A frame goes the short way only while that is sure to show what a repaint would show: the
// window on screen, the widget whole inside its parents and under no other widget, a whole
// number of device pixels a point, and everything beneath it kept from a paint at its present
// place. Otherwise `present` answers false and the caller repaints as usual.
// The toolkit's own picture of the widget is left as it last painted it; whenever the display
// asks for the window again (an expose) the widget is repainted there first, so an older frame
// never shows.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <functional>
#include <optional>

class QPainter;
class QWidget;
class QWindow;

namespace zelvane {

class DirectFrames : public QObject {
    Q_OBJECT
public:
    // Puts a finished frame (device pixels, the window's image format) at a device pixel of
    // the window: the display's own put unless replaced.
    using Put = std::function<bool(QWindow* window, const QImage& frame, QPoint at)>;

    explicit DirectFrames(QWidget* widget);

    // From the widget's paint event, before it paints: keeps what lies beneath it in `region`
    // (the event's, in the widget's coordinates).
    void keepUnderlay(QPainter& painter, const QRegion& region);
    // Paints a frame with `paint` (a painter on the widget's rectangle, at its pixel ratio) over
    // what lies beneath and puts it on the window; false, with nothing painted, where it may not.
    bool present(const std::function<void(QPainter&)>& paint);

    Put put;
    int presented() const { return presented_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The widget's rectangle in the window's device pixels, if it lies on whole ones.
    std::optional<QRect> deviceRect() const;
    bool isUncovered() const;
    void watch(QWindow* window);

    QWidget* widget_;
    QImage underlay_;    // what lies beneath, in device pixels
    QRect underlayRect_; // where in the window's device pixels it was kept
    QRegion kept_;       // which part of the widget's rectangle it holds
    QImage frame_;
    QPointer<QWindow> watched_;
    int presented_ = 0;
};

} // namespace zelvane
