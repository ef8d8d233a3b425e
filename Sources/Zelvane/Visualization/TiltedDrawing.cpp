#include "Zelvane/Visualization/TiltedDrawing.h"

#include "Zelvane/UI/Theme.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvane {

namespace {

constexpr double turn = 2 * std::numbers::pi;
constexpr double sliceStep = 1.0 / 60; // 6 degrees
constexpr double epsilon = 1e-9;

double screenAngle(double fraction) { return fraction * turn - std::numbers::pi / 2; }

QColor shade(const HSB& color, double brightness, double alpha) {
    return Theme::colour({color.hue, color.saturation, brightness}, alpha);
}

} // namespace

Projection Projection::make(const RingGeometry& geometry, double width, double tilt) {
    Projection p;
    p.tilt = tilt;
    const double outer = geometry.rings.empty() ? 0 : geometry.rings.back().outer;
    const double k = outer > 0 ? (0.5 * width - 20) / outer : 0;
    p.radialScale = k > 1 ? 1 + tilt * (std::min(k, 1.3) - 1) : 1;
    p.yScale = 1 - 0.44 * tilt;
    p.center = QPointF(geometry.center.x(), geometry.center.y() + sink * tilt);
    return p;
}

QPointF Projection::point(double theta, double radius, double height) const {
    return {center.x() + std::cos(theta) * radius * radialScale,
            center.y() + std::sin(theta) * radius * radialScale * yScale - height};
}

double Projection::ringHeight(int depth) { return 13.0 * std::max(0, 5 - depth); }

namespace TiltedDrawing {

std::vector<Slice> slices(std::span<const Segment> segments, std::span<const VizShape> shapes) {
    std::vector<Slice> out;
    const std::size_t count = std::min(segments.size(), shapes.size());
    for (std::size_t i = 0; i < count; ++i) {
        const VizShape& shape = shapes[i];
        if (!(shape.alpha > 0.01 && shape.end - shape.start > 0.00001 && shape.outer - shape.inner > 0.3 &&
              shape.end - epsilon > shape.start))
            continue;
        const double height = 9 * shape.hover + Projection::ringHeight(segments[i].depth);
        const double lift = 0.2 * std::max(0.0, shape.hover) + shape.lift;
        const double middle = (shape.inner + shape.outer) / 2;
        double a = shape.start;
        double b = a;
        do {
            b = std::min(shape.end, (std::floor(a / sliceStep + epsilon) + 1) * sliceStep);
            out.push_back({std::sin(screenAngle((a + b) / 2)) * middle, screenAngle(a), screenAngle(b), shape.inner,
                           shape.outer, height, segments[i].color, shape.alpha, lift, a == shape.start,
                           b == shape.end});
            a = b;
        } while (shape.end - epsilon > b);
    }
    std::stable_sort(out.begin(), out.end(), [](const Slice& l, const Slice& r) { return l.depthKey < r.depthKey; });
    return out;
}

double shadowRadius(std::span<const VizShape> shapes, const Projection& projection) {
    double widest = 0;
    for (const VizShape& s : shapes) widest = std::max(widest, s.outer);
    return widest * projection.radialScale * 1.16;
}

void draw(QPainter& painter, std::span<const Segment> segments, std::span<const VizShape> shapes,
          const Projection& projection) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    const double shadow = shadowRadius(shapes, projection);
    if (shadow > 0) {
        painter.save();
        painter.translate(projection.center.x(), projection.center.y() + 18);
        painter.scale(1, projection.yScale);
        QRadialGradient gradient(QPointF(0, 0), shadow);
        gradient.setColorAt(0.8, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.6 * projection.tilt)));
        gradient.setColorAt(1, Qt::transparent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(QPointF(0, 0), shadow, shadow);
        painter.restore();
    }

    const QColor border = Theme::background();
    auto P = [&](double theta, double r, double h) { return projection.point(theta, r, h); };
    for (const Slice& s : slices(segments, shapes)) {
        const double h = projection.tilt * s.height;
        const double mid = (s.start + s.end) / 2;
        const double b = s.color.brightness + s.lift;
        // Fills without edge smoothing cost a tenth per slice; the smooth strokes of the top faces
        // and borders lie over the edges that show.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        if (std::sin(mid) > 0) {
            const QPointF wall[4] = {P(s.start, s.outer, h), P(s.end, s.outer, h), P(s.end, s.outer, 0),
                                     P(s.start, s.outer, 0)};
            const QColor shaded = shade(s.color, std::min(1.0, b * (0.5 + 0.16 * std::cos(mid - 2.2))), s.alpha);
            painter.setBrush(shaded);
            painter.drawPolygon(wall, 4, Qt::WindingFill);
            // The wall's foot on the floor is an edge that shows: smoothed by a line of its colour.
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(shaded, 0.6));
            painter.drawLine(wall[2], wall[3]);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(Qt::NoPen);
        }
        const QColor cap = shade(s.color, std::min(1.0, 0.7 * b), s.alpha);
        if (s.isFirst && std::cos(s.start) < 0) {
            const QPointF side[4] = {P(s.start, s.inner, h), P(s.start, s.outer, h), P(s.start, s.outer, 0),
                                     P(s.start, s.inner, 0)};
            painter.setBrush(cap);
            painter.drawPolygon(side, 4, Qt::WindingFill);
        }
        if (s.isLast && std::cos(s.end) > 0) {
            const QPointF side[4] = {P(s.end, s.inner, h), P(s.end, s.outer, h), P(s.end, s.outer, 0),
                                     P(s.end, s.inner, 0)};
            painter.setBrush(cap);
            painter.drawPolygon(side, 4, Qt::WindingFill);
        }
        const QColor top = shade(s.color, std::min(1.0, b), s.alpha);
        const QPointF face[4] = {P(s.start, s.outer, h), P(s.end, s.outer, h), P(s.end, s.inner, h),
                                 P(s.start, s.inner, h)};
        painter.setBrush(top);
        painter.drawPolygon(face, 4, Qt::WindingFill);
        // The stroke in the fill's own colour closes the seams between slices and smooths the
        // face's edges, so the fill itself need not be smoothed.
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(top, 0.6));
        painter.drawPolygon(face, 4, Qt::WindingFill);
        if (s.isFirst) {
            QColor line = border;
            line.setAlphaF(static_cast<float>(0.85 * s.alpha));
            painter.setPen(QPen(line, 0.8));
            painter.drawLine(P(s.start, s.inner, h), P(s.start, s.outer, h));
        }
    }
    painter.restore();
}

} // namespace TiltedDrawing

} // namespace zelvane
