// Draws the rail cat for one pose: an orange tabby sitting upright, drawn in a 100 × 100
// design box that is fitted into the target size, with hearts and sleep marks beside it.
#pragma once

#include "Zelvane/Report/CatPose.h"

#include <QColor>
#include <QSizeF>

class QPainter;

namespace zelvane {

class CatPainter {
public:
    // `t` in seconds drives the drifting sleep marks and the bobbing raised paw.
    CatPainter(const CatPose& pose, double t);

    // Paints into a target of `size`; the painter is left as it was given.
    void draw(QPainter& painter, QSizeF size) const;

    // The same frame in layers, which `draw` paints in this order: the shadow on the ground; the
    // tail; the body with the neck's shadow; the ears; the face (skull, cheeks, stripes, muzzle,
    // eyes, nose, mouth); and what lies over it (whiskers, a raised paw, hearts and sleep marks).
    // A caller that keeps pictures of some layers paints the others around them. The tail ends a
    // unit and a half above the ground: from the rail's size up the two share no pixel.
    void drawGround(QPainter& painter, QSizeF size) const;
    void drawTailLayer(QPainter& painter, QSizeF size) const;
    void drawBodyLayer(QPainter& painter, QSizeF size) const;
    void drawEarsLayer(QPainter& painter, QSizeF size) const;
    void drawFace(QPainter& painter, QSizeF size) const;
    void drawOverFace(QPainter& painter, QSizeF size) const;

    // Where the design box lands in a target of `size`: its scale and its top-left corner.
    struct Fit {
        double scale = 1;
        QPointF offset;
    };
    static Fit fit(QSizeF size);

    CatPose pose;
    double t = 0;
    QColor fur;
    QColor furShade;
    QColor stripe;
    QColor cream;
    QColor pink;
    QColor iris;

private:
    // Sets up the fitted design box; false when the target is too small to hold it.
    bool inDesignBox(QPainter& painter, QSizeF size) const;
    void drawTail(QPainter& painter) const;
    void drawBody(QPainter& painter) const;
    // Moves from the body into the head: turned about the neck point, carried by the head shift.
    void inHead(QPainter& painter) const;
    void drawEars(QPainter& painter) const;
    void drawFaceParts(QPainter& painter) const;
    void drawWhiskers(QPainter& painter) const;
    void drawEye(QPainter& painter, QPointF centre) const;
    void drawMouth(QPainter& painter) const;
    void drawRaisedPaw(QPainter& painter) const;
    void drawMarks(QPainter& painter) const;
};

} // namespace zelvane
