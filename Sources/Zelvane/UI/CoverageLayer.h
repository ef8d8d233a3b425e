// Smooth-edged polygon fills laid over a painter in one copy, for the charts that fill thousands
// of small shapes a frame. The toolkit's own path filler costs several microseconds per shape;
// the shapes here go through the shared rasteriser into a layer of device pixels instead, which
// makes a chart's frame several times cheaper.
#pragma once

#include "Zelvane/UI/Rasteriser.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSizeF>

#include <limits>
#include <span>
#include <vector>

class QPainter;

namespace zelvane {

class CoverageLayer {
public:
    // Starts a layer over the area (0, 0, size) of the painter's coordinates. Shapes filled
    // before `finish` are composited onto the painter in one go, in the order they were filled.
    // Nothing right of `right` is painted, which spares the work of what a clip would hide.
    void begin(QPainter& painter, QSizeF size, double right = std::numeric_limits<double>::infinity());

    // Contours of the next shape, closed; overlaps and holes follow the non-zero rule, so a
    // contour added backwards cuts a hole.
    void addContour(std::span<const QPointF> points);
    // The band `width` wide centred on a closed outline: how a pen of that width strokes it.
    void addOutline(std::span<const QPointF> points, double width);
    // A straight line `width` thick with square ends, as a pen of that width draws it.
    void addLine(QPointF from, QPointF to, double width);
    // Paints the contours added since the last fill in `colour` (its opacity included).
    void fill(const QColor& colour);

    // Composites what was filled onto the painter handed to `begin`.
    void finish();

private:
    QPainter* painter_ = nullptr;
    bool direct_ = false;          // false: the painter fills the shapes itself
    double scale_ = 1;             // device pixels per point
    QImage image_;
    Rasteriser raster_;
    std::vector<QPointF> scaled_;  // a contour in device pixels
    QRect dirty_;                  // of the layer, in device pixels
    std::vector<std::vector<QPointF>> pending_; // only when the painter fills
};

} // namespace zelvane
