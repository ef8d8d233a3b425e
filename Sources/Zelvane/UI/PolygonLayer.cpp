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
// x = b at its bottom, `height` (signed by the edge's direction) of the row's height. The running
// sum of a row's steps from the left is then each pixel's covered area.
void crossRow(float* steps, double a, double b, double height) {
    if (a > b) std::swap(a, b);
    const int first = static_cast<int>(std::floor(a));
    // The area to the right of the edge inside pixel i, for the part of the row the edge crosses.
    const auto covered = [&](int i) {
        if (b - a < 1e-9) return height * std::clamp(i + 1 - a, 0.0, 1.0);
        const double low = std::clamp<double>(i, a, b) - a;
        const double high = std::clamp<double>(i + 1, a, b) - a;
        return height * ((high * high - low * low) / (2 * (b - a)) + std::max(0.0, i + 1 - std::max<double>(i, b)));
    };
    const int last = static_cast<int>(std::ceil(b));
    double before = 0;
    for (int i = first; i <= last; ++i) {
        const double now = i == last ? height : covered(i);
        steps[i] += static_cast<float>(now - before);
        before = now;
    }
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
    const QPolygonF points = toLayer_.map(polygon);
    const QRectF extent = points.boundingRect();
    if (!std::isfinite(extent.width()) || !std::isfinite(extent.height())) return;
    const QRect box = extent.toAlignedRect() & area_;
    if (box.isEmpty()) return;
    const int columns = box.width() + 2;
    cover_.assign(std::size_t(columns) * std::size_t(box.height()), 0.f);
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
            if (to > from) crossRow(&cover_[std::size_t(row) * std::size_t(columns)], xAt(from), xAt(to), direction * (to - from));
        }
    }
    const quint32 premultiplied = qPremultiply(colour.rgba());
    for (int row = 0; row < box.height(); ++row) {
        const float* steps = &cover_[std::size_t(row) * std::size_t(columns)];
        float area = 0;
        for (int i = 0; i < box.width(); ++i) {
            area += steps[i];
            const int coverage = static_cast<int>(std::min(1.f, std::abs(area)) * 256 + 0.5f);
            if (coverage > 0) blend(box.x() + i, box.y() + row, premultiplied, coverage);
        }
    }
    dirty_ |= box;
}

void PolygonLayer::outline(const QPolygonF& polygon, const QColor& colour, double width) {
    if (polygon.size() < 2 || !bits_ || width <= 0) return;
    const QPolygonF points = toLayer_.map(polygon);
    const quint32 premultiplied = qPremultiply(colour.rgba());
    const double deviceWidth = width * scale_;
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
