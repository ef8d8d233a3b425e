/*
 * Tools run through one replaceable function, kept in a static that `runnerLock` guards: `run`
 * calls a copy of it, and `setRunner` swaps it.
 */
#include "Zelvane/Platform/CommandRunner.h"

#include <QProcess>

#include <mutex>

namespace zelvane::CommandRunner {
namespace {
std::mutex runnerLock;
Runner& currentRunner() {
    static Runner runner = runProcess;
    return runner;
}
} // namespace

std::optional<Result> runProcess(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) return std::nullopt;
    process.waitForFinished(-1);
    Result result;
    // An exit code means something only after a normal exit, so a crashed tool gives -1, along
    // with what it had printed.
    result.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    return result;
}

std::optional<Result> run(const QString& program, const QStringList& arguments) {
    Runner runner;
    {
        // Held for the copy only: kept during the call, it would make other runs and `setRunner`
        // wait for a slow tool.
        std::lock_guard lock(runnerLock);
        runner = currentRunner();
    }
    return runner(program, arguments);
}

void setRunner(Runner runner) {
    std::lock_guard lock(runnerLock);
    currentRunner() = std::move(runner);
}

void resetRunner() { setRunner(runProcess); }

} // namespace zelvane::CommandRunner
