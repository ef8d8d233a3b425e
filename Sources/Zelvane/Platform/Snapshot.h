// Local snapshots of a volume hold space a scan cannot see. This lists them with the
// system's snapshot tool and turns the deletable ones into deletion commands.
#pragma once

#include "Zelvane/Platform/ToolProcess.h"

#include <QString>
#include <QStringList>
#include <QList>

namespace zelvane {

struct Snapshot {
    QString name;

    bool operator==(const Snapshot&) const = default;

    static QList<Snapshot> parse(const QString& toolOutput);
    // Blocking; run it off the main thread. Empty when the tool is missing or says nothing.
    static QList<Snapshot> list(const QString& volumePath, const ToolProcess::Runner& run = ToolProcess::standardOutput);
    static QStringList deletionCommands(const QList<Snapshot>& snapshots);
};

} // namespace zelvane
