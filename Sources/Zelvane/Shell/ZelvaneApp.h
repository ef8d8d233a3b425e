// The windowed application: the main window, the settings window, the menus and the
// delegate, wired together.
#pragma once

#include "Zelvane/UI/Asker.h"
#include "Zelvane/UI/DialogAsker.h"

#include <QList>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

namespace zelvane {

class AppCommands;
class AppDelegate;
class MainWindow;
class SettingsWindow;

class ZelvaneApp {
public:
    // Needs the QApplication to exist.
    ZelvaneApp();
    ~ZelvaneApp();

    MainWindow& mainWindow() { return *mainWindow_; }
    SettingsWindow& settingsWindow() { return *settingsWindow_; }
    AppCommands& commands() { return *commands_; }
    AppDelegate& delegate() { return *delegate_; }

    // Shows the main window, runs the launch steps and opens the items given at start.
    void launch(const QList<QUrl>& openedItems);

    // The items named on the command line: paths or file URLs. Paths are taken as the bytes
    // given, so a name that is not UTF-8 still names its folder.
    static QList<QUrl> openedItems(const std::vector<std::string>& arguments, const std::string& workingDirectory);
    static QList<QUrl> openedItems(const QStringList& arguments, const QString& workingDirectory);

    // The application's names, its dark look and its fonts; needs the QApplication to exist.
    static void prepare();
    static int run(int argc, char* argv[]);

private:
    // Questions go on the screen for as long as the application lives.
    DialogAsker asker_;
    Asker::Installed askerInstalled_{asker_};
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<SettingsWindow> settingsWindow_;
    std::unique_ptr<AppDelegate> delegate_;
    AppCommands* commands_ = nullptr; // owned by the main window's menu bar
};

} // namespace zelvane
