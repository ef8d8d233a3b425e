/*
 * Finds and starts a disk utility through two replaceable functions, held in a static that
 * `systemLayer` fills on first use.
 */
#include "Zelvane/Platform/DiskUtility.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace zelvane::DiskUtility {

Layer systemLayer() {
    Layer system;
    system.find = []() -> std::optional<QString> {
        // The order is the preference: with both installed, "gnome-disks" is returned.
        for (const char* name : {"gnome-disks", "partitionmanager"}) {
            const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (!found.isEmpty()) return found;
        }
        return std::nullopt;
    };
    system.start = [](const QString& program) { return QProcess::startDetached(program, QStringList()); };
    return system;
}

Layer& layer() {
    static Layer inUse = systemLayer();
    return inUse;
}

bool isInstalled() { return layer().find().has_value(); }

bool launch() {
    // Searched anew at each launch, not remembered from `isInstalled`; without a program, `start`
    // is not called.
    const auto program = layer().find();
    return program && layer().start(*program);
}

} // namespace zelvane::DiskUtility
