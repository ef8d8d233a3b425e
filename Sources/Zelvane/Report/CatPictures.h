// Pictures of the parts of the rail cat that a frame can copy instead of painting. Painting a
// frame whole is some forty antialiased fills and strokes; most of them fall on parts that have
// not moved since the last frame, or move along one value only:
// - the shadow on the ground holds still while the cat sits;
// - the tail sways and the body breathes on every frame, but each along one value only: they
//   are kept as one picture per step of it (1/64 of the sway, 1/32 of the breath: shifts of
//   about two hundredths of a pixel at the rail's size), painted once, for the body while it
//   sits up or lies fully asleep;
// - the face (skull, cheeks, stripes, muzzle, eyes, nose, mouth) holds still while the cat
//   looks at a still pointer, which is most of the time; a face that was the same on the last
//   frame is copied from its picture, one that moves is painted.
// Ears, whiskers, a raised paw and the marks are painted on every frame; so is all of a cat that
// shakes or hops.
#pragma once

#include "Zelvane/Report/CatPose.h"

#include <QImage>
#include <QPoint>
#include <QSizeF>

#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

class QPainter;

namespace zelvane {

class CatPainter;

class CatPictures {
public:
    static constexpr double swayStep = 1.0 / 64;
    static constexpr double breathStep = 1.0 / 32;

    // The pose whose tail and breath the pictures are kept for: both on their nearest step.
    static CatPose snapped(CatPose pose);
    // Whether a pose's parts can come from pictures: only while the cat sits where it always
    // sits (no hop, no purring shake).
    static bool covers(const CatPose& pose);

    // Paints `cat`'s frame into a target of `size` at `pixelRatio` device pixels a point, taking
    // what it can from pictures. The cat's pose should be snapped first: a tail or body picture
    // is that of the nearest step. A target whose pixels do not lie on whole pixels of the
    // painter's grid gets the frame painted whole.
    void draw(QPainter& painter, const CatPainter& cat, QSizeF size, double pixelRatio);

    int tailPictures() const { return int(tails_.size()); }
    int bodyPictures() const { return int(bodies_.size()); }
    // How many pictures were painted, of tails and of faces.
    int painted() const { return painted_; }
    // How many frames took their face from a picture.
    int facesCopied() const { return facesCopied_; }

private:
    static bool landsOnWholePixels(const QPainter& painter, double pixelRatio);
    struct Picture {
        QImage image; // cropped to what the part covers, at the target's pixel ratio
        QPoint at;    // its top-left corner, in device pixels of the target
    };
    // Paints one layer of `cat` alone and keeps the part of it that is not empty.
    Picture paint(const CatPainter& cat, void (CatPainter::*layer)(QPainter&, QSizeF) const);
    void copy(QPainter& painter, const Picture& picture) const;
    // The pose with only what the face shows: two poses with the same face give the same key.
    static CatPose faceOf(const CatPose& pose);

    std::optional<Picture> ground_;
    std::unordered_map<int, Picture> tails_;
    // By breath step, whether the body lies asleep, and whether a front paw is raised.
    std::map<std::tuple<int, bool, bool>, Picture> bodies_;
    std::optional<CatPose> lastFace_;
    std::optional<Picture> face_;
    QSizeF size_;
    double pixelRatio_ = 0;
    int painted_ = 0;
    int facesCopied_ = 0;
};

} // namespace zelvane
