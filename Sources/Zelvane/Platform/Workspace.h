// Opening applications and places through the desktop.
#pragma once

#include <QIcon>
#include <QString>

#include <string>

namespace zelvane::Workspace {

// Opens the application at that path with the desktop's default handler; a path that does
// not exist opens nothing, and no outcome is reported.
void openApplication(const QString& path);

// The file URI of a path given as the file system's bytes. Every byte outside the unreserved
// set is percent-encoded, so a name that is not valid UTF-8 still names its own file.
QString fileUri(const std::string& path);

// The icon the desktop shows for the item at that path: a drive for a mount point, the file
// manager's icon for any other folder or file.
QIcon icon(const std::string& path);

// Selects the item in the file manager; without a file manager that answers, opens the folder
// that holds it. No outcome is reported.
void revealInFileManager(const std::string& path);

// Starts x-terminal-emulator in a session of its own with that folder as its working
// directory, handed to the system as bytes. False when it could not be started.
bool openTerminal(const std::string& folder);

} // namespace zelvane::Workspace
