/*
 * Divides an area into a centre disc and concentric rings, and outlines shapes on their way
 * between a ring sector and a rectangle. The constructor fixes the radii, which radii() reads and
 * continues outwards. morphedOutline() samples a shape's two long edges and morphedPath() closes
 * them into a path.
 */
#include "Zelvane/Visualization/RingGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvane {

namespace {

constexpr double coreGap = 6; // between the centre disc and the first ring

// Rings thin outwards: 1, 0.89, 0.78. Ring 9 still gets 0.01, but ring 10 would be negative, which
// limits ringCount.
double weight(int ring) { return 1 - 0.11 * ring; }

} // namespace

RingGeometry::RingGeometry(QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    // The floor keeps every ring visibly wide however small the area.
    const double outerRadius = std::max(40.0, std::min(w, h) * 0.5 - 22);
    // A 400 by 300 area has an outer radius of 150 - 22 = 128, so the disc takes 26.88 and the
    // rings share 95.12 beyond the gap.
    coreRadius = 0.21 * outerRadius;
    center = QPointF(w * 0.5, h * 0.5);
    double weights = 0;
    for (int i = 0; i < ringCount; ++i) weights += weight(i);
    const double unit = (outerRadius - coreRadius - coreGap) / weights;
    double r = coreGap + coreRadius;
    rings.reserve(ringCount);
    for (int i = 0; i < ringCount; ++i) {
        const double next = r + weight(i) * unit;
        rings.push_back({r, next});
        r = next;
    }
}

RingGeometry::Ring RingGeometry::radii(int depth) const {
    if (rings.empty()) return {};
    const int n = static_cast<int>(rings.size());
    // A ring of no width, on the first ring's inner edge.
    if (depth < 0) return {rings.front().inner, rings.front().inner};
    if (depth < n) return rings[static_cast<std::size_t>(depth)];
    const Ring& last = rings.back();
    const double width = last.outer - last.inner;
    // Depths past the end repeat the last ring's width: depth n starts at its outer edge, n + 1
    // one width further.
    const double k = depth - n;
    return {last.outer + k * width, last.outer + (k + 1) * width};
}

QPolygonF RingGeometry::morphedOutline(const VizShape& shape, double progress) const {
    const double span = shape.end - shape.start;
    if (!std::isfinite(span) || !std::isfinite(shape.start)) return {};
    // Cut toward zero: a negative span still gets its two end points per edge.
    const double steps = std::trunc(120 * span);
    // A quarter turn gives 30 + 2 = 32 points per edge. Clamping comes before the cast, as a
    // double too large for an int has no defined result.
    const int n = std::max(2, static_cast<int>(std::clamp(steps, -1.0, 1.0e6)) + 2);
    const QRectF& r = shape.rect;
    QPolygonF points;
    points.reserve(2 * n);
    auto at = [&](int i, double radius, double y) {
        const double v = static_cast<double>(i) / (n - 1);
        // Positions are fractions of a turn; the quarter taken off puts 0 at the top, and 0.25 at
        // the right.
        const double a = (shape.start + span * v) * 2 * std::numbers::pi - std::numbers::pi / 2;
        const QPointF sector = center + QPointF(std::cos(a), std::sin(a)) * radius;
        const QPointF square(r.left() + v * r.width(), y);
        // Progress 0 gives the sector, 1 the rectangle.
        return sector + (square - sector) * progress;
    };
    for (int i = 0; i < n; ++i) points << at(i, shape.outer, r.top());
    // Runs backwards so that the outline doesn't cross itself.
    for (int i = n - 1; i >= 0; --i) points << at(i, shape.inner, r.bottom());
    return points;
}

QPainterPath RingGeometry::morphedPath(const VizShape& shape, double progress) const {
    QPainterPath path;
    const QPolygonF outline = morphedOutline(shape, progress);
    if (outline.isEmpty()) return path;
    path.addPolygon(outline);
    path.closeSubpath();
    return path;
}

} // namespace zelvane
