// Unmounts and ejects the device mounted at a path, through the system's volume manager
// (UDisks2 on the system bus), as the user's own file manager does.
#pragma once

#include <QString>

namespace zelvane::VolumeEject {

// False with a sentence in `error` when the volume could not be unmounted or ejected.
bool eject(const QString& mountPoint, QString& error);

} // namespace zelvane::VolumeEject
