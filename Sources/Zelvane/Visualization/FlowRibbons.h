// The flow chart's ribbons and traces, filled once into a picture of device pixels and kept by a
// view that paints frame after frame. The reveal only moves the edge of what shows, so a frame
// draws the kept picture up to that edge; the picture is filled anew only when a ribbon, a trace
// or a colour changed: a new layout, a new size or a new focus.
#pragma once

#include "Zelvane/UI/Rasteriser.h"

#include <QImage>
#include <QPainterPath>
#include <QRgb>
#include <QSizeF>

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
        bool operator==(const Fill&) const = default;
    };

    // Starts the list of this frame's fills.
    void clear() { next_.clear(); }
    void add(const Fill& fill) { next_.push_back(fill); }

    // Paints the listed fills over the painter, showing nothing right of `right`; the picture is
    // filled anew only when the list, the size or the pixel ratio differs from the last one's.
    void paint(QPainter& painter, QSizeF size, double right);

    // How often the picture was filled.
    int builds() const { return builds_; }

    static QPainterPath path(const Fill& fill);

private:
    void build(QSizeF size, double ratio);

    std::vector<Fill> next_;
    std::vector<Fill> built_;
    QSizeF size_;
    double ratio_ = 0;
    QImage picture_;
    QRect used_; // of the picture, in device pixels
    Rasteriser raster_;
    int builds_ = 0;
};

} // namespace zelvane
