// A fill colour as hue, saturation and brightness, each from 0 to 1. Turning it into a
// display colour is left to whoever draws it.
#pragma once

namespace zelvane {

struct HSB {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;

    friend bool operator==(const HSB&, const HSB&) = default;
};

} // namespace zelvane
