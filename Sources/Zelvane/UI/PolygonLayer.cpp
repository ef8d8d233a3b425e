#include "Zelvane/UI/PolygonLayer.h"

#include "Zelvane/UI/StillPicture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelvane {

namespace {

// Whether the bands of a closed outline `width` wide would overlap: the polygon is narrower than its
// line when its area is less than the line's width times half its perimeter (a sliver's area is
// its length times its thickness, its perimeter twice its length).
bool narrowerThan(const QPolygonF& points, double width) {
    double twiceArea = 0;
    double perimeter = 0;
    for (qsizetype k = 0; k < points.size(); ++k) {
        const QPointF& a = points[k];
        const QPointF& b = points[(k + 1) % points.size()];
        twiceArea += a.x() * b.y() - b.x() * a.y();
        perimeter += std::hypot(b.x() - a.x(), b.y() - a.y());
    }
    return std::abs(twiceArea) < width * perimeter;
}

// A convex polygon grown outward by `by`, each corner cut straight across as a bevelled line's is.
QPolygonF grown(const QPolygonF& points, double by) {
    double twiceArea = 0;
    for (qsizetype k = 0; k < points.size(); ++k) {
        const QPointF& a = points[k];
        const QPointF& b = points[(k + 1) % points.size()];
        twiceArea += a.x() * b.y() - b.x() * a.y();
    }
    const double outward = twiceArea < 0 ? -1 : 1;
    QPolygonF result;
    result.reserve(2 * points.size());
    for (qsizetype k = 0; k < points.size(); ++k) {
        const QPointF& a = points[k];
        const QPointF& b = points[(k + 1) % points.size()];
        const QPointF along = b - a;
        const double length = std::hypot(along.x(), along.y());
        if (length <= 0) continue;
        const QPointF normal = QPointF(along.y(), -along.x()) * (outward * by / length);
        result << a + normal << b + normal;
    }
    return result;
}

} // namespace

void PolygonLayer::begin(const QPainter& painter, const QRectF& bounds) {
    device_ = painter.deviceTransform();
    const QRect pixels = device_.mapRect(bounds).toAlignedRect();
    origin_ = pixels.topLeft();
    toLayer_ = device_ * QTransform::fromTranslate(-origin_.x(), -origin_.y());
    scale_ = std::sqrt(std::abs(device_.determinant()));
    area_ = QRect(QPoint(0, 0), pixels.size());
    if (pixels_.size() != pixels.size()) {
        pixels_ = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        pixels_.fill(Qt::transparent);
    }
    raster_.setTarget(pixels_, pixels_.width());
    open_ = true;
    dirty_ = {};
}

void PolygonLayer::fill(const QPolygonF& polygon, const QColor& colour) {
    if (polygon.size() < 3 || !open_) return;
    fillPixels(toLayer_.map(polygon), colour);
}

void PolygonLayer::fillPixels(std::span<const QPointF> points, const QColor& colour) {
    raster_.addContour(points);
    dirty_ |= raster_.fill(colour);
}

void PolygonLayer::outline(const QPolygonF& polygon, const QColor& colour, double width) {
    if (polygon.size() < 2 || !open_ || width <= 0) return;
    const QPolygonF points = toLayer_.map(polygon);
    const double deviceWidth = width * scale_;
    if (points.size() >= 3 && narrowerThan(points, deviceWidth)) {
        // Seen edge on, the polygon is narrower than its line: its band's inner edge would turn
        // inside out. Its outline is then the polygon grown by half the line, with cut corners.
        fillPixels(grown(points, deviceWidth / 2), colour);
        return;
    }
    // The band between the outline grown and shrunk by half the line, as a pen strokes it.
    raster_.addContour(Rasteriser::offset(points, deviceWidth / 2));
    auto inner = Rasteriser::offset(points, -deviceWidth / 2);
    std::reverse(inner.begin(), inner.end());
    raster_.addContour(inner);
    dirty_ |= raster_.fill(colour);
}

void PolygonLayer::paint(const std::function<void(QPainter&)>& draw) {
    if (!open_) return;
    {
        QPainter painter;
        paintInDevicePixels(painter, pixels_, device_, origin_);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    dirty_ = area_;
}

void PolygonLayer::end(QPainter& painter) {
    const QRect drawn = dirty_ & area_;
    if (!drawn.isEmpty()) {
        layDownPixels(painter, origin_ + drawn.topLeft(), pixels_, drawn);
        for (int y = drawn.top(); y <= drawn.bottom(); ++y)
            std::memset(pixels_.scanLine(y) + std::size_t(drawn.left()) * 4, 0, std::size_t(drawn.width()) * 4);
    }
    dirty_ = {};
    open_ = false;
}

} // namespace zelvane
