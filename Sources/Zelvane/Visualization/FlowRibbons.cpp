#include "Zelvane/Visualization/FlowRibbons.h"

#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace zelvane {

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

void FlowRibbons::build(QSizeF size, double ratio) {
    const QSize pixels(std::max(1, int(std::ceil(size.width() * ratio))), std::max(1, int(std::ceil(size.height() * ratio))));
    if (picture_.size() != pixels) picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    picture_.fill(Qt::transparent);
    // Over a hundred long translucent ribbons, filled straight into the picture's pixels; a
    // ribbon's edges keep the share of every pixel they cover, wherever the reveal later cuts it.
    raster_.setTarget(picture_, pixels.width());
    used_ = QRect();
    std::vector<QPointF> points;
    for (const Fill& fill : next_) {
        const QPolygonF outline = path(fill).toFillPolygon();
        points.resize(static_cast<std::size_t>(outline.size()));
        std::transform(outline.begin(), outline.end(), points.begin(), [ratio](QPointF p) { return p * ratio; });
        raster_.addContour(points);
        used_ |= raster_.fill(QColor::fromRgba(fill.colour));
    }
    built_ = next_;
    size_ = size;
    ratio_ = ratio;
    ++builds_;
}

void FlowRibbons::paint(QPainter& painter, QSizeF size, double right) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    if (builds_ == 0 || next_ != built_ || size != size_ || ratio != ratio_) build(size, ratio);
    if (used_.isEmpty()) return;
    // Only the columns up to the reveal's edge, as the layer laid them down when it was filled
    // frame by frame.
    const int columns = std::min(used_.right() + 1, int(std::ceil(right * ratio)));
    if (columns <= used_.left()) return;
    const QRect source(used_.left(), used_.top(), columns - used_.left(), used_.height());
    painter.drawImage(QRectF(QPointF(source.topLeft()) / ratio, QSizeF(source.size()) / ratio), picture_, source);
}

} // namespace zelvane
