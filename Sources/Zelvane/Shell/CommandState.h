// What the menus and the quit guard read of the application state, taken fresh at every
// evaluation, so titles and enabled items always follow the state as it is.
#pragma once

#include <optional>

namespace zelvane {

struct CommandState {
    enum class SourceKind { volume, folder, cloud };
    enum class Visualization { sunburst, treemap, flow };

    // The open source.
    struct Source {
        SourceKind kind = SourceKind::folder;
        bool hasTree = false;     // its scan has produced a root
        bool isAdminScan = false; // its last scan ran as administrator
    };

    // The folder shown in the report.
    struct Folder {
        bool hasParent = false;
        bool hasPath = false;
    };

    std::optional<Source> active;
    std::optional<Folder> current;
    bool collectorEmpty = true;
    bool isDeleting = false;
    bool anySessionScanning = false; // a rescan of one folder does not count
    Visualization visualization = Visualization::sunburst;
    bool is3D = false;
    bool canGoBack = false;
    bool canGoForward = false;
    bool canCheckForUpdates = false;
    bool hasDiskUtility = false; // the desktop has a disk utility to launch
};

} // namespace zelvane
