// The app-wide palette: every window is dark, whatever the desktop's own theme.
#pragma once

#include <QColor>
#include <QPalette>

namespace zelvane::Theme {

const QColor& background();
const QColor& accent();
const QColor& panelHover();

// The dark palette built from the colours above, for the whole application.
QPalette palette();
void apply();

} // namespace zelvane::Theme
