// A home folder of real files in the test's private world, scanned into an application state
// as the window does: where every test of a view over a tree begins.
#pragma once

#include "Fixtures/AppFixtures.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/State/ScanSession.h"

#include <QSettings>
#include <QTest>

#include <functional>
#include <memory>

namespace zelvane::fixtures {

class ScannedHome {
public:
    QtTestEnvironment environment;
    QString home = environment.home();
    std::unique_ptr<AppState> state;
    ScanSession* session = nullptr;
    // Makes the deleter of each new state; the system's when unset.
    std::function<std::unique_ptr<Deleter>()> makeDeleter;

    // Empties the home folder and the settings, lets `make` write the files, then scans the
    // home as an opened source, on a quiet machine that `adjust` may change first. False when a
    // file could not be written or the scan failed.
    bool scan(const std::function<bool(const QString& home)>& make,
              const std::function<void(AppState::Environment&)>& adjust = {}) {
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        QSettings().clear();
        if (!make(home)) return false;
        AppState::Environment machine = quietMachine(home);
        if (adjust) adjust(machine);
        state = std::make_unique<AppState>(machine, AppState::Models{}, makeDeleter ? makeDeleter() : nullptr);
        state->scanFolder(home);
        session = state->active();
        if (!(session && QTest::qWaitFor([this] { return !session->isScanning(); }, 30000) && session->root())) return false;
        // The rulebook's findings follow in the event loop's next turn.
        QCoreApplication::sendPostedEvents();
        return true;
    }

    // The scanned node at a path below the home folder.
    FileNode::Ptr node(const QString& relative) const {
        return session->root()->node((home + "/" + relative).toStdString());
    }

    void reset() {
        state.reset();
        session = nullptr;
    }
};

} // namespace zelvane::fixtures
