// Runs a system tool and hands back what it printed on standard output. Callers that read
// tools which may be missing here (tmutil, mdfind, systemctl) go through it, so tests can feed
// the tool's output instead of running it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelvane::CommandRunner {

struct Result {
    int exitStatus = 0;
    QByteArray standardOutput;
};

// None when the tool cannot be started. Blocking: call it off the main thread.
using Runner = std::function<std::optional<Result>(const QString& program, const QStringList& arguments)>;

std::optional<Result> run(const QString& program, const QStringList& arguments);

// The real runner: starts the program, drains standard error without keeping it, and waits
// for the end.
std::optional<Result> runProcess(const QString& program, const QStringList& arguments);

void setRunner(Runner runner);
void resetRunner();

} // namespace zelvane::CommandRunner
