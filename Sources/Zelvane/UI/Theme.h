// The app-wide palette: every window is dark, whatever the desktop's own theme.
#pragma once

#include "ZelvaneCore/Layout/HSB.h"

#include <QColor>
#include <QPalette>
#include <QString>

namespace zelvane::Theme {

// The palette: one backdrop, translucent white layers and one warm accent. The layers are
// white with alpha, so over the backdrop they lighten it by their opacity and stacked they add up.
const QColor& background(); // the window's backdrop
const QColor& panel();      // white at 0.055: rows, cards and panels at rest
const QColor& panelHover(); // white at 0.1: a row or panel under the pointer
const QColor& hairline();   // white at 0.09: outlines and separators
const QColor& accent();     // the one highlight colour
const QColor& secondary();  // white at 0.58: subtitles, captions, explanations

// Primary text (white at 0.85) and the platform's standard red, green and orange, which some
// views name beside the palette.
const QColor& label();
const QColor& red();
const QColor& green();
const QColor& orange();

// The colour as a style sheet writes it: rgba(r, g, b, alpha).
QString css(const QColor& colour);

// A lighter shade made at the point of use: the colour with its opacity multiplied by `opacity`.
QColor faded(const QColor& colour, double opacity);

// A node's colour as hue, saturation and brightness, at an opacity, as every view shows it: the
// hue wraps (1 is red again), the rest is held within 0...1.
QColor colour(const HSB& hsb, double opacity = 1);

// The dark palette built from the colours above, for the whole application.
QPalette palette();
void apply();

} // namespace zelvane::Theme
