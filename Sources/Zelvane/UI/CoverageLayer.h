// Smooth-edged polygon fills painted straight into an image, for the charts that fill thousands
// of small shapes a frame. The toolkit's own path filler costs several microseconds per shape
// and hands every scanline to its blending one span at a time; here each row of a shape costs a
// few cells and its inside is filled as a run, which makes a chart's frame several times cheaper.
#pragma once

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

    // The closed outline grown by `distance` on every side (shrunk when negative); corners
    // are mitred, sharp ones cut at twice the distance.
    static std::vector<QPointF> offset(std::span<const QPointF> points, double distance);

private:
    void addEdge(QPointF from, QPointF to);
    void addSegment(double x0, double y0, double x1, double y1);

    QPainter* painter_ = nullptr;
    bool direct_ = false;          // false: the painter fills the shapes itself
    double scale_ = 1;             // device pixels per point
    QImage image_;
    int width_ = 0; // painted, in device pixels
    int height_ = 0;
    std::size_t stride_ = 2;
    // Per row of pixels, the area each edge leaves to its right, and the span of cells touched.
    std::vector<float> cells_;
    // Which runs of `blockWidth` cells hold any, so a row's empty stretches are passed over.
    static constexpr int blockWidth = 32;
    std::vector<uchar> blocks_;
    std::size_t blocksPerRow_ = 0;
    std::vector<int> rowLeft_;
    std::vector<int> rowRight_;
    int top_ = 0;                  // rows touched by the pending shape
    int bottom_ = -1;
    QRect dirty_;                  // of the layer, in device pixels
    std::vector<std::vector<QPointF>> pending_; // only when the painter fills
};

} // namespace zelvane
