#include "Zelvane/Visualization/CanvasDrawing.h"

#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/Visualization/TiltedDrawing.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_set>
#include <vector>

namespace zelvane::CanvasDrawing {

namespace {

constexpr double turn = 2 * std::numbers::pi;
constexpr double degrees = 180 / std::numbers::pi;

QColor hsb(const HSB& c, double alpha) { return Theme::colour(c, alpha); }

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

} // namespace

EmptyRing emptyRing(const RingGeometry& geometry) {
    if (geometry.rings.empty()) return {};
    const auto& first = geometry.rings.front();
    return {(first.inner + first.outer) / 2, first.outer - first.inner};
}

QColor fill(const HSB& color, double hover, double lift, double alpha) {
    const double boost = 0.2 * std::max(0.0, hover) + lift;
    return hsb({color.hue, std::max(0.0, color.saturation - 0.5 * boost), std::min(1.0, color.brightness + boost)},
               alpha);
}

LabelLines labelLines(const QRectF& rect) {
    if (!(rect.width() > 56 && rect.height() > 17)) return LabelLines::none;
    return rect.height() > 33 ? LabelLines::nameAndSize : LabelLines::name;
}

GhostPlace ghostAt(const VizAnimator::Ghost& ghost, QSizeF size, double now) {
    const double t = std::clamp((now - ghost.start) / VizAnimator::ghostLife, 0.0, 1.0);
    const double e = t * t * (3 - 2 * t);
    // Toward the collector: beyond the right edge, a little above the bottom.
    const QPointF target(size.width() + 36, size.height() - 30);
    const QPointF p0 = ghost.origin;
    const QPointF control((p0.x() + target.x()) / 2, std::min(p0.y(), target.y()) - 90);
    const QPointF position = (1 - e) * (1 - e) * p0 + 2 * (1 - e) * e * control + e * e * target;
    const HSB c = ghost.color;
    return {position, ghost.radius * (1 - 0.65 * e), 1 - t * t,
            hsb({c.hue, std::max(0.0, c.saturation - 0.075), std::min(1.0, c.brightness + 0.15)}, 1)};
}

QFont nameFont() { return Typography::system(11, QFont::Medium); }

QFont sizeFont() { return Typography::system(10); }

void drawGhosts(QPainter& painter, QSizeF size, std::span<const VizAnimator::Ghost> ghosts, double now) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const auto& ghost : ghosts) {
        const GhostPlace g = ghostAt(ghost, size, now);
        if (!(g.radius > 0)) continue;
        const double halo = 2.2 * g.radius;
        QRadialGradient gradient(g.position, halo);
        gradient.setColorAt(0, withAlpha(g.color, 0.55 * g.opacity));
        gradient.setColorAt(1, withAlpha(g.color, 0));
        painter.setBrush(gradient);
        painter.drawEllipse(g.position, halo, halo);
        painter.setBrush(withAlpha(g.color, g.opacity));
        painter.drawEllipse(g.position, g.radius, g.radius);
    }
    painter.restore();
}

namespace {

void drawLabelsWithin(QPainter& painter, std::span<const Segment> segments, std::span<const VizShape> shapes,
                      double opacity, Texts* texts, const std::optional<QRectF>& within) {
    std::optional<Texts> own;
    if (!texts) texts = &own.emplace();
    std::unordered_set<int> containers;
    for (const Segment& s : segments)
        if (s.parent) containers.insert(*s.parent);
    const std::size_t count = std::min(segments.size(), shapes.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Segment& segment = segments[i];
        if (containers.contains(segment.id) || shapes[i].alpha <= 0.01) continue;
        const QRectF r = shapes[i].rect;
        if (within && !within->intersects(r)) continue;
        const LabelLines lines = labelLines(r);
        if (lines == LabelLines::none || !segment.node) continue;
        const QColor colour = segment.color.brightness > 0.7 ? QColor::fromRgbF(0, 0, 0, 0.72f)
                                                             : QColor::fromRgbF(1, 1, 1, 0.85f);
        painter.save();
        painter.setClipRect(r.adjusted(3, 1, -3, -1), Qt::IntersectClip);
        painter.setOpacity(painter.opacity() * shapes[i].alpha * opacity);
        painter.setPen(colour);
        // Anchored by the text's top-left corner: the baseline lies one ascent below it.
        texts->names.draw(painter, QPointF(r.left() + 5, r.top() + 3 + texts->names.ascent()), ScreenText::name(segment.node->name));
        if (lines == LabelLines::nameAndSize) {
            painter.setPen(withAlpha(colour, colour.alphaF() * 0.75));
            texts->sizes.draw(painter, QPointF(r.left() + 5, r.top() + 17 + texts->sizes.ascent()),
                              ScreenText::bytes(segment.node->size));
        }
        painter.restore();
    }
}

// Which treemap shapes have their hairline wholly over opaque fills: an opaque, resting shape
// inside an opaque folder painted before it, at least the folder's corner radius (2 points)
// inside the folder's edges, so that its hairline, which reaches under two pixels from its
// outline, falls on the folder's fill or its own. Indexed by shape; the treemap's layout insets
// every child of a folder wide and tall enough so.
std::vector<bool> hairlinesInside(const Frame& frame) {
    const std::size_t count = std::min(frame.segments.size(), frame.shapes.size());
    std::vector<bool> inside(count, false);
    const auto grown = [&](std::size_t i) {
        const VizShape& s = frame.shapes[i];
        const double grow = 2 * s.hover;
        return s.rect.adjusted(-grow, -grow, grow, grow).normalized();
    };
    for (std::size_t i = 0; i < count; ++i) {
        const VizShape& shape = frame.shapes[i];
        const auto& parent = frame.segments[i].parent;
        if (shape.alpha < 1 || shape.hover != 0 || !parent || *parent < 0) continue;
        const auto p = static_cast<std::size_t>(*parent);
        if (p >= i || frame.segments[p].id != *parent || frame.shapes[p].alpha < 1) continue;
        const QRectF folder = grown(p);
        const double k = std::min({2.0, folder.width() / 2, folder.height() / 2});
        constexpr double slack = 1e-7;
        const QRectF safe = folder.adjusted(k - slack, k - slack, slack - k, slack - k);
        const QRectF r = grown(i);
        inside[i] = k > 1.5 && r.left() >= safe.left() && r.top() >= safe.top() && r.right() <= safe.right() &&
                    r.bottom() <= safe.bottom();
    }
    return inside;
}

// Which flat sectors have their hairline wholly over opaque fills: an opaque sector at rest
// between two neighbours of its ring that meet it edge to edge, on a parent that meets its
// inner arc, and under children that cover its outer arc from end to end, every one of them
// opaque and at least two pixels deep, so that the hairline, which reaches under two pixels
// from the outline, falls on fills only (beside a hovered neighbour, which steps outward, a few
// of its pixels may fall in the gap it leaves). The outermost ring, the first ring's inner arc
// and any sector beside a gap keep the exact path. Indexed by shape.
std::vector<bool> sectorHairlinesInside(const Frame& frame) {
    const std::size_t count = std::min(frame.segments.size(), frame.shapes.size());
    std::vector<bool> inside(count, false);
    constexpr double turn = 2 * std::numbers::pi;
    constexpr double seam = 1e-9; // of a turn: far under a pixel at any radius
    // Read at rest, whatever the others' hover: the cached chart and a hover painted over it
    // must draw each hairline alike.
    const auto solid = [&](std::size_t i) {
        const VizShape& s = frame.shapes[i];
        return s.alpha >= 1 && s.end - s.start > 0.00001 && s.outer - s.inner >= 2;
    };
    // Wide enough at its inner arc for the hairline beside it to stay on its fill.
    const auto wide = [&](std::size_t i) {
        const VizShape& s = frame.shapes[i];
        return (s.end - s.start) * turn * s.inner >= 2;
    };
    // How much of each sector's outer arc its children cover, from where to where, and whether
    // all of them are solid and sit right on that arc.
    struct Cover {
        double span = 0;
        double first = 2;
        double last = -1;
        bool solid = true;
    };
    std::vector<Cover> covers(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& parent = frame.segments[i].parent;
        if (!parent || *parent < 0 || static_cast<std::size_t>(*parent) >= count) continue;
        const auto p = static_cast<std::size_t>(*parent);
        if (frame.segments[p].id != *parent) continue;
        const VizShape& t = frame.shapes[i];
        Cover& c = covers[p];
        c.span += t.end - t.start;
        c.first = std::min(c.first, t.start);
        c.last = std::max(c.last, t.end);
        c.solid = c.solid && solid(i) && std::abs(t.inner - frame.shapes[p].outer) <= 1e-9;
    }
    // The rings, each in the order of its sectors around the circle.
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int da = frame.segments[a].depth;
        const int db = frame.segments[b].depth;
        return da != db ? da < db : frame.shapes[a].start < frame.shapes[b].start;
    });
    for (std::size_t from = 0; from < count;) {
        std::size_t to = from;
        while (to < count && frame.segments[order[to]].depth == frame.segments[order[from]].depth) ++to;
        const std::size_t n = to - from;
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t i = order[from + j];
            const VizShape& s = frame.shapes[i];
            const auto& parent = frame.segments[i].parent;
            if (!solid(i) || s.hover != 0 || !parent || *parent < 0 || static_cast<std::size_t>(*parent) >= i) continue;
            const auto p = static_cast<std::size_t>(*parent);
            if (frame.segments[p].id != *parent || !solid(p) || std::abs(frame.shapes[p].outer - s.inner) > 1e-9) continue;
            // Its neighbours in the ring, across the top of the circle too.
            const std::size_t before = order[from + (j + n - 1) % n];
            const std::size_t after = order[from + (j + 1) % n];
            const auto meets = [&](std::size_t k, double at, double other) {
                const VizShape& t = frame.shapes[k];
                const double gap = std::abs(at - other);
                return solid(k) && (k == i || wide(k)) && std::abs(t.inner - s.inner) <= 1e-9 &&
                       std::abs(t.outer - s.outer) <= 1e-9 && std::min(gap, std::abs(gap - 1)) <= seam;
            };
            if (!meets(before, frame.shapes[before].end, s.start) || !meets(after, frame.shapes[after].start, s.end)) continue;
            // Its outer arc under its children, end to end: side by side, never overlapping, they
            // cover it when their spans add up to its own.
            const Cover& c = covers[i];
            inside[i] = c.solid && c.last >= 0 && std::abs(c.first - s.start) <= seam &&
                        std::abs(c.last - s.end) <= seam && std::abs(c.span - (s.end - s.start)) <= seam;
        }
        from = to;
    }
    return inside;
}

} // namespace

void drawLabels(QPainter& painter, std::span<const Segment> segments, std::span<const VizShape> shapes,
                double opacity, Texts* texts) {
    drawLabelsWithin(painter, segments, shapes, opacity, texts, std::nullopt);
}

QRectF reach(const Frame& frame, std::size_t index) {
    const QRectF whole(QPointF(0, 0), frame.size);
    if (index >= frame.shapes.size()) return {};
    const VizShape& shape = frame.shapes[index];
    const double m = frame.morph;
    // Half the hairline, and the pixel its smoothing may touch beyond it.
    constexpr double margin = 2;
    QRectF bounds;
    if (m >= 0.999) {
        const double grow = 2 * shape.hover;
        bounds = shape.rect.adjusted(-grow, -grow, grow, grow);
    } else if (m > 0.001) {
        bounds = frame.geometry.morphedPath(shape, m).controlPointRect();
    } else if (frame.tilt > 0.002) {
        if (index >= frame.segments.size()) return whole;
        // The shape's slices, raised by the tilt: a slice's bounds hold all it paints.
        const VizShape shapes[1] = {shape};
        const auto projection = Projection::make(frame.geometry, frame.size.width(), frame.tilt);
        QRectF all;
        for (const auto& slice : TiltedDrawing::slices(frame.segments.subspan(index, 1), shapes))
            all |= TiltedDrawing::reach(slice, projection);
        return all;
    } else {
        // The sector's corners and the points of its outer arc that lie furthest along each axis.
        const double push = 5 * shape.hover;
        const double outer = shape.outer + push;
        const double inner = std::max(0.0, shape.inner + push);
        const double a0 = shape.start * turn - std::numbers::pi / 2;
        const double a1 = shape.end * turn - std::numbers::pi / 2;
        const QPointF c = frame.geometry.center;
        const auto at = [&](double a, double r) { return c + QPointF(std::cos(a), std::sin(a)) * r; };
        bounds = QRectF(at(a0, outer), at(a1, outer)).normalized();
        bounds |= QRectF(at(a0, inner), at(a1, inner)).normalized();
        constexpr double quarter = std::numbers::pi / 2;
        for (double a = std::ceil(a0 / quarter) * quarter; a < a1; a += quarter) bounds |= QRectF(at(a, outer), QSizeF(1e-3, 1e-3));
    }
    return bounds.adjusted(-margin, -margin, margin, margin);
}

Hit target(QPointF p, const Frame& frame, std::span<const QRectF> rects) {
    const auto& segments = frame.segments;
    const double m = frame.morph;
    if (m >= 0.999) {
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const auto id = static_cast<std::size_t>(segments[i].id);
            if (segments[i].id < 0 || id >= rects.size()) continue;
            const QRectF& r = rects[id];
            const bool inside = p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
            if (inside && (!best || segments[*best].depth <= segments[i].depth)) best = i;
        }
        if (best) return {HitKind::node, segments[*best].node};
        return {};
    }
    if (m <= 0.001) {
        const RingGeometry& geometry = frame.geometry;
        const double t = frame.tilt;
        const auto projection = Projection::make(geometry, frame.size.width(), t);
        const double u = (p.x() - projection.center.x()) / projection.radialScale;
        const double v0 = p.y() - projection.center.y();
        const double squash = projection.radialScale * projection.yScale;
        const double vc = (v0 + Projection::discHeight * t) / squash;
        if (std::sqrt(u * u + vc * vc) <= geometry.coreRadius) return {HitKind::core, {}};
        for (int i = 0; i < static_cast<int>(geometry.rings.size()); ++i) {
            const double v = (v0 + Projection::ringHeight(i) * t) / squash;
            const double r = std::sqrt(u * u + v * v);
            const auto& ring = geometry.rings[static_cast<std::size_t>(i)];
            if (!(ring.inner <= r && r < ring.outer)) continue;
            double f = (std::atan2(v, u) + std::numbers::pi / 2) / turn;
            if (f < 0) f += 1;
            for (const Segment& s : segments)
                if (s.depth == i && s.start <= f && f < s.end) return {HitKind::node, s.node};
        }
        return {};
    }
    return {};
}

void draw(QPainter& painter, const Frame& frame, const std::optional<QRectF>& within) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const RingGeometry& geometry = frame.geometry;
    if (frame.segments.empty()) {
        const EmptyRing ring = emptyRing(geometry);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.07f), ring.width));
        painter.drawEllipse(geometry.center, ring.radius, ring.radius);
        drawGhosts(painter, frame.size, frame.ghosts, frame.now);
        painter.restore();
        return;
    }
    const double m = frame.morph;
    if (m <= 0.001 && frame.tilt > 0.002) {
        TiltedDrawing::draw(painter, frame.segments, frame.shapes,
                            Projection::make(geometry, frame.size.width(), frame.tilt), frame.size, within);
        drawGhosts(painter, frame.size, frame.ghosts, frame.now);
        painter.restore();
        return;
    }

    // A shape that has not moved since the frame before keeps its outline.
    std::optional<ChartOutlines> own;
    ChartOutlines& outlines = frame.outlines ? *frame.outlines : own.emplace();
    const QColor hairline = Theme::background();
    QPen pen(hairline, 0.8);
    const std::size_t count = std::min(frame.segments.size(), frame.shapes.size());
    // The toolkit draws a hairline along its quick path, pixel by pixel, only under a rectangular
    // clip; without one it blends each pixel on its own, which costs two to three times all the
    // rest of a frame. The quick path rounds a pixel's blend a shade apart (one level in 255,
    // rarely up to four), so it is kept to the hairlines that lie wholly over opaque fills, inside
    // the treemap's folders and between the sunburst's sectors: the chart's outline against the
    // window, and every hairline of a hovered, fading or morphing shape, stay exactly as the slow
    // path lays them.
    std::vector<bool> inside;
    if (!painter.hasClipping()) {
        if (m >= 0.999) inside = hairlinesInside(frame);
        else if (m <= 0.001) inside = sectorHairlinesInside(frame);
    }
    if (!inside.empty()) painter.setClipRect(QRectF(QPointF(0, 0), frame.size));
    bool clipped = !inside.empty();
    for (std::size_t i = 0; i < count; ++i) {
        const VizShape& shape = frame.shapes[i];
        if (shape.alpha <= 0.01) continue;
        if (m <= 0.001 && !(shape.end - shape.start > 0.00001 && shape.outer - shape.inner > 0.3)) continue;
        if (within && !within->intersects(reach(frame, i))) continue;
        const QPolygonF& outline = outlines.at(i, shape, m, geometry);
        // The hairline is antialiased and lies over the fill's edge, so the fill itself need not
        // be: that halves the cost of a frame while every edge still looks smooth.
        painter.setRenderHint(QPainter::Antialiasing, shape.alpha < 1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill(frame.segments[i].color, shape.hover, shape.lift, shape.alpha));
        painter.drawPolygon(outline);
        if (!inside.empty() && clipped != inside[i]) {
            clipped = inside[i];
            painter.setClipping(clipped);
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
        pen.setColor(withAlpha(hairline, shape.alpha));
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(outline);
    }
    if (!inside.empty()) painter.setClipping(false);
    if (m > 0.6) drawLabelsWithin(painter, frame.segments, frame.shapes, (m - 0.6) / 0.4, frame.texts, within);
    drawGhosts(painter, frame.size, frame.ghosts, frame.now);
    painter.restore();
}

} // namespace zelvane::CanvasDrawing
