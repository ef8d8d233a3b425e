#include "Zelvane/Platform/DirectFrames.h"

#include "Zelvane/Platform/WindowPixels.h"

#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstring>

namespace zelvane {

namespace {

// The widget's pixel ratio as a whole number, or 0 where it is not one: a widget that starts
// between device pixels is composed by the toolkit with its neighbours' edges.
int wholeRatio(const QWidget* widget) {
    const double ratio = widget->devicePixelRatioF();
    return std::abs(ratio - std::round(ratio)) < 1e-9 && ratio >= 1 ? int(std::round(ratio)) : 0;
}

} // namespace

DirectFrames::DirectFrames(QWidget* widget) : QObject(widget), put(WindowPixels::put), widget_(widget) {}

std::optional<QRect> DirectFrames::deviceRect() const {
    const int ratio = wholeRatio(widget_);
    if (!ratio) return std::nullopt;
    return QRect(widget_->mapTo(widget_->window(), QPoint(0, 0)) * ratio, widget_->size() * ratio);
}

void DirectFrames::keepUnderlay(QPainter& painter, const QRegion& region) {
    // Only a paint into the window's own image, at the widget's place in it, shows what lies
    // beneath; a grab or a render elsewhere is passed over.
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    const std::optional<QRect> target = deviceRect();
    if (!device || device->devType() != QInternal::Image || !target || widget_->window() == widget_) return;
    const auto& image = *static_cast<const QImage*>(device);
    const int ratio = wholeRatio(widget_);
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.mapRect(QRectF(widget_->rect())) != QRectF(*target) ||
        !image.rect().contains(*target) || image.depth() != 32)
        return;
    if (underlayRect_ != *target || underlay_.format() != image.format()) {
        underlay_ = QImage(target->size(), image.format());
        underlayRect_ = *target;
        kept_ = QRegion();
    }
    for (const QRect& part : region & widget_->rect()) {
        const QRect from(target->topLeft() + part.topLeft() * ratio, part.size() * ratio);
        const QPoint to = part.topLeft() * ratio;
        for (int row = 0; row < from.height(); ++row) {
            std::memcpy(underlay_.scanLine(to.y() + row) + to.x() * 4, image.constScanLine(from.y() + row) + from.x() * 4,
                        size_t(from.width()) * 4);
        }
        kept_ += part;
    }
}

bool DirectFrames::isUncovered() const {
    // Whole inside every parent, and no sibling painted after it (above it) on any level overlaps.
    const QWidget* window = widget_->window();
    const QWidget* level = widget_;
    while (level != window) {
        const QWidget* parent = level->parentWidget();
        const QRect inParent(widget_->mapTo(parent, QPoint(0, 0)), widget_->size());
        if (!parent->rect().contains(inParent)) return false;
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(level)) + 1; i < siblings.size(); ++i) {
            const auto* sibling = qobject_cast<const QWidget*>(siblings.at(i));
            if (sibling && !sibling->isWindow() && sibling->isVisible() && sibling->geometry().intersects(inParent))
                return false;
        }
        level = parent;
    }
    return true;
}

bool DirectFrames::present(const std::function<void(QPainter&)>& paint) {
    if (!put || !widget_->isVisible() || widget_->isWindow()) return false;
    QWidget* window = widget_->window();
    QWindow* handle = window->windowHandle();
    const std::optional<QRect> target = deviceRect();
    if (!handle || !handle->isExposed() || window->isMinimized() || !target || *target != underlayRect_ ||
        !(QRegion(widget_->rect()) - kept_).isEmpty() || !isUncovered())
        return false;
    if (frame_.size() != underlay_.size() || frame_.format() != underlay_.format()) frame_ = QImage(underlay_.size(), underlay_.format());
    std::memcpy(frame_.bits(), underlay_.constBits(), size_t(underlay_.sizeInBytes()));
    frame_.setDevicePixelRatio(wholeRatio(widget_));
    {
        QPainter painter(&frame_);
        paint(painter);
    }
    if (!put(handle, frame_, target->topLeft())) return false;
    watch(handle);
    ++presented_;
    return true;
}

void DirectFrames::watch(QWindow* window) {
    if (watched_ == window) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = window;
    window->installEventFilter(this);
}

bool DirectFrames::eventFilter(QObject* watched, QEvent* event) {
    // The toolkit answers an expose from its own picture, which still holds the frame it last
    // painted itself: the widget is painted afresh there before that picture is shown.
    if (watched == watched_ && event->type() == QEvent::Expose) widget_->update();
    return QObject::eventFilter(watched, event);
}

} // namespace zelvane
