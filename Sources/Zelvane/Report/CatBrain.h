// What the rail cat does from moment to moment: randomly timed acts between idle gaps,
// blinks, ear twitches and an eased gaze, turned into a pose for any given time. Plain
// numbers in and out (seconds on the caller's clock, a pointer offset in points), so it
// runs and is tested without any view. One caller at a time.
#pragma once

#include "Zelvane/Report/CatPose.h"

#include <QPointF>

#include <array>
#include <functional>
#include <optional>

namespace zelvane {

class CatBrain {
public:
    enum class Act { idle, purr, yawn, groom, lookAround, slowBlink, sleep, joy };
    // The cat's temper; it has only one so far and it changes nothing.
    enum class Mood { happy };

    // A uniformly random number in [0, 1]; every random choice of the brain comes from it.
    using Random = std::function<double()>;
    // Draws from a generator seeded by the system's entropy source.
    static Random systemRandom();

    // How long each act lasts, in seconds; an act without an entry lasts 1 s.
    struct Lengths {
        std::array<std::optional<double>, 8> seconds;
        std::optional<double> operator[](Act act) const { return seconds[static_cast<int>(act)]; }
        double of(Act act) const { return (*this)[act].value_or(1.0); }
    };
    static const Lengths& lengths();

    // At rest; randomness from the system's generator unless one is given.
    CatBrain();
    explicit CatBrain(Random random);

    // Advances the brain to `t` and returns the pose for that moment. `pointer` is the mouse
    // offset from the cat's gaze anchor in points, y downwards; none when it is unknown.
    CatPose pose(double t, std::optional<QPointF> pointer);
    CatPose pose(double t, Mood mood, std::optional<QPointF> pointer, bool speaking);

    Act act = Act::idle;
    double actStart = 0;
    double actLength = 0;
    double nextAct = 0;      // while idle: when the next act is drawn
    double nextBlink = 0;    // 0 also marks a brain that has not seen a frame yet
    double blinkStart = -10;
    double nextTwitch = 0;
    double twitchStart = -10;
    bool twitchLeft = true;
    QPointF gaze;            // the eased gaze
    double lastTime = 0;
    std::optional<Act> pending; // started by the next pose, ahead of everything else

private:
    double uniform(double from, double to);
    Act pick();

    Random random_;
};

} // namespace zelvane
