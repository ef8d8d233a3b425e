// Where a window of the program's own opens: over the window the user is working in, not at
// the corner of the screen where a window without a place of its own would land.
#pragma once

class QWidget;

namespace zelvane::WindowPlacement {

// Moves `window` so that it stands centred over `over`, kept on the screen that shows `over`.
// `window` has its size already; it is placed, never resized.
void centreOver(QWidget& window, const QWidget& over);

} // namespace zelvane::WindowPlacement
