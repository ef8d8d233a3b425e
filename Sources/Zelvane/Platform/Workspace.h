// Opening applications and places through the desktop.
#pragma once

#include <QString>

namespace zelvane::Workspace {

// Opens the application at that path with the desktop's default handler; a path that does
// not exist opens nothing, and no outcome is reported.
void openApplication(const QString& path);

} // namespace zelvane::Workspace
