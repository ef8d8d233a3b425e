/*
 * Drives the cat with a few timers that pose() checks against the caller's time. Each call first
 * moves the act on (a pending act, the end of an act, or a new pick), then computes the pose from
 * how far the act has run, and layers twitches, the eased gaze and blinks on top. The timers, the
 * act and the gaze carry over between calls, so a pose depends on the calls before it as well as
 * on t.
 */
#include "Zelvane/Report/CatBrain.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <utility>

namespace zelvane {

namespace {

using Act = CatBrain::Act;

// The acts an idle cat picks from, with their weights (14 in all); joy comes only on demand.
constexpr std::array<std::pair<Act, int>, 6> weights{{
    {Act::purr, 3}, {Act::groom, 3}, {Act::yawn, 2}, {Act::lookAround, 3}, {Act::slowBlink, 2}, {Act::sleep, 1},
}};
// Must equal the sum of the weights above, or pick() no longer follows them.
constexpr int weightSum = 14;

} // namespace

// std::function needs a copyable callable, so the engine is held by a shared pointer; copies of
// the returned function draw from one common sequence.
CatBrain::Random CatBrain::systemRandom() {
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    // The upper bound one step past 1 makes the interval closed, as the draws are specified.
    return [engine] { return std::uniform_real_distribution<double>(0.0, std::nextafter(1.0, 2.0))(*engine); };
}

// Idle has no entry, because its length comes from nextAct and not from this table.
const CatBrain::Lengths& CatBrain::lengths() {
    static const Lengths table = [] {
        Lengths l;
        const auto set = [&l](Act act, double seconds) { l.seconds[static_cast<int>(act)] = seconds; };
        set(Act::purr, 3.2);
        set(Act::yawn, 2.2);
        set(Act::groom, 3.4);
        set(Act::lookAround, 2.8);
        set(Act::slowBlink, 1.4);
        set(Act::sleep, 9.0);
        set(Act::joy, 1.6);
        return l;
    }();
    return table;
}

CatBrain::CatBrain() : CatBrain(systemRandom()) {}

CatBrain::CatBrain(Random random) : random_(std::move(random)) {}

// The clamp keeps a supplied generator that strays outside [0, 1] from leaving the range.
double CatBrain::uniform(double from, double to) {
    return from + (to - from) * std::clamp(random_(), 0.0, 1.0);
}

// Walks the table, taking off each weight until the draw falls inside one. A draw of 0.5 gives 7;
// purr leaves 4, groom leaves 1, and 1 is below yawn's 2. A draw of exactly 1 would give 14, hence
// the cap at 13.
CatBrain::Act CatBrain::pick() {
    int r = std::min(static_cast<int>(uniform(0, 1) * weightSum), weightSum - 1);
    for (const auto& [candidate, weight] : weights) {
        if (r < weight) return candidate;
        r -= weight;
    }
    return weights.back().first;
}

// The mood and the speaking flag have no influence on the pose.
CatPose CatBrain::pose(double t, Mood, std::optional<QPointF> pointer, bool) {
    return pose(t, pointer);
}

CatPose CatBrain::pose(double t, std::optional<QPointF> pointer) {
    constexpr double pi = std::numbers::pi;
    const double dt = t - lastTime;
    lastTime = t;
    // The first frame sets the timers relative to the caller's clock, which may start at any
    // value; otherwise every timer could be due at once.
    if (nextBlink == 0) {
        nextAct = t + 2.5;
        nextBlink = t + 1.2;
        nextTwitch = t + 3.0;
    }

    // A pending act cuts short whatever is running. Without one, an act has to return to idle and
    // wait 2.5 to 6.5 seconds before the next is picked.
    if (pending) {
        act = *pending;
        actStart = t;
        actLength = lengths().of(act);
        pending.reset();
    } else if (act != Act::idle && t > actStart + actLength) {
        act = Act::idle;
        nextAct = t + uniform(2.5, 6.5);
    } else if (act == Act::idle && t > nextAct) {
        act = pick();
        actStart = t;
        actLength = lengths().of(act);
    }

    // The length is 0 until the first act starts, so the test avoids dividing by zero.
    const double p = actLength > 0 ? std::clamp((t - actStart) / actLength, 0.0, 1.0) : 0.0;
    const double bell = std::sin(pi * p);
    // Rises over the first fifth of the act, holds at 1 and falls over the last fifth. Movements
    // scaled by it begin and end at zero, so they join the idle pose without a jump.
    const double env = std::min({p / 0.2, 1.0, (1 - p) / 0.2});
    const double sway = std::sin(1.7 * t) + 0.25 * std::sin(4.1 * t);

    if (t > nextTwitch) {
        twitchStart = t;
        twitchLeft = uniform(0, 1) < 0.5;
        nextTwitch = t + uniform(3.5, 9.0);
    }
    const double w = (t - twitchStart) / 0.32;
    // Two quick swings under an arch that is zero at both ends, lasting 0.32 seconds in one ear.
    const double twitch = (w >= 0 && w <= 1) ? 0.32 * std::sin(pi * w) * std::sin(4 * pi * w) : 0.0;

    CatPose pose = CatPose::resting();
    pose.tailSway = sway;
    pose.earLeft = 0.03 * std::sin(0.7 * t) + (twitchLeft ? twitch : 0.0);
    pose.earRight = 0.03 * std::sin(0.8 * t + 1) + (twitchLeft ? 0.0 : twitch);

    // A pointer 130 points to the right gives 0.5, and beyond 260 points the gaze goes no further.
    // Without a pointer the eyes drift slowly from side to side.
    QPointF target = pointer ? QPointF(std::clamp(pointer->x() / 260, -1.0, 1.0), std::clamp(pointer->y() / 260, -1.0, 1.0))
                             : QPointF(0.4 * std::sin(0.31 * t), 0.1);
    double tilt = 0;
    double jitterX = 0;
    double shiftY = 0;
    switch (act) {
    case Act::idle:
        break;
    case Act::purr:
        jitterX = 0.3 * std::sin(70 * t) * env;
        tilt += 0.12 * env;
        pose.contentEyes = env;
        pose.hearts = p;
        break;
    case Act::yawn:
        shiftY = -2.5 * env;
        pose.earLeft -= 0.15 * env;
        pose.earRight -= 0.15 * env;
        pose.eyeOpen = 1 - env;
        pose.mouthOpen = env;
        pose.tongue = 0.6 * env;
        break;
    case Act::groom:
        tilt += 0.16 * env;
        shiftY = 0.8 * std::sin(11 * t) * env;
        pose.contentEyes = 0.85 * env;
        pose.tongue = std::max(std::sin(11 * t), 0.0) * env;
        pose.paw = env;
        break;
    case Act::lookAround:
        tilt += 0.08 * std::sin(2 * pi * p);
        // Replaces the pointer as the target, so the cat looks away from the mouse during this
        // act.
        target = QPointF(1.1 * std::sin(2 * pi * p), -0.25);
        break;
    case Act::slowBlink:
        pose.eyeOpen = 1 - 0.92 * bell;
        break;
    case Act::sleep:
        pose.bodyDrop = 1.2 * env;
        tilt += 0.1 * env;
        shiftY = 4 * env;
        pose.eyeOpen = 1 - env;
        pose.tailSway = sway * (1 - 0.8 * env);
        pose.sleep = env;
        target = QPointF(0, 0);
        break;
    case Act::joy:
        // Two hops, the second lower: the lift is 6.3 at p = 0.25 and 4.9 at p = 0.75.
        pose.lift = 7 * std::abs(std::sin(2 * pi * p)) * (1 - 0.4 * p);
        pose.earLeft -= 0.15;
        pose.earRight -= 0.15;
        pose.contentEyes = 1;
        pose.hearts = p;
        break;
    }

    // The gaze covers a share of the remaining way that grows with the frame time: about 0.12 at
    // 60 frames a second, all of it from 1/7 second on. If time stands still or runs back, the
    // gaze holds.
    const double k = dt <= 0 ? 0.0 : std::min(7 * std::min(dt, 0.25), 1.0);
    gaze += k * (target - gaze);

    if (t > nextBlink) {
        blinkStart = t;
        const double gap = uniform(2.2, 6.0);
        // About 15 in 100 gaps shrink to 0.15 of their length, 0.33 to 0.9 seconds, which gives a
        // quick second blink.
        nextBlink = t + gap * (uniform(0, 1) < 0.15 ? 0.15 : 1.0);
    }
    const double b = (t - blinkStart) / 0.16;
    // Multiplying lays the blink over the act's own eye opening, so eyes closed by sleep stay
    // closed.
    if (b >= 0 && b <= 1) pose.eyeOpen *= 1 - std::sin(pi * b);

    pose.breathe = std::sin(2 * pi * t / (act == Act::sleep ? 5.0 : 3.3));
    pose.headTilt = tilt + 0.05 * gaze.x();
    pose.headShift = QPointF(1.4 * gaze.x(), shiftY);
    pose.gaze = gaze;
    pose.jitter = QPointF(jitterX, 0);
    return pose;
}

} // namespace zelvane
