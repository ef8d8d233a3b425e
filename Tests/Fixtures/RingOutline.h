// The closed outline of a ring sector about `c`, between radii `inner` and `outer` and angles
// `from` and `to` in radians: out along the outer arc, back along the inner one, 40 steps each.
// A shape with curved and straight edges, crossing rows and columns at every slope, for tests of
// the fillers.
#pragma once

#include <QPointF>

#include <cmath>
#include <vector>

namespace zelvane::fixtures {

inline std::vector<QPointF> ringOutline(QPointF c, double inner, double outer, double from, double to) {
    std::vector<QPointF> points;
    for (int i = 0; i <= 40; ++i) {
        const double a = from + (to - from) * i / 40;
        points.emplace_back(c.x() + std::cos(a) * outer, c.y() + std::sin(a) * outer);
    }
    for (int i = 40; i >= 0; --i) {
        const double a = from + (to - from) * i / 40;
        points.emplace_back(c.x() + std::cos(a) * inner, c.y() + std::sin(a) * inner);
    }
    return points;
}

} // namespace zelvane::fixtures
