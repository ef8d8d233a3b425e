// Points and rectangles for the chart layouts, so the core can hand out geometry without
// depending on a user-interface toolkit. Coordinates grow to the right and downwards.
#pragma once

namespace zelvane {

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    Point origin() const { return {x, y}; }

    // The same rectangle moved in by `by` on all four sides.
    Rect insetBy(double by) const { return {x + by, y + by, width - 2 * by, height - 2 * by}; }

    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace zelvane
