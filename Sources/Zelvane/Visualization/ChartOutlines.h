// The outlines of the chart's shapes as polygons, kept by a canvas that paints frame after frame.
// A shape in the same place, morph and hover as in the frame before keeps its outline, so a
// frame in which the pointer moves over the chart makes only the one or two that changed.
#pragma once

#include "Zelvane/Visualization/RingGeometry.h"

#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <vector>

namespace zelvane {

class ChartOutlines {
public:
    // What an outline is made from: the shape's place and hover, the morph, and the chart's centre.
    struct Key {
        double start = 0;
        double end = 0;
        double inner = 0;
        double outer = 0;
        QRectF rect;
        double hover = 0;
        double morph = 0; // 0 the sector, 1 the rectangle, or a step between
        QPointF center;
        bool operator==(const Key&) const = default;
    };

    // The outline of the shape at `index`, made anew only when its key changed.
    const QPolygonF& at(std::size_t index, const VizShape& shape, double morph, const RingGeometry& geometry);
    // How many outlines were made since the first frame.
    int made() const { return made_; }

    // The polygons behind the outlines, for any shape: the flat sector stepped outward by its
    // hover without growing thicker, and the treemap's rounded rectangle.
    static QPolygonF sector(const RingGeometry& geometry, const VizShape& shape);
    static QPolygonF roundedRect(const QRectF& rect, double radius);

private:
    struct Entry {
        Key key;
        bool valid = false;
        QPolygonF outline;
    };
    std::vector<Entry> entries_;
    int made_ = 0;
};

} // namespace zelvane
