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
    void drawTail(QPainter& painter) const;
    void drawBody(QPainter& painter) const;
    void drawHead(QPainter& painter) const;
    void drawEye(QPainter& painter, QPointF centre) const;
    void drawMouth(QPainter& painter) const;
    void drawRaisedPaw(QPainter& painter) const;
    void drawMarks(QPainter& painter) const;
};

} // namespace zelvane
