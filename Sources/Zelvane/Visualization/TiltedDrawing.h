// The sunburst seen tilted: rings raised into a stepped cone over a soft floor shadow,
// painted back to front in thin slices, since there is no depth buffer to sort them.
#pragma once

#include "Zelvane/Visualization/RingGeometry.h"
#include "ZelvaneCore/Layout/HSB.h"
#include "ZelvaneCore/Layout/Segment.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace zelvane {

// The tilt of one frame: the disc widens into spare width, is squashed vertically, and sinks.
struct Projection {
    QPointF center;
    double yScale = 1;
    double radialScale = 1;
    double tilt = 0;

    static Projection make(const RingGeometry& geometry, double width, double tilt);

    // A point at screen angle `theta` (radians), `radius` from the centre and `height` above the floor.
    QPointF point(double theta, double radius, double height) const;

    // How high the top of a ring stands at full tilt, and where the centre disc floats.
    static double ringHeight(int depth);
    static constexpr double discHeight = 84;
    static constexpr double sink = 34;
};

namespace TiltedDrawing {

struct Slice {
    double depthKey = 0; // larger lies lower on the screen, nearer the viewer
    double start = 0;    // screen angles, radians
    double end = 0;
    double inner = 0;
    double outer = 0;
    double height = 0; // of the top above the floor at full tilt
    HSB color;
    double alpha = 1;
    double lift = 0;
    bool isFirst = false;
    bool isLast = false;
};

// The slices of every drawable shape, cut at each 6 degrees and sorted back to front
// (a stable sort: equal keys keep the order they were made in).
std::vector<Slice> slices(std::span<const Segment> segments, std::span<const VizShape> shapes);

// The floor shadow's outer radius: the widest shape, widened, plus a margin.
double shadowRadius(std::span<const VizShape> shapes, const Projection& projection);

// Where a slice's paint can reach: its faces from the floor to its top, its edges' smoothing
// included.
QRectF reach(const Slice& slice, const Projection& projection);

// Over the area (0, 0, size) of the painter's coordinates. Given `within`, only the slices that
// reach into that rectangle are drawn, in their order, and nothing outside it is laid down.
void draw(QPainter& painter, std::span<const Segment> segments, std::span<const VizShape> shapes,
          const Projection& projection, QSizeF size, const std::optional<QRectF>& within = std::nullopt);

// The same chart through the toolkit's painter, shape by shape: what `draw` gives a painter that
// scales or turns, and what its own fills are measured against.
void paintEach(QPainter& painter, std::span<const Segment> segments, std::span<const VizShape> shapes,
               const Projection& projection, const std::optional<QRectF>& within = std::nullopt);

} // namespace TiltedDrawing

} // namespace zelvane
