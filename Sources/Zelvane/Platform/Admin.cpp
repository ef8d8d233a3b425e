#include "Zelvane/Platform/Admin.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>

namespace zelvane::Admin {
namespace {

QString escapedForAppleScript(QString text) {
    text.replace('\\', "\\\\");
    text.replace('"', "\\\"");
    return text;
}

Elevation& currentElevation() {
    static Elevation elevation = defaultElevation();
    return elevation;
}

QString& executableOverride() {
    static QString path;
    return path;
}

// The shell exits 126 when it cannot run the program it was given: the very status with which
// the prompt says the user dismissed it. So the command runs in a shell of its own, and that
// status of it comes back as a plain failure, leaving 126 to the prompt alone.
QString keepingDismissalApart(const QString& command) {
    return "/bin/sh -c " + quoted(command) +
           "; status=$?; if [ \"$status\" -eq 126 ]; then status=1; fi; exit \"$status\"";
}

} // namespace

QString executable() {
    return executableOverride().isEmpty() ? QCoreApplication::applicationFilePath() : executableOverride();
}

void setExecutableOverride(QString path) { executableOverride() = std::move(path); }

QString script(const QString& command, const QString& prompt) {
    return "do shell script \"" + escapedForAppleScript(command) + "\" with prompt \"" +
           escapedForAppleScript(prompt) + "\" with administrator privileges";
}

QString quoted(const QString& word) {
    QString inner = word;
    inner.replace('\'', "'\\''");
    return '\'' + inner + '\'';
}

Elevation defaultElevation() {
    // pkexec shows the desktop's own authentication dialog; its text is polkit's, not ours.
    return {"/usr/bin/pkexec",
            [](const QString& command, const QString&) { return QStringList{"/bin/sh", "-c", command}; }, 126};
}

void setElevation(Elevation elevation) { currentElevation() = std::move(elevation); }
void resetElevation() { currentElevation() = defaultElevation(); }

bool wasDismissed(bool success, const QString& output) { return !success && output == dismissedOutput; }

QProcess* run(const QString& command, const QString& prompt, Completion completion) {
    const Elevation& elevation = currentElevation();
    auto* process = new QProcess(QCoreApplication::instance());
    // One channel: the caller gets messages and errors mixed, as one text. QProcess drains the
    // pipe as the child writes, so a chatty child never blocks on a full pipe.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProgram(elevation.program);
    process->setArguments(elevation.arguments(keepingDismissalApart(command), prompt));

    auto done = std::make_shared<bool>(false);
    auto shared = std::make_shared<Completion>(std::move(completion));
    const int dismissedStatus = elevation.dismissedStatus;

    QObject::connect(process, &QProcess::finished, process,
                     [process, done, shared, dismissedStatus](int status, QProcess::ExitStatus exitStatus) {
                         if (*done) return;
                         *done = true;
                         QString output = QString::fromUtf8(process->readAll());
                         const bool success = exitStatus == QProcess::NormalExit && status == 0;
                         if (exitStatus == QProcess::NormalExit && status == dismissedStatus) {
                             output = dismissedOutput;
                         }
                         process->deleteLater();
                         (*shared)(success, output);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done, shared](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || *done) return;
        *done = true;
        const QString description = process->errorString();
        process->deleteLater();
        // Queued, so the completion never runs before `run` has returned.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [shared, description] { (*shared)(false, description); },
            Qt::QueuedConnection);
    });
    process->start();
    return process;
}

} // namespace zelvane::Admin
