// What the view tests share: an app state on a machine of their own making, and pictures of a
// view written where ZELVANE_SHOT_DIR names (nothing is written without it).
#pragma once

#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace zelvane::fixtures {

// The machine an app state sees: these volumes, the access probe's answer, no mount watching
// and no app loading. Changes to it show at the state's next refresh.
struct ViewMachine {
    std::vector<VolumeInfo> volumes;
    bool access = true;

    AppState::Environment environment(const QString& home) {
        AppState::Environment environment;
        environment.home = home;
        environment.mountedVolumes = [this] { return volumes; };
        environment.eject = [](const QString&, QString&) { return true; };
        environment.fullDiskAccess = [this] { return access; };
        environment.mountTable.clear();
        environment.loadInstalledApps = false;
        return environment;
    }
};

// The widget as it would show, at twice its size, on the window's backdrop.
inline QImage picture(QWidget& widget) {
    // Pending layout requests climb one level a turn, as the event loop would run them.
    for (int turn = 0; turn < 6; ++turn) QCoreApplication::sendPostedEvents();
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Theme::background());
    widget.render(&image);
    return image;
}

// The widget at its own size over a plain `backdrop` that stands in for what lies behind it
// (the window's glow, a sheet): the widget and its children paint, but nothing fills the
// widget's own background, so anything opaque they lay over the backdrop shows.
inline QImage overBackdrop(QWidget& widget, const QColor& backdrop) {
    for (int turn = 0; turn < 6; ++turn) QCoreApplication::sendPostedEvents();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(backdrop);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The colour in `image` that stands out most from `backdrop`: a text's or a symbol's ink.
inline QColor strongestInk(const QImage& image, const QColor& backdrop) {
    QColor ink = backdrop;
    int best = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - backdrop.red()) + std::abs(pixel.green() - backdrop.green()) +
                                 std::abs(pixel.blue() - backdrop.blue());
            if (distance > best) {
                best = distance;
                ink = pixel;
            }
        }
    }
    return ink;
}

inline void saveShot(const QImage& image, const QString& name) {
    const QString shots = qEnvironmentVariable("ZELVANE_SHOT_DIR");
    if (shots.isEmpty()) return;
    QDir().mkpath(shots);
    image.save(shots + "/" + name + ".png");
}

inline void saveShot(QWidget& widget, const QString& name) {
    if (!qEnvironmentVariableIsEmpty("ZELVANE_SHOT_DIR")) saveShot(picture(widget), name);
}

} // namespace zelvane::fixtures
