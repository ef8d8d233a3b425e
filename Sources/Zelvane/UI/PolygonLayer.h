// Many small filled and outlined polygons, antialiased into a transparent layer of device pixels
// (fills by the shared rasteriser, thin outlines edge by edge) and laid over the painter in one
// copy. The painter's own rasteriser sets up and blends every polygon on its own, which costs ten
// times as much for a few hundred thin outlines a frame.
#pragma once

#include "Zelvane/UI/Rasteriser.h"

#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QRect>
#include <QTransform>

#include <functional>
#include <span>
#include <vector>

class QPainter;

namespace zelvane {

class PolygonLayer {
public:
    // Starts a layer over `bounds` (the painter's logical coordinates); nothing outside them is kept.
    void begin(const QPainter& painter, const QRectF& bounds);
    // Fills the polygon, closed, by the non-zero rule, with coverage measured exactly per pixel.
    void fill(const QPolygonF& polygon, const QColor& colour);
    // Strokes the closed polygon's edges `width` logical units wide, centred on the edges.
    void outline(const QPolygonF& polygon, const QColor& colour, double width);
    // Paints with the toolkit into the layer, in the same logical coordinates, between polygons: what
    // lies under later polygons and over earlier ones joins the one copy too.
    void paint(const std::function<void(QPainter&)>& draw);
    // Lays what was drawn since `begin` over the painter, source over, and clears the layer.
    void end(QPainter& painter);

private:
    void fillPixels(std::span<const QPointF> points, const QColor& colour); // in layer pixels
    void blend(int x, int y, quint32 colour, int coverage);
    void edge(QPointF a, QPointF b, quint32 colour, double width);

    QImage pixels_;
    Rasteriser raster_;
    uchar* bits_ = nullptr;  // the layer's pixels, for the lines
    qsizetype stride_ = 0;
    bool open_ = false;    // between `begin` and `end`
    QRect area_;           // the part of the layer that `begin` asked for, in layer pixels
    QRect dirty_;          // what was drawn since `begin`
    QPoint origin_;        // the layer's top left corner in device pixels
    QTransform device_;    // logical coordinates to device pixels
    QTransform toLayer_;   // logical coordinates to layer pixels
    double scale_ = 1;     // device pixels per logical unit
};

} // namespace zelvane
