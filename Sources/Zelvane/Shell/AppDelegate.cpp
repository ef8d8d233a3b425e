#include "Zelvane/Shell/AppDelegate.h"

#include "Zelvane/Shell/Updater.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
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
    hooks_.scanFolder(urls.first().toLocalFile());
}

std::unique_ptr<QMessageBox> AppDelegate::quitAlert(bool isDeleting) {
    auto alert = std::make_unique<QMessageBox>();
    alert->setIcon(QMessageBox::Warning);
    alert->setText(isDeleting ? "File deletion in progress" : "Scanning in progress");
    alert->setInformativeText(isDeleting ? "If you quit now, some files will not be deleted."
                                         : "If you quit now, the scan will not be completed.");
    QPushButton* cancel = alert->addButton("Cancel", QMessageBox::RejectRole);
    cancel->setObjectName("cancel");
    QPushButton* quit = alert->addButton("Quit Anyway", QMessageBox::AcceptRole);
    quit->setObjectName("quitAnyway");
    quit->setAutoDefault(false); // Return means "Cancel" even while this button has the focus
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    return alert;
}

AppDelegate::Reply AppDelegate::shouldTerminate() {
    const CommandState state = hooks_.state();
    if (!state.isDeleting && !state.anySessionScanning) return Reply::terminateNow;
    const std::unique_ptr<QMessageBox> alert = quitAlert(state.isDeleting);
    alert->exec();
    // Only the second button quits; closing the alert any other way keeps the application.
    const QAbstractButton* chosen = alert->clickedButton();
    return chosen != nullptr && chosen->objectName() == "quitAnyway" ? Reply::terminateNow : Reply::cancel;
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
