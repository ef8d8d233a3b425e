#include "Zelvane/UI/PolygonLayer.h"

#include "Zelvane/UI/StillPicture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zelvane {

namespace {

// Adds to one row of coverage steps the part of an edge that crosses it: from x = a at its top to
// x = b at its bottom (both at least 0), `height` (signed by the edge's direction) of the row's
// height. The running sum of a row's steps from the left is then each pixel's covered area.
// Widens [first, last] to the steps it touched.
void crossRow(float* steps, double a, double b, double height, int& first, int& last) {
    if (a > b) std::swap(a, b);
    const int from = static_cast<int>(a);                             // floor, as a >= 0
    const int to = static_cast<int>(b) + (b > static_cast<int>(b) ? 1 : 0); // ceil
    // The area to the right of the edge inside pixel i, for the part of the row the edge crosses.
    const auto covered = [&](int i) {
        if (b - a < 1e-9) return height * std::clamp(i + 1 - a, 0.0, 1.0);
        const double low = std::clamp<double>(i, a, b) - a;
        const double high = std::clamp<double>(i + 1, a, b) - a;
        return height * ((high * high - low * low) / (2 * (b - a)) + std::max(0.0, i + 1 - std::max<double>(i, b)));
    };
    double before = 0;
    for (int i = from; i <= to; ++i) {
        const double now = i == to ? height : covered(i);
        steps[i] += static_cast<float>(now - before);
        before = now;
    }
    first = std::min(first, from);
    last = std::max(last, to);
}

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
    bits_ = pixels_.bits();
    stride_ = pixels_.bytesPerLine();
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
    if (polygon.size() < 3 || !bits_) return;
    fillPixels(toLayer_.map(polygon), colour);
}

void PolygonLayer::fillPixels(const QPolygonF& points, const QColor& colour) {
    const QRectF extent = points.boundingRect();
    if (!std::isfinite(extent.width()) || !std::isfinite(extent.height())) return;
    const QRect box = extent.toAlignedRect() & area_;
    if (box.isEmpty()) return;
    // The steps are kept at zero between fills, so each fill costs what it covers, not its box.
    const int columns = box.width() + 2;
    const std::size_t cells = std::size_t(columns) * std::size_t(box.height());
    if (cover_.size() < cells) cover_.resize(cells, 0.f);
    rowFirst_.assign(std::size_t(box.height()), columns);
    rowLast_.assign(std::size_t(box.height()), -1);
    const double right = box.width();
    for (qsizetype k = 0; k < points.size(); ++k) {
        QPointF a = points[k] - QPointF(box.topLeft());
        QPointF b = points[(k + 1) % points.size()] - QPointF(box.topLeft());
        if (a.y() == b.y()) continue;
        const double direction = a.y() < b.y() ? 1 : -1;
        if (a.y() > b.y()) std::swap(a, b);
        const double slope = (b.x() - a.x()) / (b.y() - a.y());
        // Left of the box an edge still covers the box's first pixels; right of it, nothing.
        const auto xAt = [&](double y) { return std::clamp(a.x() + (y - a.y()) * slope, 0.0, right); };
        const int top = std::max(0, static_cast<int>(std::floor(a.y())));
        const int bottom = std::min(box.height(), static_cast<int>(std::ceil(b.y())));
        for (int row = top; row < bottom; ++row) {
            const double from = std::max<double>(row, a.y());
            const double to = std::min<double>(row + 1, b.y());
            if (to > from)
                crossRow(&cover_[std::size_t(row) * std::size_t(columns)], xAt(from), xAt(to), direction * (to - from),
                         rowFirst_[std::size_t(row)], rowLast_[std::size_t(row)]);
        }
    }
    const quint32 premultiplied = qPremultiply(colour.rgba());
    for (int row = 0; row < box.height(); ++row) {
        float* steps = &cover_[std::size_t(row) * std::size_t(columns)];
        const int first = rowFirst_[std::size_t(row)];
        const int last = rowLast_[std::size_t(row)];
        float area = 0;
        for (int i = first; i <= last; ++i) {
            area += steps[i];
            steps[i] = 0;
            const int coverage = static_cast<int>(std::min(1.f, std::abs(area)) * 256 + 0.5f);
            if (coverage > 0 && i < box.width()) blend(box.x() + i, box.y() + row, premultiplied, coverage);
        }
    }
    dirty_ |= box;
}

void PolygonLayer::outline(const QPolygonF& polygon, const QColor& colour, double width) {
    if (polygon.size() < 2 || !bits_ || width <= 0) return;
    const QPolygonF points = toLayer_.map(polygon);
    const double deviceWidth = width * scale_;
    if (points.size() >= 3 && narrowerThan(points, deviceWidth)) {
        // Seen edge on, the polygon is narrower than its line: the bands of its edges overlap,
        // and laid one over the other they would shine twice as bright. Its outline is then the
        // polygon grown by half the line, with cut corners, filled once.
        fillPixels(grown(points, deviceWidth / 2), colour);
        return;
    }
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
    if (!bits_) return;
    {
        QPainter painter;
        paintInDevicePixels(painter, pixels_, device_, origin_);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    bits_ = pixels_.bits();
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
    bits_ = nullptr;
}

} // namespace zelvane
