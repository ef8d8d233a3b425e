#include "Zelvane/UI/StillPicture.h"

#include <QPainter>

#include <cmath>

namespace zelvane {

namespace {

// The mapping with its translation cut to the fraction of a pixel: moving a view by whole pixels
// leaves its pictures as they were.
QTransform gridOf(const QTransform& device) {
    return {device.m11(), device.m12(), device.m21(), device.m22(), device.dx() - std::floor(device.dx()),
            device.dy() - std::floor(device.dy())};
}

} // namespace

void StillPicture::draw(QPainter& painter, const QRectF& bounds, const QString& key,
                        const std::function<void(QPainter&)>& paint, double scale) {
    const QTransform device = painter.deviceTransform();
    const QPointF whole(std::floor(device.dx()), std::floor(device.dy()));
    const QRectF deviceBounds = device.mapRect(bounds).translated(-whole);
    const QRect pixels = deviceBounds.toAlignedRect();
    if (pixels.isEmpty()) return;
    const QTransform grid = gridOf(device);
    if (pixels_.isNull() || key != key_ || deviceBounds != deviceBounds_ || grid != grid_) {
        key_ = key;
        deviceBounds_ = deviceBounds;
        grid_ = grid;
        pixels_ = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        pixels_.fill(Qt::transparent);
        QPainter still;
        paintInDevicePixels(still, pixels_, grid, pixels.topLeft());
        still.setRenderHints(painter.renderHints());
        still.setFont(painter.font());
        paint(still);
        ++paintings_;
    }
    if (scale == 1) {
        layDownPixels(painter, pixels.topLeft() + whole.toPoint(), pixels_, pixels_.rect());
        return;
    }
    const QPointF centre = deviceBounds.center() + whole;
    const QRectF placed(QPointF(pixels.topLeft()) + whole, QSizeF(pixels.size()));
    painter.save();
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
    // Nearest pixels: five times cheaper than smoothing, and alike to the eye for the soft pictures
    // (glows, gradients) that are laid down scaled.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(centre + (placed.topLeft() - centre) * scale, placed.size() * scale), pixels_,
                      QRectF(pixels_.rect()));
    painter.restore();
}

void paintInDevicePixels(QPainter& painter, QImage& image, const QTransform& device, QPoint origin) {
    const double ratio = std::sqrt(std::abs(device.determinant()));
    const bool plainRatio = device.type() <= QTransform::TxScale && device.m11() == device.m22() && ratio > 0;
    image.setDevicePixelRatio(plainRatio ? ratio : 1);
    painter.begin(&image);
    if (plainRatio) painter.translate((device.dx() - origin.x()) / ratio, (device.dy() - origin.y()) / ratio);
    else painter.setTransform(device * QTransform::fromTranslate(-origin.x(), -origin.y()));
}

void layDownPixels(QPainter& painter, QPoint at, const QImage& image, const QRect& source) {
    if (source.isEmpty()) return;
    painter.save();
    // Undoes every scale above the painter's own transform, so one unit is one device pixel.
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
    painter.drawImage(QRectF(QPointF(at), QSizeF(source.size())), image, QRectF(source));
    painter.restore();
}

} // namespace zelvane
