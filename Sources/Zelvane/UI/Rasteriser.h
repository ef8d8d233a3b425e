// The one smooth-edged filler of the painted layers: contours go in as edges, and each fill gives
// every pixel the exact share of its area the shape covers. A row of a shape costs a few cells
// for its edges, and its inside is blended as one run, which the toolkit's own filler, handing
// every scanline to its blending span by span, cannot match for thousands of shapes a frame.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace zelvane {

class Rasteriser {
public:
    // Fills from now on go into `image` (premultiplied ARGB, kept by the caller), painting no
    // column at or past `width`. Edges cut by the left or right border keep their coverage of the
    // pixels inside.
    void setTarget(QImage& image, int width);
    // Fills from now on paint only the columns from `left` up to `right` (and not past the
    // target's width), so a shape can be filled in vertical slabs as far as it shows. Edges beside
    // them count only for the rows they span, laid as one wall onto the nearer border. A slab's pixels depend only on the shape and the slab's bounds,
    // never on which slabs were filled before. Call it before adding a shape's contours.
    void setColumns(int left, int right);

    // A closed contour of the next shape, in the target's pixels. Overlaps and holes follow the
    // non-zero rule, so a contour added backwards cuts a hole.
    void addContour(std::span<const QPointF> points);
    void addEdge(QPointF from, QPointF to);

    // A shape's coverage, kept to be blended later in any colour. Row by row from `top`: the
    // longest stretch of one coverage as a count, and the coverage of every other pixel from the
    // row's first painted one to its last.
    struct Mask {
        struct Row {
            int x = 0;      // the first pixel
            int before = 0; // pixels before the stretch, then `solid` of it, then `after`
            int solid = 0;
            int after = 0;
            uchar coverage = 0; // of the stretch, of 255
        };
        int top = 0;
        std::vector<Row> rows;
        std::vector<uchar> pixels; // each row's `before` then `after` coverages, row after row
        QRect painted;
    };

    // Blends the contours added since the last fill in `colour`, source over, and gives the
    // pixels it painted; their coverage is kept in `keep` when given, to be painted again in
    // another colour without the contours.
    QRect fill(const QColor& colour, Mask* keep = nullptr);
    // Blends a kept coverage into `image` in `colour`, source over: the very pixels `fill` would
    // paint with it; only those from column `left` up to `right` when given.
    static void paint(QImage& image, const Mask& mask, const QColor& colour, int left = 0,
                      int right = std::numeric_limits<int>::max());

    // The closed outline grown by `distance` on every side (shrunk when negative); corners
    // are mitred, sharp ones cut at twice the distance.
    static std::vector<QPointF> offset(std::span<const QPointF> points, double distance);

private:
    // Drops the contours added since the last fill.
    void discard();
    void addSegment(double x0, double y0, double x1, double y1);
    // Where edges beside a slab begin (+1) and end (-1) their rows.
    using Wall = std::vector<std::pair<double, int>>;
    void addSlabEdge(double x0, double y0, double x1, double y1);
    static void addToWall(Wall& wall, double from, double to);
    // Lays the edges beside a slab onto its border at `x`, their windings summed.
    void raiseWall(Wall& wall, double x);
    // Sums the pending shape's cells row by row, handing each run of one coverage to `put`.
    template <typename Put> QRect sweep(Put put);
    struct Run {
        int x;
        int count;
        uchar coverage;
    };
    std::vector<Run> row_; // of a shape being kept, the runs of the row being swept

    QImage* image_ = nullptr;
    int left_ = 0; // the painted columns, from `left_` up to `width_`
    int width_ = 0;
    Wall leftWall_;
    Wall rightWall_;
    int height_ = 0;
    std::size_t stride_ = 2;
    // Per row of pixels, the area each edge leaves to its right, and the span of cells touched;
    // cell 0 is the first painted column.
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
