/*
 * Turns the text that tmutil prints into snapshot entries, and those entries into commands that
 * would delete them. Listing runs the tool and passes its output to the parser, which trims spaces
 * and tabs and keeps the lines that begin with "com.". Building the commands is a separate step
 * that only makes text and runs nothing.
 */
#include "Zelvane/Platform/Snapshot.h"

#include <QFile>
#include <QRegularExpression>

namespace zelvane {

QList<Snapshot> Snapshot::parse(const QString& toolOutput) {
    static const QRegularExpression lineBreaks("\r\n|[\n\v\f\r\u0085\u2028\u2029]");
    QList<Snapshot> snapshots;
    for (const QString& rawLine : toolOutput.split(lineBreaks, Qt::SkipEmptyParts)) {
        qsizetype start = 0;
        qsizetype end = rawLine.size();
        while (start < end && (rawLine[start] == ' ' || rawLine[start] == '\t')) ++start;
        while (end > start && (rawLine[end - 1] == ' ' || rawLine[end - 1] == '\t')) --end;
        const QString line = rawLine.mid(start, end - start);
        if (line.startsWith("com.")) snapshots.append({line});
    }
    return snapshots;
}

QList<Snapshot> Snapshot::list(const QString& volumePath, const ToolProcess::Runner& run) {
    const auto output = run("/usr/bin/tmutil", {"listlocalsnapshots", QFile::encodeName(volumePath).toStdString()});
    if (!output) return {};
    return parse(QString::fromUtf8(*output));
}

QStringList Snapshot::deletionCommands(const QList<Snapshot>& snapshots) {
    static const QRegularExpression stamp(R"(\d{4}-\d{2}-\d{2}-\d{6})");
    QStringList commands;
    for (const Snapshot& snapshot : snapshots) {
        if (!snapshot.name.startsWith("com.apple.TimeMachine.")) continue;
        // Only the date stamp goes into the command:
        // "com.apple.TimeMachine.2024-01-02-030405.local" yields "/usr/bin/tmutil
        // deletelocalsnapshots 2024-01-02-030405". A name without a stamp gives no command.
        const auto match = stamp.match(snapshot.name);
        if (!match.hasMatch()) continue;
        commands.append("/usr/bin/tmutil deletelocalsnapshots " + match.captured(0));
    }
    return commands;
}

} // namespace zelvane
