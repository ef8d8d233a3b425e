// One moment of the rail cat: the animation values the painter draws, in the units of its
// 100 × 100 design box (angles in radians, the rest 0…1 unless said otherwise).
#pragma once

#include <QPointF>

namespace zelvane {

struct CatPose {
    double breathe = 0;     // −1…1, the body swells with it
    double lift = 0;        // 0…7, the whole cat hops up
    double bodyDrop = 0;    // 0…1.2, body and head sink
    QPointF jitter;         // sideways shaking while purring; y stays 0
    double headTilt = 0;    // about the neck point, clockwise on screen
    QPointF headShift;      // x follows the gaze; y dips (positive) or rises
    double earLeft = 0;     // positive folds an ear outwards, negative perks it up
    double earRight = 0;
    double eyeOpen = 0;     // a closed lid below 0.12
    double contentEyes = 0; // above 0.5: closed, contented arcs
    QPointF gaze;           // −1…1, where pupils and head look
    double mouthOpen = 0;
    double tongue = 0;
    double tailSway = 0;    // about −1.25…1.25
    double paw = 0;         // a front paw raised to the face
    double hearts = 0;      // progress of the floating hearts
    double sleep = 0;       // strength of the sleep marks

    // Sitting still, eyes open and straight ahead: what is drawn while motion is reduced.
    static CatPose resting() {
        CatPose pose;
        pose.eyeOpen = 1;
        return pose;
    }

    bool operator==(const CatPose&) const = default;
};

} // namespace zelvane
