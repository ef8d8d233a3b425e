/*
 * Computes the chart's shapes for one moment by taking the resting layout of the current segments
 * and laying the running motions over it. A new revision first fixes an origin for each shape, and
 * later frames blend from those origins to freshly computed targets, so a resize in mid-transition
 * is followed. Hover springs, the ripple, the tilt and the ghosts of collected items advance on
 * their own in the same call. Frames have to be asked for in order of time, as the state kept from
 * the last one decides how the next begins. The busy flags set at the end tell the caller whether
 * another frame is needed.
 */
#include "Zelvane/Visualization/VizAnimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvane {

namespace {

// A segment has a rectangle only if its id equals its place in the list and a rectangle exists
// there. The sign is tested first, since a negative id would turn into a huge index when cast.
bool hasRect(const Segment& segment, std::size_t position, std::size_t rects) {
    return segment.id >= 0 && static_cast<std::size_t>(segment.id) == position && position < rects;
}

double mix(double from, double to, double k) { return from + (to - from) * k; }

} // namespace

// Carries r along with the move and scaling that take from onto to. With from (0, 0, 100, 100) and
// to (50, 0, 50, 50), the rectangle (20, 20, 10, 10) becomes (60, 10, 5, 5). An empty from leaves
// r as it is instead of dividing by zero.
QRectF VizAnimator::map(const QRectF& r, const QRectF& from, const QRectF& to) {
    if (!(from.width() > 0 && from.height() > 0)) return r;
    const double sx = to.width() / from.width();
    const double sy = to.height() / from.height();
    return {to.left() + (r.left() - from.left()) * sx, to.top() + (r.top() - from.top()) * sy, r.width() * sx,
            r.height() * sy};
}

// Expects q within 0 to 1. Halfway, easeOut has already reached 0.875; easeInOut is at 0.0625 for
// a quarter, and its two halves meet at 0.5.
double VizAnimator::ease(Curve curve, double q) {
    switch (curve) {
    case Curve::easeOut: return 1 - std::pow(1 - q, 3);
    case Curve::easeInOut: return q < 0.5 ? 4 * q * q * q : 1 - std::pow(2 - 2 * q, 3) / 2;
    }
    return q;
}

std::vector<VizAnimator::Shape> VizAnimator::frame(const Input& input, double now, const Centroid& centroid) {
    const auto& segments = input.segments;
    std::vector<Shape> shapes;
    shapes.reserve(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const auto radii = input.geometry.radii(s.depth);
        // Without a rectangle the shape gets an empty one at the corner of the bounds and an alpha
        // of 0.
        const bool placed = hasRect(s, i, input.rects.size());
        shapes.push_back({s.start, s.end, radii.inner, radii.outer,
                          placed ? input.rects[i] : QRectF(input.bounds.topLeft(), QSizeF()), placed ? 1.0 : 0.0, 0, 0});
    }

    if (!lastRevision_ || *lastRevision_ != input.revision) {
        // Has to run before the fields below are overwritten: it compares the new input with the
        // segments, targets and folder of the previous revision.
        beginTransition(input, shapes, now, centroid);
        lastRevision_ = input.revision;
        lastCurrent_ = input.current;
        lastSegments_.assign(segments.begin(), segments.end());
    }
    // Stored on every frame because a resize moves the targets without a new revision. These are
    // the resting places, before any blending, so the next transition starts from where the shapes
    // were heading.
    lastTargets_ = shapes;

    if (transitionStart_) {
        const double elapsed = now - *transitionStart_;
        bool moving = false;
        const std::size_t count = std::min(shapes.size(), origins_.size());
        for (std::size_t i = 0; i < count; ++i) {
            const Origin& origin = origins_[i];
            // Negative until the shape's delay has passed, which the clamp turns into standing
            // still at the origin. With a delay of 0.18 and a duration of 0.45, p reaches 0.5 at
            // 0.405 s.
            const double p = (elapsed - origin.delay) / transitionDuration_;
            if (p < 1) moving = true;
            const double k = ease(curve_, std::clamp(p, 0.0, 1.0));
            Shape& shape = shapes[i];
            const Shape& from = origin.shape;
            shape.start = mix(from.start, shape.start, k);
            shape.end = mix(from.end, shape.end, k);
            shape.inner = mix(from.inner, shape.inner, k);
            shape.outer = mix(from.outer, shape.outer, k);
            shape.alpha = mix(from.alpha, shape.alpha, k);
            shape.rect = QRectF(mix(from.rect.left(), shape.rect.left(), k), mix(from.rect.top(), shape.rect.top(), k),
                                mix(from.rect.width(), shape.rect.width(), k),
                                mix(from.rect.height(), shape.rect.height(), k));
        }
        if (!moving || shapes.empty()) {
            transitionStart_.reset();
            origins_.clear();
        }
    }

    // A clock that steps back must not run the springs and the tilt backwards.
    const double dt = lastFrame_ ? std::clamp(now - *lastFrame_, 0.0, longestStep) : 0.0;
    lastFrame_ = now;

    const bool springsMove = stepSprings(input.hovered, dt);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const auto spring = springs_.find(segments[i].node.get());
        shapes[i].hover = spring == springs_.end() ? 0 : spring->second.value;
    }

    // The first id seen is only noted, so a new animator does not open with a ripple.
    if (!rippleID_) {
        rippleID_ = input.rippleID;
    } else if (*rippleID_ != input.rippleID) {
        rippleID_ = input.rippleID;
        rippleStart_ = now;
    }
    if (rippleStart_) {
        const double t = now - *rippleStart_;
        if (t > rippleLength) {
            rippleStart_.reset();
        } else {
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                // The wave runs outward: each ring starts 0.09 s after the one inside it and rises
                // and falls within 0.4 s. At depth 2 and t = 0.38, x is 0.5 and the lift is at its
                // peak of 0.4.
                const double x = (t - 0.09 * segments[i].depth) / 0.4;
                if (x > 0 && x < 1) shapes[i].lift = 0.4 * std::sin(std::numbers::pi * x);
            }
        }
    }

    // Landing exactly on the target matters, as the busy test below compares for equality.
    if (std::abs(input.tiltTarget - tilt_) < 0.002) {
        tilt_ = input.tiltTarget;
    } else {
        // Covers a share of the remaining gap, 14% for a dt of 0.02. The cap at 1 rules out
        // overshooting on a long step.
        tilt_ += std::min(7 * dt, 1.0) * (input.tiltTarget - tilt_);
    }

    std::erase_if(ghosts_, [now](const Ghost& g) { return now - g.start > ghostLife; });

    // Shapes without a rectangle of their own stay invisible whatever their origin was.
    for (std::size_t i = 0; i < shapes.size(); ++i)
        if (!hasRect(segments[i], i, input.rects.size())) shapes[i].alpha = 0;

    // Hover springs count toward being busy but not here, which lets the view keep its cached base
    // while only a hover moves.
    movesMoreThanHover_ = transitionStart_ || rippleStart_ || !ghosts_.empty() || tilt_ != input.tiltTarget;
    isBusy_ = movesMoreThanHover_ || springsMove;
    return shapes;
}

// Fills origins_ in the order of targets, one for each, because frame() pairs the two by index.
void VizAnimator::beginTransition(const Input& input, const std::vector<Shape>& targets, double now,
                                  const Centroid& centroid) {
    const auto& segments = input.segments;
    const RingGeometry& geometry = input.geometry;
    origins_.clear();
    origins_.reserve(targets.size());

    // Entering a folder that was a segment of the old chart: its contents start out squeezed into
    // that segment's old place. Gives false, with no origins added, if the folder was not there or
    // its id has no old target.
    auto zoomIn = [&]() -> bool {
        for (const Segment& old : lastSegments_) {
            if (old.node.get() != input.current || !input.current) continue;
            if (old.id < 0 || static_cast<std::size_t>(old.id) >= lastTargets_.size()) return false;
            const Shape& o = lastTargets_[static_cast<std::size_t>(old.id)];
            const int dc = old.depth;
            for (std::size_t i = 0; i < targets.size(); ++i) {
                const Segment& s = segments[i];
                const Shape& t = targets[i];
                // A segment at depth 0 now stood one ring outside its folder, so for a folder at
                // depth 1 it starts at depth 2. Rings beyond the geometry start invisible.
                const int depth = s.depth + dc + 1;
                const auto radii = geometry.radii(depth);
                // Angles shrink into the folder's old arc: with an arc from 0.25 to 0.75, a
                // segment from 0.5 to 1 starts at 0.5 to 0.75.
                Shape from{o.start + s.start * (o.end - o.start),
                           o.start + s.end * (o.end - o.start),
                           radii.inner,
                           radii.outer,
                           map(t.rect, input.bounds, o.rect),
                           depth < static_cast<int>(geometry.rings.size()) ? 1.0 : 0.0,
                           t.lift,
                           t.hover};
                origins_.push_back({from, 0});
            }
            return true;
        }
        return false;
    };

    // The reverse: the folder just left is a segment of the new chart, and the shapes start
    // magnified so that this segment fills the whole view.
    auto zoomOut = [&]() -> bool {
        for (std::size_t a = 0; a < segments.size(); ++a) {
            const Segment& anchor = segments[a];
            if (anchor.node.get() != lastCurrent_ || !lastCurrent_) continue;
            if (anchor.id < 0 || static_cast<std::size_t>(anchor.id) >= targets.size()) return false;
            // The lower bound keeps the divisions below defined for an arc of no width.
            const double span = std::max(anchor.end - anchor.start, 1e-9);
            const QRectF anchorRect = targets[static_cast<std::size_t>(anchor.id)].rect;
            for (std::size_t i = 0; i < targets.size(); ++i) {
                const Segment& s = segments[i];
                const Shape& t = targets[i];
                // The children of the folder just left start at depth 0. The folder itself comes
                // out at -1 and, like anything further in, starts invisible.
                const int depth = s.depth - anchor.depth - 1;
                const auto radii = geometry.radii(depth);
                // With an anchor from 0.2 to 0.6, a segment from 0.3 to 0.4 starts at 0.25 to 0.5.
                // Those beside the anchor are clamped to zero width at 0 or 1 and open from there.
                Shape from{std::clamp((s.start - anchor.start) / span, 0.0, 1.0),
                           std::clamp((s.end - anchor.start) / span, 0.0, 1.0),
                           radii.inner,
                           radii.outer,
                           map(t.rect, anchorRect, input.bounds),
                           depth >= 0 ? 1.0 : 0.0,
                           t.lift,
                           t.hover};
                origins_.push_back({from, 0});
            }
            return true;
        }
        return false;
    };

    if (!lastRevision_) {
        curve_ = Curve::easeOut;
        transitionDuration_ = 0.45;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const Shape& t = targets[i];
            const QRectF& r = t.rect;
            Shape from = t;
            // On the first appearance the rings grow outward from their inner edge, each ring a
            // little later than the one inside it, while rectangles grow from 60% of their size
            // about their centre.
            from.outer = t.inner;
            from.rect = r.adjusted(0.2 * r.width(), 0.2 * r.height(), -0.2 * r.width(), -0.2 * r.height());
            from.alpha = 0;
            origins_.push_back({from, 0.09 * segments[i].depth});
        }
    } else if (input.current != lastCurrent_) {
        curve_ = Curve::easeInOut;
        transitionDuration_ = 0.55;
        // Tries going down, then going up; if neither folder is found in the other chart, the new
        // shapes simply fade in where they stand.
        if (!zoomIn() && !zoomOut()) {
            origins_.clear();
            for (const Shape& t : targets) {
                Shape from = t;
                from.alpha = 0;
                origins_.push_back({from, 0});
            }
        }
    } else {
        curve_ = Curve::easeOut;
        transitionDuration_ = 0.45;
        // Same folder, changed contents: shapes are matched by node, so those that stay slide from
        // their old targets even if their index has changed.
        std::unordered_map<NodeID, std::size_t> before;
        for (const Segment& old : lastSegments_)
            if (old.id >= 0 && static_cast<std::size_t>(old.id) < lastTargets_.size())
                before.emplace(old.node.get(), static_cast<std::size_t>(old.id));
        std::unordered_set<NodeID> now_shown;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const Shape& t = targets[i];
            now_shown.insert(segments[i].node.get());
            const auto found = before.find(segments[i].node.get());
            if (found != before.end()) {
                origins_.push_back({lastTargets_[found->second], 0});
            } else {
                Shape from = t;
                // A newcomer opens from zero width at its starting angle and, as a rectangle, from
                // its top left corner.
                from.end = from.start;
                from.rect = QRectF(t.rect.topLeft(), QSizeF(0, 0));
                from.alpha = 0;
                origins_.push_back({from, 0});
            }
        }
        for (const Segment& old : lastSegments_) {
            if (old.id < 0 || static_cast<std::size_t>(old.id) >= lastTargets_.size()) continue;
            // A ghost is left only for an item that was collected and is gone from the chart;
            // items that vanished for another reason leave none.
            if (!input.collected.contains(old.node.get()) || now_shown.contains(old.node.get())) continue;
            const Shape& shape = lastTargets_[static_cast<std::size_t>(old.id)];
            // The size follows the square root of the area and is held between 9 and 34: a 100 by
            // 100 rectangle gives 18, a 20 by 20 one is raised from 3.6 to 9.
            const double area = std::max(1.0, shape.rect.width() * shape.rect.height());
            ghosts_.push_back({centroid ? centroid(shape, old) : shape.rect.center(),
                               std::clamp(0.18 * std::sqrt(area), 9.0, 34.0), old.color, now});
        }
    }

    // Without targets there is nothing to blend, so a transition still running from before is
    // dropped too.
    if (origins_.empty()) {
        transitionStart_.reset();
    } else {
        transitionStart_ = now;
    }
}

// Steps the hovered node's spring toward 1 and the others toward 0, and tells whether one is still
// under way. A newly hovered node starts at 0; one hovered again before it has settled carries on
// from its present value and speed.
bool VizAnimator::stepSprings(NodeID hovered, double elapsed) {
    if (hovered && !springs_.contains(hovered)) springs_.emplace(hovered, Spring{});
    bool moving = false;
    for (auto it = springs_.begin(); it != springs_.end();) {
        const double goal = it->first == hovered ? 1.0 : 0.0;
        Spring& s = it->second;
        // The damping of 22 is below the critical value of about 41 for a stiffness of 420, so the
        // hover swings slightly past its goal. From rest with a step of 0.016, the velocity
        // becomes 6.72 and the value about 0.108.
        const double velocity = s.velocity + elapsed * (420 * (goal - s.value) - 22 * s.velocity);
        const double value = s.value + elapsed * velocity;
        if (std::abs(goal - value) < 0.002 && std::abs(velocity) < 0.02) {
            if (goal == 0) {
                // Dropping springs that have come to rest at 0 keeps the map small. The erase
                // already yields the next entry, so the increment below must be skipped.
                it = springs_.erase(it);
                continue;
            }
            // Set to exactly 1 and kept while hovered; it no longer counts as moving, so the clock
            // can stop.
            s = {1, 0};
        } else {
            s = {value, velocity};
            moving = true;
        }
        ++it;
    }
    return moving;
}

} // namespace zelvane
