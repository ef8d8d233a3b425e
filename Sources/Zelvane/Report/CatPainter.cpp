/*
 * Paints a given pose as vector shapes in a square design space 100 units wide, with y growing
 * downwards. draw() paints the layers from back to front; each layer saves the painter, enters the
 * design space through inDesignBox(), adds the hop and, for head parts, the head transform, and
 * restores the painter at the end. Each layer therefore sets itself up and can be painted without
 * the others. Movement comes from the pose, except for the paw's strokes and the sleep letters,
 * which also read the time t.
 */
#include "Zelvane/Report/CatPainter.h"

#include "Zelvane/UI/Typography.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvane {

namespace {

constexpr double pi = std::numbers::pi;

QColor rgb(double r, double g, double b, double alpha = 1) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
}

// Multiplies the colour's own alpha instead of replacing it, so a translucent colour stays in
// proportion.
QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

void fillEllipse(QPainter& painter, const QRectF& r, const QColor& colour) {
    QPainterPath path;
    path.addEllipse(r);
    painter.fillPath(path, colour);
}

// Widths are in design units and grow with the painter's scale. The cap, join and miter limit are
// set explicitly because Qt's own pen defaults differ.
QPen line(const QColor& colour, double width, Qt::PenCapStyle cap = Qt::RoundCap, Qt::PenJoinStyle join = Qt::MiterJoin) {
    QPen pen(colour, width, Qt::SolidLine, cap, join);
    pen.setMiterLimit(10);
    return pen;
}

void strokeLine(QPainter& painter, QPointF from, QPointF to, const QPen& pen) {
    QPainterPath path(from);
    path.lineTo(to);
    painter.strokePath(path, pen);
}

QPainterPath polygon(std::initializer_list<QPointF> corners) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& p : corners) {
        if (first) path.moveTo(p);
        else path.lineTo(p);
        first = false;
    }
    path.closeSubpath();
    return path;
}

// A one-character mark centred on `at`, `size` design units tall whatever the device's dpi.
void drawMark(QPainter& painter, const QString& glyph, QPointF at, double size, bool bold, const QColor& colour) {
    QFont font(Typography::family());
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    // Turns design units into points so that one unit is one pixel before the painter's scale
    // applies: size 11 at 96 dpi gives 8.25 points, which is 11 pixels. The max() guards against a
    // device that reports 0 dpi.
    font.setPointSizeF(size * 72.0 / std::max(dpi, 1));
    font.setBold(bold);
    painter.setFont(font);
    painter.setPen(colour);
    // The box is four times the mark's size, which leaves the glyph room to be centred without
    // being cut.
    painter.drawText(QRectF(at.x() - 2 * size, at.y() - 2 * size, 4 * size, 4 * size), Qt::AlignCenter, glyph);
}

const QColor ground = rgb(0, 0, 0, 0.28);
const QColor neck = rgb(0, 0, 0, 0.18);
const QColor nose = rgb(0.92, 0.45, 0.53);
const QColor mouthLine = rgb(0.36, 0.16, 0.10);
const QColor openMouth = rgb(0.45, 0.10, 0.14);
const QColor irisGlow = rgb(0.80, 0.93, 0.48, 0.6);
const QColor irisRim = rgb(0.30, 0.40, 0.12);
const QColor pupil = rgb(0.05, 0.05, 0.05);
const QColor whisker = rgb(1, 1, 1, 0.7);

} // namespace

CatPainter::CatPainter(const CatPose& pose, double t)
    : pose(pose), t(t), fur(rgb(0.97, 0.63, 0.30)), furShade(rgb(0.84, 0.47, 0.20)), stripe(rgb(0.74, 0.38, 0.14)),
      cream(rgb(1.0, 0.90, 0.76)), pink(rgb(0.98, 0.62, 0.66)), iris(rgb(0.64, 0.84, 0.36)) {}

// The shorter side sets the scale; spare width is split evenly and spare height goes above the
// cat, so it stands on the bottom edge. A size of 200 by 300 gives scale 2 and offset (0, 100).
CatPainter::Fit CatPainter::fit(QSizeF size) {
    const double s = std::min(size.width(), size.height()) / 100;
    return {s, QPointF((size.width() - 100 * s) / 2, size.height() - 100 * s)};
}

// The order does the hiding: the ears go before the face so that the head covers their roots, and
// the whiskers and raised paw go after it so that they lie on top.
void CatPainter::draw(QPainter& painter, QSizeF size) const {
    drawGround(painter, size);
    drawTailLayer(painter, size);
    drawBodyLayer(painter, size);
    drawEarsLayer(painter, size);
    drawFace(painter, size);
    drawOverFace(painter, size);
}

// Returns false for an empty or negative size, and the caller then paints nothing. It changes the
// transform and render hints, so each caller wraps it in save() and restore().
bool CatPainter::inDesignBox(QPainter& painter, QSizeF size) const {
    const Fit f = fit(size);
    if (!(f.scale > 0)) return false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(f.offset);
    painter.scale(f.scale, f.scale);
    return true;
}

void CatPainter::drawGround(QPainter& painter, QSizeF size) const {
    painter.save();
    if (inDesignBox(painter, size)) {
        // It stays on the ground and shrinks while the cat hops.
        const double groundWidth = 46 - 1.6 * pose.lift;
        // Centred on x = 50 and drawn without the hop or jitter. A lift of 5 narrows it from 46 to
        // 38.
        fillEllipse(painter, QRectF(50 - groundWidth / 2, 95, groundWidth, 4), ground);
    }
    painter.restore();
}

void CatPainter::drawTailLayer(QPainter& painter, QSizeF size) const {
    painter.save();
    if (inDesignBox(painter, size)) {
        // y grows downwards, so the lift is subtracted to raise the cat.
        painter.translate(pose.jitter.x(), pose.jitter.y() - pose.lift);
        drawTail(painter);
    }
    painter.restore();
}

void CatPainter::drawBodyLayer(QPainter& painter, QSizeF size) const {
    painter.save();
    if (inDesignBox(painter, size)) {
        painter.translate(pose.jitter.x(), pose.jitter.y() - pose.lift);
        drawBody(painter);
        fillEllipse(painter, QRectF(36, 62 + pose.bodyDrop, 28, 6), neck); // before the head moves
    }
    painter.restore();
}

void CatPainter::drawEarsLayer(QPainter& painter, QSizeF size) const {
    painter.save();
    if (inDesignBox(painter, size)) {
        painter.translate(pose.jitter.x(), pose.jitter.y() - pose.lift);
        // Has to follow the hop translation, so that the head turns about a neck that has already
        // moved with the body.
        inHead(painter);
        drawEars(painter);
    }
    painter.restore();
}

void CatPainter::drawFace(QPainter& painter, QSizeF size) const {
    painter.save();
    if (inDesignBox(painter, size)) {
        painter.translate(pose.jitter.x(), pose.jitter.y() - pose.lift);
        inHead(painter);
        drawFaceParts(painter);
    }
    painter.restore();
}

void CatPainter::drawOverFace(QPainter& painter, QSizeF size) const {
    painter.save();
    if (inDesignBox(painter, size)) {
        // The inner saves peel off one transform at a time: the whiskers move with the head, the
        // paw with the hop alone, and the marks with neither, so hearts and letters do not jump or
        // tremble with the cat.
        painter.save();
        painter.translate(pose.jitter.x(), pose.jitter.y() - pose.lift);
        painter.save();
        inHead(painter);
        drawWhiskers(painter);
        painter.restore();
        if (pose.paw > 0.01) drawRaisedPaw(painter);
        painter.restore();
        drawMarks(painter);
    }
    painter.restore();
}

void CatPainter::inHead(QPainter& painter) const {
    // The head turns about its neck point and is carried by the head shift.
    const double d = pose.bodyDrop;
    // Moves to the neck, turns, and moves back. Without tilt the two terms in d cancel, so
    // bodyDrop shifts the turning point alone and it is headShift that lowers the head. The shift
    // is applied outside the rotation and so stays parallel to the design axes.
    painter.translate(50 + pose.headShift.x(), 64 + d + pose.headShift.y());
    painter.rotate(pose.headTilt * 180 / pi);
    painter.translate(-50, -(64 + d));
}

// The root stays at (66, 90) while the sway's factor grows along the curve, from 2 at the second
// control point to 8 at the tip. A sway of 1 puts the tip at (86, 42) and -1 puts it at (70, 42).
void CatPainter::drawTail(QPainter& painter) const {
    const double w = pose.tailSway;
    QPainterPath tail(QPointF(66, 90));
    tail.cubicTo(QPointF(90, 92), QPointF(88 + 2 * w, 66), QPointF(84 + 5 * w, 52));
    tail.quadTo(QPointF(82 + 6 * w, 44), QPointF(78 + 8 * w, 44 - 2 * std::abs(w)));
    painter.strokePath(tail, line(fur, 7));
    // The toolkit measures dashes in line widths.
    QPen bands = line(withAlpha(stripe, 0.55), 7, Qt::FlatCap);
    // Bands 2.4 units long with gaps of 5.5, divided by the pen width of 7. The caps are flat
    // because round ones would add 3.5 at each end of a band and close the gaps.
    bands.setDashPattern({2.4 / 7, 5.5 / 7});
    bands.setDashOffset(3.0 / 7);
    painter.strokePath(tail, bands);
}

void CatPainter::drawBody(QPainter& painter) const {
    const double d = pose.bodyDrop;
    // The body's bottom stays at y = 95 and breathing moves its top. At rest h is 40 and the top
    // is at 55; a full breath makes h 41.2 and the top 53.8. The drop lowers the top further.
    const double h = 2 * (20 * (1 + 0.03 * pose.breathe) - 0.4 * d);
    const double top = 95 - h + d;
    fillEllipse(painter, QRectF(28, top, 44, 95 - top), fur);
    fillEllipse(painter, QRectF(30, 79, 13, 15), withAlpha(furShade, 0.4));
    fillEllipse(painter, QRectF(57, 79, 13, 15), withAlpha(furShade, 0.4));
    const QPen flank = line(withAlpha(stripe, 0.8), 1.6);
    // The flank stripes, unlike the thigh patches above, follow the body's drop.
    strokeLine(painter, {31, 72 + d}, {34, 74 + d}, flank);
    strokeLine(painter, {31, 78 + d}, {34, 80 + d}, flank);
    strokeLine(painter, {69, 72 + d}, {66, 74 + d}, flank);
    strokeLine(painter, {69, 78 + d}, {66, 80 + d}, flank);
    fillEllipse(painter, QRectF(40, top + 8, 20, 95 - top - 8), cream);
    fillEllipse(painter, QRectF(36, 90.5, 12, 6), cream);
    // The right front paw is left out while drawOverFace() draws it raised; the two thresholds
    // belong together.
    if (pose.paw < 0.01) fillEllipse(painter, QRectF(52, 90.5, 12, 6), cream);
}

void CatPainter::drawEars(QPainter& painter) const {
    // Turns an ear about its own pivot, with the angle in radians. The left angle is negated at
    // its call, so a positive value swings either ear outwards.
    const auto ear = [&](double angle, QPointF pivot, QPainterPath outer, QPainterPath inner) {
        painter.save();
        painter.translate(pivot);
        painter.rotate(angle * 180 / pi);
        painter.translate(-pivot);
        painter.fillPath(outer, fur);
        painter.fillPath(inner, pink);
        painter.restore();
    };
    QPainterPath leftOuter(QPointF(29, 44));
    leftOuter.quadTo(QPointF(26, 31.5), QPointF(27, 19));
    leftOuter.quadTo(QPointF(35.5, 25), QPointF(44, 33));
    leftOuter.closeSubpath();
    ear(-pose.earLeft, {36.5, 38.5}, leftOuter, polygon({{30.733, 39.6}, {29.407, 24.32}, {39.733, 33}}));
    // The right ear mirrors the left about x = 50, each x being 100 minus its partner; a change to
    // one needs the same change to the other.
    QPainterPath rightOuter(QPointF(71, 44));
    rightOuter.quadTo(QPointF(74, 31.5), QPointF(73, 19));
    rightOuter.quadTo(QPointF(64.5, 25), QPointF(56, 33));
    rightOuter.closeSubpath();
    ear(pose.earRight, {63.5, 38.5}, rightOuter, polygon({{69.267, 39.6}, {70.593, 24.32}, {60.267, 33}}));
}

void CatPainter::drawFaceParts(QPainter& painter) const {
    fillEllipse(painter, QRectF(26, 31, 48, 36), fur);
    // The cheeks share the head's colour and merge with it into one outline.
    fillEllipse(painter, QRectF(23, 48, 16, 14), fur);
    fillEllipse(painter, QRectF(61, 48, 16, 14), fur);

    const QPen forehead = line(stripe, 2);
    strokeLine(painter, {44, 33.5}, {45.5, 39.5}, forehead);
    strokeLine(painter, {50, 32}, {50, 38.5}, forehead);
    strokeLine(painter, {56, 33.5}, {54.5, 39.5}, forehead);
    const QPen cheek = line(withAlpha(stripe, 0.8), 1.5);
    strokeLine(painter, {26, 52}, {31, 53}, cheek);
    strokeLine(painter, {74, 52}, {69, 53}, cheek);

    fillEllipse(painter, QRectF(40.5, 52.5, 10.5, 9), cream);
    fillEllipse(painter, QRectF(49, 52.5, 10.5, 9), cream);
    fillEllipse(painter, QRectF(44, 58, 12, 6), cream);
    // The blush switches off once sleep reaches one half; it does not fade.
    if (pose.sleep < 0.5) {
        fillEllipse(painter, QRectF(30, 54, 8, 4), withAlpha(pink, 0.45));
        fillEllipse(painter, QRectF(62, 54, 8, 4), withAlpha(pink, 0.45));
    }
    drawEye(painter, {40.5, 47});
    drawEye(painter, {59.5, 47});

    QPainterPath noseShape(QPointF(47.4, 53.4));
    noseShape.quadTo(QPointF(50, 52.4), QPointF(52.6, 53.4));
    noseShape.lineTo(50, 56.2);
    noseShape.closeSubpath();
    painter.fillPath(noseShape, nose);

    drawMouth(painter);
}

void CatPainter::drawWhiskers(QPainter& painter) const {
    // Breathing moves the outer ends of the whiskers while their roots stay fixed on the face.
    const double b = 0.6 * pose.breathe;
    QPainterPath whiskers;
    const auto whiskerPair = [&](double fromY, double toY, double controlY) {
        whiskers.moveTo(42, fromY);
        whiskers.quadTo(QPointF(33, controlY), QPointF(25, toY + b));
        whiskers.moveTo(58, fromY);
        whiskers.quadTo(QPointF(67, controlY), QPointF(75, toY + b));
    };
    whiskerPair(56, 53, 54.1);
    whiskerPair(57.2, 57.7, 56.35);
    whiskerPair(58.4, 62.4, 58.6);
    painter.strokePath(whiskers, line(whisker, 0.6, Qt::FlatCap));
}

void CatPainter::drawEye(QPainter& painter, QPointF c) const {
    const double cx = c.x();
    const double cy = c.y();
    // Content eyes take precedence and arch upwards; closed eyes sag downwards. The 0.12 limit
    // also catches a slow blink, whose opening goes down to 1 - 0.92 = 0.08. Both cases return
    // before the iris is drawn.
    if (pose.contentEyes > 0.5 || pose.eyeOpen < 0.12) {
        QPainterPath arc;
        if (pose.contentEyes > 0.5) {
            arc.moveTo(cx - 4.5, cy + 1.5);
            arc.quadTo(QPointF(cx, cy - 4), QPointF(cx + 4.5, cy + 1.5));
        } else {
            arc.moveTo(cx - 4.5, cy);
            arc.quadTo(QPointF(cx, cy + 3.2), QPointF(cx + 4.5, cy));
        }
        painter.strokePath(arc, line(stripe, 1.6));
        return;
    }
    // Opening scales the eye's height about its centre and leaves the width at 10.4; values above
    // 1 count as fully open.
    const double o = std::min(pose.eyeOpen, 1.0);
    const QRectF e(cx - 5.2, cy - 5.6 * o, 10.4, 11.2 * o);
    QPainterPath eye;
    eye.addEllipse(e);
    painter.save();
    // Cuts glow, pupil and highlights to the eye's shape and keeps a clip that was already set.
    // The outer half of the rim line is cut as well, so 0.6 of its 1.2 units shows.
    painter.setClipPath(eye, Qt::IntersectClip);
    painter.fillPath(eye, iris);
    fillEllipse(painter, e.adjusted(0.8, 0.8, -0.8, -0.8).translated(0, 0.35 * 5.6 * o), irisGlow);
    painter.strokePath(eye, line(irisRim, 1.2));
    // The pupil travels further than the highlights below, 1.8 against 0.72 sideways, so the
    // highlights seem to lie on the surface of the eye.
    const QPointF pupilCentre(cx + 1.8 * pose.gaze.x(), cy + 1.6 * pose.gaze.y());
    const double pupilHalfHeight = 0.82 * 5.6 * o;
    fillEllipse(painter, QRectF(pupilCentre.x() - 1.7, pupilCentre.y() - pupilHalfHeight, 3.4, 2 * pupilHalfHeight), pupil);
    fillEllipse(painter, QRectF(cx - 2.4 + 0.72 * pose.gaze.x() - 1.3, cy - 2.6 - 1.3, 2.6, 2.6), Qt::white);
    fillEllipse(painter, QRectF(cx + 1.6 + 0.72 * pose.gaze.x(), cy + 1.4, 1.3, 1.3), rgb(1, 1, 1, 0.85));
    painter.restore();
}

void CatPainter::drawMouth(QPainter& painter) const {
    const double m = pose.mouthOpen;
    if (m > 0.05) {
        // The mouth stays centred on x = 50 with its top at 57, and grows sideways and down. Fully
        // open it is 10.4 wide and 8.6 high.
        const QRectF r(47.8 - 3 * m, 57, 4.4 + 6 * m, 1.6 + 7 * m);
        fillEllipse(painter, r, openMouth);
        // Tongue and teeth wait until the opening is large enough to hold them. Their size follows
        // the mouth; pose.tongue is read only when the mouth is closed.
        if (m > 0.2) {
            fillEllipse(painter,
                        QRectF(r.center().x() - 0.32 * r.width(), r.bottom() - 0.45 * r.height(), 0.64 * r.width(),
                               0.42 * r.height()),
                        pink);
            for (const double x : {r.left() + 0.25 * r.width(), r.right() - 0.25 * r.width()}) {
                painter.fillPath(polygon({{x - 0.8, r.top() + 0.6}, {x + 0.8, r.top() + 0.6}, {x, r.top() + 2.2}}), Qt::white);
            }
        }
        return;
    }
    // A short line runs down from the tip of the nose at (50, 56.2), then two curves meet under
    // it. The tongue is drawn afterwards and covers the line.
    QPainterPath closed(QPointF(50, 56.2));
    closed.lineTo(50, 58);
    closed.moveTo(46, 58.2);
    closed.quadTo(QPointF(48, 60.6), QPointF(50, 58));
    closed.quadTo(QPointF(52, 60.6), QPointF(54, 58.2));
    painter.strokePath(closed, line(mouthLine, 1.1, Qt::RoundCap, Qt::RoundJoin));
    if (pose.tongue > 0.05) fillEllipse(painter, QRectF(48.2, 58.4, 3.6, 1.5 + 2.8 * pose.tongue), pink);
}

void CatPainter::drawRaisedPaw(QPainter& painter) const {
    const double q = pose.paw;
    const double x = 55 + pose.headShift.x();
    const double y = 64 + pose.headShift.y() + 0.8 * std::sin(11 * t);
    // Blends from the resting paw's centre (58, 93.5) to the mouth; at q = 0.5 and without head
    // movement or wobble the paw is at (56.5, 78.75). The head shift is added by hand because the
    // paw is drawn outside the head transform, and so ignores its tilt.
    const QPointF p(58 + (x - 58) * q, 93.5 + (y - 93.5) * q);
    strokeLine(painter, {58, 82}, p, line(fur, 7));
    fillEllipse(painter, QRectF(p.x() - 5, p.y() - 3.5, 10, 7), cream);
    for (const double dx : {-2.0, 0.5, 3.0}) {
        fillEllipse(painter, QRectF(p.x() + dx - 0.9, p.y() - 2.4, 1.8, 1.4), withAlpha(pink, 0.8));
    }
}

void CatPainter::drawMarks(QPainter& painter) const {
    if (pose.hearts > 0 && pose.hearts < 1) {
        // The hearts start 0.2 apart, and the factor 1.4 is 1 + 2 * 0.2, so the third finishes
        // just as the value reaches 1. At 0.5 the three are at 0.7, 0.5 and 0.3 of their way.
        const double c = 1.4 * pose.hearts;
        for (int i = 0; i < 3; ++i) {
            const double g = c - 0.2 * i;
            if (g <= 0 || g >= 1) continue;
            // Each heart rises 34 units, sways sideways and fades out as it climbs; later ones
            // start further right and are larger.
            drawMark(painter, QString(QChar(0x2665)), {64 + 9.0 * i + 2.5 * std::sin(6 * g + i), 34 - 34 * g},
                     11 + 1.5 * i, false, withAlpha(pink, 1 - g));
        }
    }
    if (pose.sleep > 0.3) {
        for (int i = 0; i < 3; ++i) {
            const double phase = i / 3.0 + t / 2.4;
            // The fraction makes each letter start over every 2.4 seconds, with the three a third
            // of a cycle apart. A letter climbs from (78, 34) to (90, 6), growing from 7 to 13 and
            // fading to nothing before it starts again.
            const double h = phase - std::floor(phase);
            drawMark(painter, "z", {78 + 12 * h, 34 - 28 * h}, 7 + 6 * h, true, rgb(1, 1, 1, (1 - h) * pose.sleep * 0.8));
        }
    }
}

} // namespace zelvane
