// Turns the shown folder's static layout into the shapes of one frame: tweens between
// layouts (growth on first show, zoom in and out, reshuffle), hover springs, the ripple after
// a deletion, the easing of the tilt and the ghost dots of collected items. Time is handed in
// as `now`, seconds on a monotonic clock, so every motion can be stepped exactly.
#pragma once

#include "Zelvane/Visualization/RingGeometry.h"
#include "ZelvaneCore/Layout/HSB.h"
#include "ZelvaneCore/Layout/Segment.h"

#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zelvane {

class VizAnimator {
public:
    using Shape = VizShape;
    // A node is the same node only when it is the same object.
    using NodeID = const FileNode*;

    // A dot that flies from where a collected item vanished toward the collector.
    struct Ghost {
        QPointF origin;
        double radius = 0;
        HSB color;
        double start = 0;
    };

    struct Input {
        std::span<const Segment> segments; // ids are positions in this list
        int revision = 0;
        NodeID current = nullptr;
        std::unordered_set<NodeID> collected;
        NodeID hovered = nullptr;
        int rippleID = 0;
        double tiltTarget = 0;
        RingGeometry geometry;
        std::span<const QRectF> rects; // indexed by segment id
        QRectF bounds;
    };

    // Where a shape shows on screen now, for the ghost of a vanishing item.
    using Centroid = std::function<QPointF(const Shape&, const Segment&)>;

    static constexpr double ghostLife = 0.6;
    static constexpr double rippleLength = 0.85;
    static constexpr double longestStep = 1.0 / 30;

    // One shape per input segment, in segment order. A segment whose id has no rectangle
    // (or is not its position) comes back fully transparent rather than read out of range.
    std::vector<Shape> frame(const Input& input, double now, const Centroid& centroid);

    const std::vector<Ghost>& ghosts() const { return ghosts_; }
    double tilt() const { return tilt_; }
    bool isBusy() const { return isBusy_; }
    // Busy with more than the hover springs: a layout tween, the ripple, ghosts or the tilt.
    bool movesMoreThanHover() const { return movesMoreThanHover_; }

    // `r` moved from one frame of reference to another; unchanged when `from` is empty.
    static QRectF map(const QRectF& r, const QRectF& from, const QRectF& to);

private:
    enum class Curve { easeOut, easeInOut };
    struct Origin {
        Shape shape;
        double delay = 0;
    };
    struct Spring {
        double value = 0;
        double velocity = 0;
    };

    void beginTransition(const Input& input, const std::vector<Shape>& targets, double now, const Centroid& centroid);
    bool stepSprings(NodeID hovered, double elapsed);
    static double ease(Curve curve, double q);

    std::vector<Ghost> ghosts_;
    double tilt_ = 0;
    bool isBusy_ = false;
    bool movesMoreThanHover_ = false;
    std::vector<Origin> origins_;
    std::optional<double> transitionStart_;
    double transitionDuration_ = 0.5;
    Curve curve_ = Curve::easeOut;
    std::optional<int> lastRevision_;
    NodeID lastCurrent_ = nullptr;
    std::vector<Segment> lastSegments_;
    std::vector<Shape> lastTargets_;
    std::unordered_map<NodeID, Spring> springs_;
    std::optional<int> rippleID_;
    std::optional<double> rippleStart_;
    std::optional<double> lastFrame_;
};

} // namespace zelvane
