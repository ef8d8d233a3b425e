#include "Zelvane/Shell/AppDelegate.h"

#include "Zelvane/Shell/Updater.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

namespace zelvane {

AppDelegate::AppDelegate(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {
    if (!hooks_.terminate) hooks_.terminate = [] { QCoreApplication::quit(); };
}

void AppDelegate::applicationDidFinishLaunching(QWidget* mainWindow) {
    // A Qt application is a foreground application with its own window already; what is left
    // is to bring that window to the front.
    if (mainWindow != nullptr) {
        mainWindow->raise();
        mainWindow->activateWindow();
    }
    if (hooks_.registerDefaults) hooks_.registerDefaults();
    if (hooks_.refreshIfEnabled) hooks_.refreshIfEnabled();
    Updater::shared();
}

void AppDelegate::open(const QList<QUrl>& urls) {
    if (urls.isEmpty() || !hooks_.scanFolder || !urls.first().isLocalFile()) return;
    hooks_.scanFolder(localPath(urls.first()));
}

std::string AppDelegate::localPath(const QUrl& url) {
    // The decoded forms turn bytes that are not UTF-8 into U+FFFD; the encoded form keeps them.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

Asker::Question AppDelegate::quitQuestion(bool isDeleting) {
    return {isDeleting ? "File deletion in progress" : "Scanning in progress",
            isDeleting ? "If you quit now, some files will not be deleted." : "If you quit now, the scan will not be completed.",
            "Quit Anyway", Asker::Look::warning};
}

AppDelegate::Reply AppDelegate::shouldTerminate() {
    const CommandState state = hooks_.state();
    if (!state.isDeleting && !state.anySessionScanning) return Reply::terminateNow;
    // Only the second button quits; closing the alert any other way keeps the application.
    return Asker::current().confirm(quitQuestion(state.isDeleting)) ? Reply::terminateNow : Reply::cancel;
}

void AppDelegate::quit() {
    if (shouldTerminate() == Reply::terminateNow) hooks_.terminate();
}

void AppDelegate::watch(QWidget* window) {
    windows_.append(window);
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, [this, window] { windows_.removeAll(window); });
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
    for (QWidget* other : windows_)
        if (other != watched && other->isVisible()) return false;
    if (!shouldTerminateAfterLastWindowClosed()) return false;
    if (shouldTerminate() == Reply::cancel) {
        event->ignore();
        return true;
    }
    hooks_.terminate();
    return false;
}

} // namespace zelvane
