// The desktop's disk utility, which the menus offer to launch: GNOME Disks, else KDE Partition
// Manager. Finding and starting it goes through a layer that tests replace, so nothing is
// launched by a test.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace zelvane::DiskUtility {

struct Layer {
    // The program to start, when one is installed.
    std::function<std::optional<QString>()> find;
    // Starts it detached; false when it could not be started.
    std::function<bool(const QString& program)> start;
};

// Looks for "gnome-disks", then "partitionmanager", on the PATH.
Layer systemLayer();
// The layer in use; the system's unless a test put its own.
Layer& layer();

bool isInstalled();
// Starts the installed disk utility; false when there is none or it did not start.
bool launch();

} // namespace zelvane::DiskUtility
