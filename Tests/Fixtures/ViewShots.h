// Renders a widget offscreen on the window's background, as the screen would show it, and
// keeps the picture as a PNG in the folder named by ZELVANE_SHOTS when that is set.
#pragma once

#include "Zelvane/UI/Theme.h"

#include <QImage>
#include <QWidget>

namespace zelvane::fixtures {

inline QImage rendered(QWidget& view, QSize size) {
    view.resize(size);
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Theme::background());
    view.render(&image);
    return image;
}

// How many pixels of `area` differ from `ground`: what was painted there.
inline int inkIn(const QImage& image, QRect area, QColor ground) {
    int ink = 0;
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) ink += image.pixelColor(x, y) != ground;
    }
    return ink;
}

// True unless a picture was asked for and could not be written.
inline bool keepShot(QWidget& view, QSize size, const QString& name) {
    const QString folder = qEnvironmentVariable("ZELVANE_SHOTS");
    return folder.isEmpty() || rendered(view, size).save(folder + "/" + name);
}

} // namespace zelvane::fixtures
