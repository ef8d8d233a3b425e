// One frame of the sunburst and treemap canvas: the faint ring of an empty folder, the flat
// sectors, outlines in the middle of a morph, the treemap with its labels, and the ghost dots
// of collected items flying to the collector. Paints into any device, so tests and the
// benchmark paint into an image.
#pragma once

#include "Zelvane/UI/LabelCache.h"
#include "Zelvane/Visualization/ChartOutlines.h"
#include "Zelvane/Visualization/RingGeometry.h"
#include "Zelvane/Visualization/VizAnimator.h"
#include "ZelvaneCore/Layout/Segment.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QSizeF>

#include <optional>
#include <span>

class QPainter;

namespace zelvane::CanvasDrawing {

QFont nameFont();
QFont sizeFont();

// The labels' texts, laid out once and kept by a canvas that paints frame after frame.
struct Texts {
    LabelCache names{nameFont()};
    LabelCache sizes{sizeFont()};
};

struct Frame {
    QSizeF size;
    RingGeometry geometry;
    std::span<const Segment> segments;
    std::span<const VizShape> shapes; // one per segment, in segment order
    double morph = 0;                 // 0 sunburst, 1 treemap
    double tilt = 0;                  // the animator's, after this frame's step
    std::span<const VizAnimator::Ghost> ghosts;
    double now = 0;
    Texts* texts = nullptr; // none: the labels are laid out anew
    ChartOutlines* outlines = nullptr; // none: every outline is made anew
};

// Given `within`, only the shapes and labels that reach into that rectangle are drawn.
void draw(QPainter& painter, const Frame& frame, const std::optional<QRectF>& within = std::nullopt);

// Where a shape's paint can reach, its hairline and smoothed edge included; in a tilted chart,
// its raised slices from the floor to their tops.
QRectF reach(const Frame& frame, std::size_t index);

// What lies under a point of the frame: the centre disc, a node, or nothing. The sunburst is hit
// by its rings as the frame's tilt projects them; the treemap by the layout's `rects` (indexed by
// segment id), the deepest one holding the point winning. Nothing is hit in the middle of a morph.
enum class HitKind { core, node, nothing };
struct Hit {
    HitKind kind = HitKind::nothing;
    FileNode::Ptr node;
};
Hit target(QPointF at, const Frame& frame, std::span<const QRectF> rects);
void drawLabels(QPainter& painter, std::span<const Segment> segments, std::span<const VizShape> shapes,
                double opacity, Texts* texts = nullptr);
void drawGhosts(QPainter& painter, QSizeF size, std::span<const VizAnimator::Ghost> ghosts, double now);

// The plain numbers behind the drawing.

// The faint ring of a folder that shows nothing: a circle stroked this wide at this radius.
struct EmptyRing {
    double radius = 0;
    double width = 0;
};
EmptyRing emptyRing(const RingGeometry& geometry);

// A segment's fill: paler and brighter by its hover and ripple emphasis.
QColor fill(const HSB& color, double hover, double lift, double alpha);

enum class LabelLines { none, name, nameAndSize };
LabelLines labelLines(const QRectF& rect);

struct GhostPlace {
    QPointF position;
    double radius = 0;
    double opacity = 0; // of the dot; the halo starts at 0.55 of it
    QColor color;
};
GhostPlace ghostAt(const VizAnimator::Ghost& ghost, QSizeF size, double now);

} // namespace zelvane::CanvasDrawing
