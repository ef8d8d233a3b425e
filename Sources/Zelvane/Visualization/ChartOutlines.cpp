/*
 * Turns chart shapes into polygons and keeps one outline per segment index, so an unchanged shape
 * is not computed again. at() builds a key from the values the outline depends on, returns the
 * kept polygon if the key matches, and otherwise makes a sector, a rounded rectangle or a morphed
 * outline according to the morph.
 */
#include "Zelvane/Visualization/ChartOutlines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvane {

namespace {

constexpr double turn = 2 * std::numbers::pi;
// How far a polygon's chord may stray from its arc, in points: a twentieth of a pixel.
constexpr double tolerance = 0.05;

void addArc(QPolygonF& points, QPointF c, double radius, double from, double to) {
    // A chord over the angle a strays from its arc by about r·a² / 8, which solved for a gives
    // this step. Radius 100 gives 0.063 radians, so 100 chords for a full turn. A radius within
    // the tolerance needs no subdivision.
    const double step = radius > tolerance ? std::sqrt(8 * tolerance / radius) : turn;
    const int n = std::max(1, static_cast<int>(std::ceil(std::abs(to - from) / step)));
    for (int i = 0; i <= n; ++i) {
        const double a = from + (to - from) * i / n;
        points.emplace_back(c.x() + std::cos(a) * radius, c.y() + std::sin(a) * radius);
    }
}

} // namespace

QPolygonF ChartOutlines::sector(const RingGeometry& geometry, const VizShape& shape) {
    // Stepped outward by the hover without growing thicker.
    const double push = 5 * shape.hover;
    const double outer = shape.outer + push;
    const double inner = std::max(0.0, shape.inner + push);
    // Shapes measure angles in turns from the top; the quarter turn taken off moves 0 from the
    // right to there. With y pointing down, 0.25 then lies on the right.
    const double a0 = shape.start * turn - std::numbers::pi / 2;
    const double a1 = shape.end * turn - std::numbers::pi / 2;
    QPolygonF points;
    addArc(points, geometry.center, outer, a0, a1);
    // The inner arc runs backwards so that both arcs form one loop; without a hole the loop closes
    // through the centre.
    if (inner > 0) {
        addArc(points, geometry.center, inner, a1, a0);
    } else {
        points.push_back(geometry.center);
    }
    return points;
}

QPolygonF ChartOutlines::roundedRect(const QRectF& rect, double radius) {
    const QRectF r = rect.normalized();
    // Keeps opposite corners from overlapping; an empty rectangle or a radius of 0 falls through
    // to four plain corners.
    const double k = std::min({radius, r.width() / 2, r.height() / 2});
    QPolygonF points;
    if (!(k > 0)) {
        points << r.topLeft() << r.topRight() << r.bottomRight() << r.bottomLeft();
        return points;
    }
    constexpr double quarter = std::numbers::pi / 2;
    constexpr int steps = 4;
    const QPointF corners[4] = {QPointF(r.right() - k, r.top() + k), QPointF(r.right() - k, r.bottom() - k),
                                QPointF(r.left() + k, r.bottom() - k), QPointF(r.left() + k, r.top() + k)};
    points.reserve(4 * (steps + 1));
    for (int c = 0; c < 4; ++c) {
        const double from = (c - 1) * quarter; // clockwise on screen, from the top right
        for (int i = 0; i <= steps; ++i) {
            const double a = from + quarter * i / steps;
            points.emplace_back(corners[c].x() + std::cos(a) * k, corners[c].y() + std::sin(a) * k);
        }
    }
    return points;
}

const QPolygonF& ChartOutlines::at(std::size_t index, const VizShape& shape, double morph,
                                                const RingGeometry& geometry) {
    if (entries_.size() <= index) entries_.resize(index + 1);
    Entry& entry = entries_[index];
    const bool isRect = morph >= 0.999;
    const bool isSector = morph <= 0.001;
    Key key{shape.start, shape.end, shape.inner, shape.outer, shape.rect, shape.hover,
            isRect ? 1 : isSector ? 0 : morph, geometry.center};
    // Values that the final form ignores are cleared, so a change in them does not force a new
    // outline.
    if (isRect) key.start = key.end = key.inner = key.outer = 0;
    else if (isSector) key.rect = {};
    if (entry.valid && entry.key == key) return entry.outline;
    if (isRect) {
        const double grow = 2 * shape.hover;
        entry.outline = roundedRect(shape.rect.adjusted(-grow, -grow, grow, grow), 2);
    } else if (isSector) {
        entry.outline = sector(geometry, shape);
    } else {
        entry.outline = geometry.morphedOutline(shape, morph);
    }
    entry.key = key;
    entry.valid = true;
    // Counts outlines built, not those reused.
    ++made_;
    return entry.outline;
}

} // namespace zelvane
