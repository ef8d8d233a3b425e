// What the view tests share: an app state on a machine of their own making, and pictures of a
// view written where ZELVANE_SHOT_DIR names (nothing is written without it).
#pragma once

#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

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
