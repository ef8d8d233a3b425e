/*
 * Collects contours, fills them in one colour at a time and lays the result over a painter. The
 * order is `begin`, then contours followed by `fill` for each shape, then `finish`. In direct mode
 * the shapes go into a reused image that `finish` copies over; otherwise each `fill` paints at
 * once through the painter.
 */
#include "Zelvane/UI/CoverageLayer.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvane {

void CoverageLayer::begin(QPainter& painter, QSizeF size, double right) {
    painter_ = &painter;
    pending_.clear();
    // Drawing into the layer's pixels is exact only while the painter merely moves the origin;
    // any other transform leaves the shapes to the painter.
    direct_ = painter.device() && painter.worldTransform().type() <= QTransform::TxTranslate;
    if (!direct_) return;
    scale_ = painter.device()->devicePixelRatioF();
    const QSize pixels(std::max(0, int(std::ceil(size.width() * scale_))), std::max(0, int(std::ceil(size.height() * scale_))));
    if (image_.size() != pixels) {
        image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image_.fill(Qt::transparent);
        dirty_ = {};
    } else if (!dirty_.isEmpty()) {
        // Only the part drawn last time is wiped. A QRect's bottom and right are its last pixels,
        // hence `<=` and the `+ 1`.
        uchar* const bits = image_.bits();
        for (int y = dirty_.top(); y <= dirty_.bottom(); ++y) {
            auto* line = reinterpret_cast<quint32*>(bits + y * image_.bytesPerLine());
            std::fill(line + dirty_.left(), line + dirty_.right() + 1, 0u);
        }
        dirty_ = {};
    }
    image_.setDevicePixelRatio(scale_);
    // An infinite `right` fails the comparison and takes the full width, so infinity is never cast
    // to int. At scale 2, a `right` of 100.5 stops at pixel 201.
    raster_.setTarget(image_, right * scale_ < pixels.width() ? std::max(0, int(std::ceil(right * scale_))) : pixels.width());
}

void CoverageLayer::addContour(std::span<const QPointF> points) {
    if (points.size() < 2) return;
    if (!direct_) {
        pending_.emplace_back(points.begin(), points.end());
        return;
    }
    scaled_.resize(points.size());
    std::transform(points.begin(), points.end(), scaled_.begin(), [this](QPointF p) { return p * scale_; });
    raster_.addContour(scaled_);
}

void CoverageLayer::addOutline(std::span<const QPointF> points, double width) {
    addContour(Rasteriser::offset(points, width / 2));
    // The inner edge runs backwards, so the windings inside it cancel to 0 and leave a hole.
    auto inner = Rasteriser::offset(points, -width / 2);
    std::reverse(inner.begin(), inner.end());
    addContour(inner);
}

void CoverageLayer::addLine(QPointF from, QPointF to, double width) {
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    if (!(length > 0)) return;
    // Half the width is added at both ends: from (0, 0) to (10, 0) at width 2, the corners span -1
    // to 11 across and -1 to 1 down.
    const QPointF along = d / length * (width / 2);
    const QPointF across(-along.y(), along.x());
    const QPointF corners[4] = {from - along + across, to + along + across, to + along - across, from - along - across};
    addContour(corners);
}

void CoverageLayer::fill(const QColor& colour) {
    if (!direct_) {
        if (!painter_ || pending_.empty()) return;
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (const auto& contour : pending_) {
            path.addPolygon(QPolygonF(QList<QPointF>(contour.begin(), contour.end())));
            path.closeSubpath();
        }
        pending_.clear();
        painter_->save();
        painter_->setRenderHint(QPainter::Antialiasing);
        painter_->fillPath(path, colour);
        painter_->restore();
        return;
    }
    dirty_ |= raster_.fill(colour);
}

void CoverageLayer::finish() {
    if (!painter_) return;
    if (direct_ && !dirty_.isEmpty()) {
        // The target is in the painter's units and the source in pixels: at scale 2, 40 by 30
        // pixels cover 20 by 15. `dirty_` is kept so the next `begin` knows what to wipe.
        const QRectF target(QPointF(dirty_.topLeft()) / scale_, QSizeF(dirty_.size()) / scale_);
        painter_->drawImage(target, image_, dirty_);
    }
    pending_.clear();
    painter_ = nullptr;
}

} // namespace zelvane
