// The one smooth-edged filler of the painted layers: contours go in as edges, and each fill gives
// every pixel the exact share of its area the shape covers. A row of a shape costs a few cells
// for its edges, and its inside is blended as one run, which the toolkit's own filler, handing
// every scanline to its blending span by span, cannot match for thousands of shapes a frame.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

#include <span>
#include <vector>

namespace zelvane {

class Rasteriser {
public:
    // Fills from now on go into `image` (premultiplied ARGB, kept by the caller), painting no
    // column at or past `width`. Edges cut by the left or right border keep their coverage of the
    // pixels inside.
    void setTarget(QImage& image, int width);

    // A closed contour of the next shape, in the target's pixels. Overlaps and holes follow the
    // non-zero rule, so a contour added backwards cuts a hole.
    void addContour(std::span<const QPointF> points);
    void addEdge(QPointF from, QPointF to);

    // Blends the contours added since the last fill in `colour`, source over, and gives the
    // pixels it painted.
    QRect fill(const QColor& colour);

    // The closed outline grown by `distance` on every side (shrunk when negative); corners
    // are mitred, sharp ones cut at twice the distance.
    static std::vector<QPointF> offset(std::span<const QPointF> points, double distance);

private:
    void addSegment(double x0, double y0, double x1, double y1);

    QImage* image_ = nullptr;
    int width_ = 0; // painted, in pixels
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
    int top_ = 0; // rows touched by the pending shape
    int bottom_ = -1;
};

} // namespace zelvane
