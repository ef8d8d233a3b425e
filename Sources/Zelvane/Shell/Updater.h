// Software updates and the About panel. This platform has no update framework the
// application could hand its updates to, so there is never a controller: the wrapper
// reports that no check can start, and "Check for Updates…" stays disabled for the run.
#pragma once

#include <QObject>

namespace zelvane {

class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
public:
    static Updater& shared();

    // Whether a user-started check may begin now.
    bool canCheck() const { return canCheck_; }
    bool hasController() const { return false; }

    // Starts a user-started check; without a controller it does nothing.
    void checkForUpdates();

    // Shows the About panel and brings it to the front; a second call reuses the same panel.
    static void showAbout();

signals:
    void canCheckChanged(bool canCheck);

private:
    Updater() = default;
    bool canCheck_ = false;
};

} // namespace zelvane
