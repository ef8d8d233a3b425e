// Runs one shell command with administrator rights. The program holds no privileges of its
// own: each privileged operation is a single command handed to the system's elevation tool,
// which asks the user. Callers quote every path inside the command with `quoted`.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace zelvane::Admin {

using Completion = std::function<void(bool success, const QString& output)>;

// The AppleScript statement that asks for administrator rights for `command`, with the
// prompt shown to the user; backslashes and double quotes are escaped for the string literal.
QString script(const QString& command, const QString& prompt);

// One shell word: enclosed in single quotes, each single quote inside written as '\''.
QString quoted(const QString& word);

// How a command gains administrator rights. The default asks through polkit
// ("pkexec /bin/sh -c COMMAND"); tests put a launcher in its place that runs the command as is.
struct Elevation {
    QString program;
    std::function<QStringList(const QString& command, const QString& prompt)> arguments;
    int dismissedStatus = -1; // the exit status that means the user dismissed the prompt
};
Elevation defaultElevation();
void setElevation(Elevation elevation);
void resetElevation();

// The program's own executable, which the administrator scan and deletion run as root; tests
// put the built program in place of the test's own.
QString executable();
void setExecutableOverride(QString path);

// Starts the command and returns its child process at once; the caller may keep it (through a
// QPointer: the process deletes itself after completing) to terminate it. The completion runs
// exactly once, on the main thread, never before `run` has returned. A dismissed prompt gives
// a failure whose output is `dismissedOutput`; a command that exits with the prompt's own status
// (the shell's "cannot run this program") is a plain failure.
QProcess* run(const QString& command, const QString& prompt, Completion completion);

// The whole output of a dismissed prompt, and nothing else: a failure whose output only holds
// "-128" somewhere (a folder's name, a message) is a failure like any other.
inline constexpr char dismissedOutput[] = "The administrator prompt was dismissed. (-128)";
bool wasDismissed(bool success, const QString& output);

} // namespace zelvane::Admin
