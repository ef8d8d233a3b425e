// The flow chart's ribbons and traces, painted into a picture of device pixels and kept by a
// view that paints frame after frame. The reveal only moves the edge of what shows, so a frame
// draws the kept picture up to that edge; the picture is painted anew only when a ribbon, a trace
// or a colour changed: a new layout, a new size or a new focus. A focus changes mostly colours,
// so each shape's coverage is kept as well, and a shape seen before is only tinted again. A new
// layout's ribbons are worked out in slabs of columns as the reveal reaches them, so its first
// frames pay only for the sliver that shows. Traces come with a focus, which a new layout starts
// without, and mostly arrive over a finished chart: they are worked out whole, which costs less.
// Either way a shape's pixels depend on the shape alone, never on the frames before.
#pragma once

#include "Zelvane/UI/Rasteriser.h"

#include <QImage>
#include <QPainterPath>
#include <QRgb>
#include <QSizeF>

#include <cstdint>
#include <unordered_map>
#include <vector>

class QPainter;

namespace zelvane {

class FlowRibbons {
public:
    // One filled shape: a ribbon of a link or its trace, from the right of one column's bars to
    // the left of the next.
    struct Fill {
        double x0 = 0;
        double y0 = 0;
        double x1 = 0;
        double y1 = 0;
        double thickness = 0;
        QRgb colour = 0;
        bool isTrace = false;
        bool operator==(const Fill&) const = default;
    };

    // Starts the list of this frame's fills.
    void clear() { next_.clear(); }
    void add(const Fill& fill) { next_.push_back(fill); }

    // Paints the listed fills over the painter, showing nothing right of `right`; the picture is
    // painted anew only when the list, the size or the pixel ratio differs from the last one's.
    void paint(QPainter& painter, QSizeF size, double right);

    // How often the picture was painted, and how many shapes' coverages were worked out for it
    // (a shape counts once, when its first slab is).
    int builds() const { return builds_; }
    int coverages() const { return coverages_; }
    // The columns of device pixels up to which the picture's shapes are painted.
    int columns() const { return reached_; }
    // Shapes are worked out this many device pixels wide at a time, from the left edge.
    static constexpr int slab = 64;

    static QPainterPath path(const Fill& fill);

private:
    // A shape's place, without its colour.
    struct Shape {
        double x0 = 0;
        double y0 = 0;
        double x1 = 0;
        double y1 = 0;
        double thickness = 0;
        bool isTrace = false; // worked out whole, not in slabs
        bool operator==(const Shape&) const = default;
    };
    struct ShapeHash {
        std::size_t operator()(const Shape& shape) const;
    };
    struct Coverage {
        std::vector<QPointF> outline; // in device pixels, while some slab is not worked out
        int first = 0;                // the slabs the shape reaches
        int last = -1;
        std::vector<Rasteriser::Mask> slabs; // from `first`, as far as worked out
        Rasteriser::Mask whole; // once every slab is, the slabs as one
        int used = 0; // the last build that painted it
    };

    void build(QSizeF size, double ratio);
    void paintUpTo(int columns);
    // Paints slab `column` of a fill into the picture, its coverage worked out only if not kept, and
    // gives the pixels it covers.
    QRect paint(const Fill& fill, Coverage& kept, int column);
    void forgetUnused();

    std::vector<Fill> next_;
    std::vector<Fill> built_;
    QSizeF size_;
    double ratio_ = 0;
    QImage picture_;
    QRect used_; // of the picture, in device pixels
    int reached_ = 0; // the columns painted: whole slabs, or the picture's width
    std::vector<Coverage*> shapes_; // of `built_`, each fill's
    Rasteriser raster_;
    std::unordered_map<Shape, Coverage, ShapeHash> kept_;
    std::vector<QPointF> points_;
    int builds_ = 0;
    int coverages_ = 0;
};

} // namespace zelvane
