#include "Zelvane/Visualization/FlowRibbons.h"

#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

namespace zelvane {

namespace {

// Shapes kept beyond those of the last picture, in bytes, as a multiple of that picture's: enough
// for the pointer to wander over a few bars and back without working out their traces again.
constexpr std::size_t spare = 3;

template <typename Coverage> std::size_t size(const Coverage& kept) {
    return kept.mask.pixels.size() + kept.mask.rows.size() * sizeof(Rasteriser::Mask::Row);
}

} // namespace

std::size_t FlowRibbons::ShapeHash::operator()(const Shape& shape) const {
    std::size_t h = 0;
    for (const double v : {shape.x0, shape.y0, shape.x1, shape.y1, shape.thickness})
        h = h * 1'000'003 ^ std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(v));
    return h;
}

QPainterPath FlowRibbons::path(const Fill& fill) {
    QPainterPath path;
    const double mx = (fill.x0 + fill.x1) / 2;
    path.moveTo(fill.x0, fill.y0);
    path.cubicTo(mx, fill.y0, mx, fill.y1, fill.x1, fill.y1);
    path.lineTo(fill.x1, fill.y1 + fill.thickness);
    path.cubicTo(mx, fill.y1 + fill.thickness, mx, fill.y0 + fill.thickness, fill.x0, fill.y0 + fill.thickness);
    path.closeSubpath();
    return path;
}

QRect FlowRibbons::paint(const Fill& fill, double ratio) {
    auto [at, isNew] = kept_.try_emplace(Shape{fill.x0, fill.y0, fill.x1, fill.y1, fill.thickness});
    Coverage& kept = at->second;
    kept.used = builds_;
    const QColor colour = QColor::fromRgba(fill.colour);
    if (!isNew) {
        Rasteriser::paint(picture_, kept.mask, colour);
        return kept.mask.painted;
    }
    // A ribbon's edges keep the share of every pixel they cover, wherever the reveal later cuts it.
    const QPolygonF outline = path(fill).toFillPolygon();
    points_.resize(static_cast<std::size_t>(outline.size()));
    std::transform(outline.begin(), outline.end(), points_.begin(), [ratio](QPointF p) { return p * ratio; });
    raster_.addContour(points_);
    ++coverages_;
    return raster_.fill(colour, &kept.mask);
}

void FlowRibbons::forgetUnused() {
    std::size_t inUse = 0;
    std::vector<std::pair<int, const Shape*>> unused;
    for (const auto& [shape, kept] : kept_) {
        if (kept.used == builds_) {
            inUse += size(kept);
        } else {
            unused.emplace_back(kept.used, &shape);
        }
    }
    // The most lately used are kept while they fit.
    std::sort(unused.begin(), unused.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::size_t room = spare * inUse;
    std::vector<Shape> gone;
    for (const auto& [used, shape] : unused) {
        const std::size_t bytes = size(kept_.at(*shape));
        if (bytes <= room) {
            room -= bytes;
        } else {
            room = 0;
            gone.push_back(*shape);
        }
    }
    for (const Shape& shape : gone) kept_.erase(shape);
}

void FlowRibbons::build(QSizeF size, double ratio) {
    const QSize pixels(std::max(1, int(std::ceil(size.width() * ratio))), std::max(1, int(std::ceil(size.height() * ratio))));
    if (picture_.size() != pixels || ratio != ratio_) {
        picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture_.fill(Qt::transparent);
        kept_.clear();
        raster_.setTarget(picture_, pixels.width());
    } else if (!used_.isEmpty()) {
        uchar* const bits = picture_.bits();
        for (int y = used_.top(); y <= used_.bottom(); ++y) {
            auto* line = reinterpret_cast<quint32*>(bits + y * picture_.bytesPerLine());
            std::fill(line + used_.left(), line + used_.right() + 1, 0u);
        }
    }
    ++builds_;
    used_ = QRect();
    painted_ = 0;
    built_ = next_;
    size_ = size;
    ratio_ = ratio;
}

void FlowRibbons::paintUpTo(int columns) {
    // The fills at the end of the list that start right of what shows wait until the reveal
    // reaches them: laid over the others later, they give the same picture, and a new layout's
    // first frame does not work out every ribbon at once.
    std::size_t end = built_.size();
    while (end > painted_ && std::floor(std::min(built_[end - 1].x0, built_[end - 1].x1) * ratio_) > columns) --end;
    if (end == painted_) return;
    // Over a hundred long translucent ribbons: each shape's coverage is worked out once and
    // tinted in the colour of the moment, which gives the pixels of filling it afresh.
    for (; painted_ < end; ++painted_) used_ |= paint(built_[painted_], ratio_);
    forgetUnused();
}

void FlowRibbons::paint(QPainter& painter, QSizeF size, double right) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    if (builds_ == 0 || next_ != built_ || size != size_ || ratio != ratio_) build(size, ratio);
    paintUpTo(int(std::ceil(right * ratio)));
    if (used_.isEmpty()) return;
    // Only the columns up to the reveal's edge, as the layer laid them down when it was filled
    // frame by frame.
    const int columns = std::min(used_.right() + 1, int(std::ceil(right * ratio)));
    if (columns <= used_.left()) return;
    const QRect source(used_.left(), used_.top(), columns - used_.left(), used_.height());
    painter.drawImage(QRectF(QPointF(source.topLeft()) / ratio, QSizeF(source.size()) / ratio), picture_, source);
}

} // namespace zelvane
