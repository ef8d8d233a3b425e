#include "Zelvane/Shell/Updater.h"

#include "Zelvane/Shell/AboutPanel.h"

#include <QPointer>

namespace zelvane {

Updater& Updater::shared() {
    // Never destroyed: a QObject must not outlive the application object at exit.
    static Updater* updater = new Updater;
    return *updater;
}

// With no controller on this platform there is no check to start.
void Updater::checkForUpdates() {}

void Updater::showAbout() {
    static QPointer<AboutPanel> panel;
    if (panel.isNull()) panel = new AboutPanel;
    panel->present();
}

} // namespace zelvane
