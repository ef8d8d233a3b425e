#include "Zelvane/UI/PolygonLayer.h"

#include "Zelvane/UI/StillPicture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

inline void PolygonLayer::blend(int x, int y, quint32 colour, int coverage) {
    // Premultiplied source over, with the source first scaled by the coverage (0 to 256).
    const quint32 source = (((colour & 0x00ff00ff) * coverage) >> 8 & 0x00ff00ff) |
                           ((((colour >> 8) & 0x00ff00ff) * coverage) & 0xff00ff00);
    const quint32 keep = 255 - (source >> 24);
    quint32& target = reinterpret_cast<quint32*>(bits_ + y * stride_)[x];
    quint32 rb = (target & 0x00ff00ff) * keep + 0x00800080;
    rb = ((rb + ((rb >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
    quint32 ag = ((target >> 8) & 0x00ff00ff) * keep + 0x00800080;
    ag = (ag + ((ag >> 8) & 0x00ff00ff)) & 0xff00ff00;
    target = source + (rb | ag);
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
        // Seen edge on, the polygon is narrower than its line: the bands of its edges overlap,
        // and laid one over the other they would shine twice as bright. Its outline is then the
        // polygon grown by half the line, with cut corners, filled once.
        fillPixels(grown(points, deviceWidth / 2), colour);
        return;
    }
    // Thin lines are cheaper drawn edge by edge than filled as a band: a band's rows cross the
    // whole shape, a line's columns only the line.
    bits_ = pixels_.bits();
    stride_ = pixels_.bytesPerLine();
    const quint32 premultiplied = qPremultiply(colour.rgba());
    for (qsizetype k = 0; k < points.size(); ++k) edge(points[k], points[(k + 1) % points.size()], premultiplied, deviceWidth);
    const double reach = deviceWidth / 2 + 2;
    dirty_ |= points.boundingRect().adjusted(-reach, -reach, reach, reach).toAlignedRect() & area_;
}

// One edge as a band `width` pixels wide: along its longer axis, one column of pixels at a time,
// each pixel covered by the share of the column's cut through the band that falls inside it.
void PolygonLayer::edge(QPointF a, QPointF b, quint32 colour, double width) {
    const bool steep = std::abs(b.y() - a.y()) > std::abs(b.x() - a.x());
    if (steep) {
        a = a.transposed();
        b = b.transposed();
    }
    if (b.x() < a.x()) std::swap(a, b);
    const double run = b.x() - a.x();
    if (!(run > 0) || !std::isfinite(run) || !std::isfinite(b.y() - a.y())) return;
    const double slope = (b.y() - a.y()) / run;
    const double half = width * std::sqrt(1 + slope * slope) / 2;
    const int along = steep ? area_.height() : area_.width();
    const int across = steep ? area_.width() : area_.height();
    // Pixel centres in [a, b): a corner shared by two edges is painted once.
    const int first = std::max(0, static_cast<int>(std::ceil(a.x() - 0.5)));
    const int last = std::min(along, static_cast<int>(std::ceil(b.x() - 0.5)));
    if (first >= last) return;
    // Positions across in 1/65536 of a pixel: exact enough over any length a screen holds.
    constexpr double unit = 65536;
    const auto fixed = [](double v) { return static_cast<std::int64_t>(std::llround(v * unit)); };
    const std::int64_t halfBand = fixed(half);
    const std::int64_t step = fixed(slope);
    std::int64_t centre = fixed(a.y() + slope * (first + 0.5 - a.x()));
    const std::int64_t limit = std::int64_t(across) << 16;
    for (int i = first; i < last; ++i, centre += step) {
        // A steep edge meets a new row of memory at every step: ask for the rows ahead early.
        if (steep && i + 6 < last) {
            const std::int64_t ahead = std::clamp<std::int64_t>((centre + 6 * step) >> 16, 0, across - 1);
            __builtin_prefetch(bits_ + (i + 6) * stride_ + ahead * 4, 1);
        }
        const std::int64_t low = std::max<std::int64_t>(0, centre - halfBand);
        const std::int64_t high = std::min(limit, centre + halfBand);
        for (std::int64_t j = low >> 16; (j << 16) < high; ++j) {
            const std::int64_t share = std::min(high, (j + 1) << 16) - std::max(low, j << 16);
            const int coverage = static_cast<int>((share + 128) >> 8);
            if (coverage <= 0) continue;
            if (steep) blend(int(j), i, colour, coverage);
            else blend(i, int(j), colour, coverage);
        }
    }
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
