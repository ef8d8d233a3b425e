// Where the sunburst's rings lie for a drawing area of a given size, and the outline of one
// shape on its way between its sector and its treemap rectangle.
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace zelvane {

// One animated slice as the canvas draws it: a sector and a treemap rectangle at once.
struct VizShape {
    double start = 0; // fractions of a full turn
    double end = 0;
    double inner = 0; // radii, points
    double outer = 0;
    QRectF rect;
    double alpha = 1;
    double lift = 0;  // ripple emphasis, at most 0.4
    double hover = 0; // about 1 for the hovered node

    friend bool operator==(const VizShape&, const VizShape&) = default;
};

struct RingGeometry {
    struct Ring {
        double inner = 0;
        double outer = 0;
        friend bool operator==(const Ring&, const Ring&) = default;
    };

    static constexpr int ringCount = 5;

    QPointF center;
    double coreRadius = 0;
    std::vector<Ring> rings; // innermost first; five from the constructor

    RingGeometry() = default;
    explicit RingGeometry(QSizeF size);

    // Depths past the last ring continue outward at the last ring's width; negative depths
    // give a ring of no thickness on the first ring's inner edge.
    Ring radii(int depth) const;

    // The closed outline at `progress` from the sector (0) to the rectangle (1): 2 × N points,
    // the outer edge then the inner edge backwards, N = one point per 3 degrees plus one.
    // A span that is not finite has no outline.
    QPolygonF morphedOutline(const VizShape& shape, double progress) const;
    QPainterPath morphedPath(const VizShape& shape, double progress) const;
};

} // namespace zelvane
