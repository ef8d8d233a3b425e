// Stand-ins for the machine under the application state in tests: no volumes, no mount
// watching, no app listing, and administrator commands run as they are, without a prompt.
#pragma once

#include "Zelvane/Platform/Admin.h"
#include "Zelvane/State/AppState.h"

namespace zelvane::fixtures {

inline AppState::Environment quietMachine(const QString& home) {
    AppState::Environment environment;
    environment.home = home;
    environment.mountedVolumes = [] { return std::vector<VolumeInfo>{}; };
    environment.eject = [](const QString&, QString& error) {
        error = "There is nothing to eject.";
        return false;
    };
    environment.mountTable.clear();
    environment.loadInstalledApps = false;
    return environment;
}

// Runs each command with /bin/sh; 126, as from the real prompt, means it was dismissed.
inline Admin::Elevation plainShell() {
    return {"/bin/sh", [](const QString& command, const QString&) { return QStringList{"-c", command}; }, 126};
}

} // namespace zelvane::fixtures
