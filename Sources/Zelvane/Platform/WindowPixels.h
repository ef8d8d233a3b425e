// Pixels put straight onto a top-level window's surface on the display, past the toolkit's
// backing store. Before Qt paints over a part of its shared image that it last sent to an X
// server, it waits for the server to have read it: a round trip and two thread wake-ups. For a
// small picture that changes thirty times a second that wait costs more than painting it; a
// plain image put is copied into the request and needs no wait.
// Only on an X display; elsewhere `put` answers false and the caller paints as usual.
#pragma once

#include <QImage>
#include <QPoint>

class QWindow;

namespace zelvane::WindowPixels {

// Puts `image` (32 bits a pixel, premultiplied or opaque, in the window's device pixels) with
// its top-left corner at device pixel `at` of `window`. False where it cannot: not an X display,
// a window without a surface, a depth or byte order the image does not match.
bool put(QWindow* window, const QImage& image, QPoint at);

} // namespace zelvane::WindowPixels
