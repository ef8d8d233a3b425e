// A part of a view that changes only with its size, the pixel grid or a few texts, painted once into
// device pixels and laid down unchanged on every later frame. Animated views repaint sixty times a
// second; gradients, wide strokes and shaped text cost far more to paint than to copy.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace zelvane {

class StillPicture {
public:
    // Lays the picture of `bounds` (the painter's logical coordinates) over the painter, first
    // painting it again with `paint` when `key`, the bounds or the painter's pixel grid changed.
    // `paint` draws in the same logical coordinates, as it would straight onto the painter. A
    // `scale` other than 1 lays it down that much larger about the centre of `bounds`, taking the
    // nearest pixels: meant for soft pictures such as glows, whose sharp edges nobody follows.
    void draw(QPainter& painter, const QRectF& bounds, const QString& key,
              const std::function<void(QPainter&)>& paint, double scale = 1);

    // How often the picture was painted: the tests use it to see that a frame reused it.
    int paintings() const { return paintings_; }

private:
    QImage pixels_;
    QRectF deviceBounds_; // where the picture lies in device pixels, sub-pixel phase included
    QTransform grid_;     // the painter's logical-to-device mapping, less whole-pixel shifts
    QString key_;
    int paintings_ = 0;
};

// Lays `source` of `image` over the painter with its top left corner on device pixel `at`, one image
// pixel to one device pixel, whatever the painter's scale.
void layDownPixels(QPainter& painter, QPoint at, const QImage& image, const QRect& source);

// Makes `painter`, open on `image`, take the logical coordinates that `device` maps to device pixels,
// with the image's top left corner on device pixel `origin`. A plain pixel ratio goes through the
// image itself, so text is laid out and hinted for the device's pixels as when painted directly.
void paintInDevicePixels(QPainter& painter, QImage& image, const QTransform& device, QPoint origin);

} // namespace zelvane
