// The application's delegate: the launch steps, items opened with the program, quitting when
// the last window closes, and the quit guard that asks before a deletion or a scan is cut off.
#pragma once

#include "Zelvane/Shell/CommandState.h"
#include "Zelvane/UI/Asker.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <string>

class QWidget;

namespace zelvane {

class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<CommandState()> state = [] { return CommandState{}; };
        // The path as the file system's bytes; absent: opened items are ignored.
        std::function<void(const std::string& path)> scanFolder;
        std::function<void()> registerDefaults;               // launch steps run when present
        std::function<void()> refreshIfEnabled;
        std::function<void()> terminate;                      // ends the event loop
    };

    enum class Reply { terminateNow, cancel };

    explicit AppDelegate(Hooks hooks, QObject* parent = nullptr);

    // Brings the window to the front and runs the steps that follow a finished launch.
    void applicationDidFinishLaunching(QWidget* mainWindow);

    // Scans the first item when there is one; `scanFolder` reports an item it cannot scan.
    void open(const QList<QUrl>& urls);

    bool shouldTerminateAfterLastWindowClosed() const { return true; }

    // The quit guard: asks only while files are deleted or a source scans.
    Reply shouldTerminate();

    // Quits through the guard (the "Quit" item).
    void quit();

    // Closing a watched window when no other is open quits the application through the guard.
    void watch(QWidget* window);

    static Asker::Question quitQuestion(bool isDeleting);
    // The path a file URL names, as the file system's bytes: a name that is not UTF-8 travels
    // percent-encoded and comes back whole.
    static std::string localPath(const QUrl& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Hooks hooks_;
    QList<QWidget*> windows_;
};

} // namespace zelvane
