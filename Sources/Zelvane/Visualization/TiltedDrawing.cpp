#include "Zelvane/Visualization/TiltedDrawing.h"

#include "Zelvane/UI/Theme.h"
#include "Zelvane/Visualization/SliceRaster.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <limits>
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

void paintShadow(QPainter& painter, const Projection& projection, double shadow) {
    QRadialGradient gradient(QPointF(0, 0), shadow);
    gradient.setColorAt(0.8, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.6 * projection.tilt)));
    gradient.setColorAt(1, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(QPointF(0, 0), shadow, shadow);
}

// The floor shadow, a soft fill as large as the chart, is painted once into a picture and laid
// down frame after frame while its size, darkness and place within a pixel stay the same.
struct ShadowPicture {
    double radius = -1;
    double yScale = 0;
    double tilt = 0;
    double ratio = 0;
    QPointF offset; // of the centre, within the picture's pixels
    QSize pixels;
    QImage image;
};

// Gives the device pixels the shadow may have touched.
QRect drawShadow(QPainter& painter, const Projection& projection, double shadow) {
    const QPointF centre(projection.center.x(), projection.center.y() + 18);
    const QTransform& transform = painter.worldTransform();
    if (!painter.device() || transform.type() > QTransform::TxTranslate) {
        painter.translate(centre);
        painter.scale(1, projection.yScale);
        paintShadow(painter, projection, shadow);
        const QPaintDevice* device = painter.device();
        return device ? QRect(0, 0, device->width() * 4, device->height() * 4) : QRect();
    }
    const double ratio = painter.device()->devicePixelRatioF();
    const QPointF device = transform.map(centre) * ratio;
    const QSizeF reach(shadow * ratio, shadow * projection.yScale * ratio);
    const QRect box = QRectF(device.x() - reach.width(), device.y() - reach.height(), 2 * reach.width(),
                             2 * reach.height())
                          .toAlignedRect();
    const QPointF offset = device - QPointF(box.topLeft());
    static ShadowPicture kept;
    if (kept.radius != shadow || kept.yScale != projection.yScale || kept.tilt != projection.tilt ||
        kept.ratio != ratio || kept.offset != offset || kept.pixels != box.size()) {
        kept = {shadow, projection.yScale, projection.tilt, ratio, offset, box.size(),
                QImage(box.size(), QImage::Format_ARGB32_Premultiplied)};
        kept.image.fill(Qt::transparent);
        QPainter picture(&kept.image);
        picture.setRenderHint(QPainter::Antialiasing);
        picture.translate(offset);
        picture.scale(ratio, ratio * projection.yScale);
        paintShadow(picture, projection, shadow);
    }
    painter.resetTransform();
    kept.image.setDevicePixelRatio(1);
    painter.drawImage(QRectF(QPointF(box.topLeft()) / ratio, QSizeF(box.size()) / ratio), kept.image);
    return box;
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

QRectF reach(const Slice& s, const Projection& projection) {
    // Asked of every slice in every frame a hover repaints: each angle's cosine and sine once.
    const double h = projection.tilt * s.height;
    const double across = projection.radialScale;
    const double down = projection.radialScale * projection.yScale;
    double left = std::numeric_limits<double>::infinity();
    double right = -left;
    double top = left;
    double bottom = -left;
    auto take = [&](double cosine, double sine, double radius) {
        const double x = projection.center.x() + cosine * radius * across;
        const double y = projection.center.y() + sine * radius * down;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y - h);
        bottom = std::max(bottom, y);
    };
    // The corners, from the floor to the top, and the points of the outer arc that lie furthest
    // along each axis.
    for (const double a : {s.start, s.end}) {
        const double cosine = std::cos(a);
        const double sine = std::sin(a);
        take(cosine, sine, s.inner);
        take(cosine, sine, s.outer);
    }
    constexpr double quarter = std::numbers::pi / 2;
    for (double q = std::ceil(s.start / quarter); q * quarter < s.end; ++q) {
        const int turn = static_cast<int>(std::fmod(std::fmod(q, 4) + 4, 4));
        take(turn == 0 ? 1 : turn == 2 ? -1 : 0, turn == 1 ? 1 : turn == 3 ? -1 : 0, s.outer);
    }
    // Half the widest line, and the pixel its smoothing may touch beyond it.
    constexpr double margin = 2;
    return QRectF(left - margin, top - margin, right - left + 2 * margin, bottom - top + 2 * margin);
}

namespace {

// Gives the device pixels the floor may have touched.
QRect paintFloor(QPainter& painter, std::span<const VizShape> shapes, const Projection& projection,
                 const std::optional<QRectF>& within) {
    const double shadow = shadowRadius(shapes, projection);
    if (!(shadow > 0)) return {};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A large soft fill: only the part the caller asked for.
    if (within) painter.setClipRect(*within, Qt::IntersectClip);
    const QRect touched = drawShadow(painter, projection, shadow);
    painter.restore();
    return touched;
}

// The corners of one slice, projected: its angles' cosines and sines worked out once.
struct Corners {
    const Projection& projection;
    double scale; // device pixels per point
    double cosStart, sinStart, cosEnd, sinEnd;

    Corners(const Projection& p, const Slice& s, double scale)
        : projection(p), scale(scale), cosStart(std::cos(s.start)), sinStart(std::sin(s.start)),
          cosEnd(std::cos(s.end)), sinEnd(std::sin(s.end)) {}

    QPointF at(double c, double s, double radius, double height) const {
        return QPointF(projection.center.x() + c * radius * projection.radialScale,
                       projection.center.y() + s * radius * projection.radialScale * projection.yScale - height) *
               scale;
    }
    QPointF start(double radius, double height) const { return at(cosStart, sinStart, radius, height); }
    QPointF end(double radius, double height) const { return at(cosEnd, sinEnd, radius, height); }
};

// A smoothed line or outline in the shape's colour: no wider than a pixel, the painter draws it
// one pixel wide and faded by its width; wider, it covers the band itself.
void smoothLine(SliceRaster& raster, QPointF from, QPointF to, const QColor& colour, double width) {
    if (width <= 1) {
        raster.hairline(from, to, SliceRaster::pixel(colour), SliceRaster::hairlineOpacity(width));
    } else {
        raster.addLine(from, to, width);
        raster.fillSmooth(SliceRaster::pixel(colour));
    }
}

void smoothOutline(SliceRaster& raster, std::span<const QPointF> polygon, const QColor& colour, double width) {
    if (width <= 1) {
        raster.hairlineOutline(polygon, SliceRaster::pixel(colour), SliceRaster::hairlineOpacity(width));
    } else {
        raster.addOutline(polygon, width);
        raster.fillSmooth(SliceRaster::pixel(colour));
    }
}

// The slices in their order, each shape as `paintEach` paints it through the painter, straight
// into the picture's pixels.
void fillSlices(SliceRaster& raster, double scale, std::span<const Segment> segments,
                std::span<const VizShape> shapes, const Projection& projection,
                const std::optional<QRectF>& within) {
    const QColor border = Theme::background();
    for (const Slice& s : slices(segments, shapes)) {
        if (within && !within->intersects(reach(s, projection))) continue;
        const Corners P(projection, s, scale);
        const double h = projection.tilt * s.height;
        const double mid = (s.start + s.end) / 2;
        const double b = s.color.brightness + s.lift;
        if (std::sin(mid) > 0) {
            const QPointF wall[4] = {P.start(s.outer, h), P.end(s.outer, h), P.end(s.outer, 0), P.start(s.outer, 0)};
            const QColor shaded = shade(s.color, std::min(1.0, b * (0.5 + 0.16 * std::cos(mid - 2.2))), s.alpha);
            raster.fillSharp(wall, SliceRaster::pixel(shaded));
            smoothLine(raster, wall[2], wall[3], shaded, 0.6 * scale);
        }
        const quint32 cap = SliceRaster::pixel(shade(s.color, std::min(1.0, 0.7 * b), s.alpha));
        if (s.isFirst && P.cosStart < 0) {
            const QPointF side[4] = {P.start(s.inner, h), P.start(s.outer, h), P.start(s.outer, 0), P.start(s.inner, 0)};
            raster.fillSharp(side, cap);
        }
        if (s.isLast && P.cosEnd > 0) {
            const QPointF side[4] = {P.end(s.inner, h), P.end(s.outer, h), P.end(s.outer, 0), P.end(s.inner, 0)};
            raster.fillSharp(side, cap);
        }
        const QColor top = shade(s.color, std::min(1.0, b), s.alpha);
        const QPointF face[4] = {P.start(s.outer, h), P.end(s.outer, h), P.end(s.inner, h), P.start(s.inner, h)};
        raster.fillSharp(face, SliceRaster::pixel(top));
        smoothOutline(raster, face, top, 0.6 * scale);
        if (s.isFirst) {
            QColor line = border;
            line.setAlphaF(static_cast<float>(0.85 * s.alpha));
            smoothLine(raster, P.start(s.inner, h), P.start(s.outer, h), line, 0.8 * scale);
        }
    }
}

// Where the tilted chart is painted before it is laid over the caller's painter.
struct Picture {
    QImage image;
    QRect used; // of its pixels, the ones that may not be clear
    SliceRaster raster;
};

} // namespace

void paintEach(QPainter& painter, std::span<const Segment> segments, std::span<const VizShape> shapes,
               const Projection& projection, const std::optional<QRectF>& within) {
    paintFloor(painter, shapes, projection, within);
    painter.save();
    const QColor border = Theme::background();
    auto P = [&](double theta, double r, double h) { return projection.point(theta, r, h); };
    for (const Slice& s : slices(segments, shapes)) {
        if (within && !within->intersects(reach(s, projection))) continue;
        const double h = projection.tilt * s.height;
        const double mid = (s.start + s.end) / 2;
        const double b = s.color.brightness + s.lift;
        // Fills without edge smoothing; the smooth strokes of the top faces and borders lie over
        // the edges that show.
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

void draw(QPainter& painter, std::span<const Segment> segments, std::span<const VizShape> shapes,
          const Projection& projection, QSizeF size, const std::optional<QRectF>& within) {
    const QTransform& transform = painter.worldTransform();
    if (!painter.device() || transform.type() > QTransform::TxTranslate || size.isEmpty()) {
        paintEach(painter, segments, shapes, projection, within);
        return;
    }
    // The slices go straight into a kept picture's pixels, which is laid over the caller's
    // painter once.
    const double ratio = painter.device()->devicePixelRatioF();
    const QRectF area = within ? within->intersected(QRectF(QPointF(), size)) : QRectF(QPointF(), size);
    if (area.isEmpty()) return;
    static Picture kept;
    const QSize pixels((size * ratio).toSize().expandedTo(QSize(1, 1)));
    if (kept.image.size() != pixels) {
        kept.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        kept.used = kept.image.rect();
    }
    kept.image.setDevicePixelRatio(ratio);
    const QRect dirty = QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect() & kept.image.rect();
    // Only what the chart and its floor covered needs clearing, and laying over the painter: the
    // rest of the picture is clear, and clear pixels leave the painter's as they are.
    const QRect stale = dirty & kept.used;
    uchar* const bits = kept.image.bits();
    for (int y = stale.top(); y <= stale.bottom(); ++y) {
        auto* line = reinterpret_cast<quint32*>(bits + y * kept.image.bytesPerLine());
        std::fill(line + stale.left(), line + stale.right() + 1, 0u);
    }
    QRect laid;
    {
        QPainter picture(&kept.image);
        laid = paintFloor(picture, shapes, projection, within);
    }
    kept.raster.setTarget(kept.image, dirty);
    fillSlices(kept.raster, ratio, segments, shapes, projection, within);
    laid = (laid | kept.raster.touched()) & dirty;
    kept.used = dirty == kept.image.rect() ? laid : kept.used | laid;
    if (laid.isEmpty()) return;
    painter.drawImage(QRectF(QPointF(laid.topLeft()) / ratio, QSizeF(laid.size()) / ratio), kept.image, laid);
}

} // namespace TiltedDrawing

} // namespace zelvane
