/*
 * Builds the windowed shell and starts Qt's event loop. The constructor makes both windows first,
 * hands the delegate its hooks, and then binds the menu commands to the updater, the settings
 * window and the delegate. `run` keeps a fixed order: the QApplication, the theme, the shell, then
 * `launch` with the command line's words turned into file URLs.
 */
#include "Zelvane/ZelvaneApp.h"

#include "Zelvane/AppCommands.h"
#include "Zelvane/AppDelegate.h"
#include "Zelvane/AutoScan.h"
#include "Zelvane/Platform/Workspace.h"
#include "Zelvane/Updater.h"
#include "Zelvane/Views/MainWindow.h"
#include "Zelvane/Views/SettingsWindow.h"
#include "Zelvane/Views/Theme.h"

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QRegularExpression>

namespace zelvane {

ZelvaneApp::ZelvaneApp()
    : mainWindow_(std::make_unique<MainWindow>()), settingsWindow_(std::make_unique<SettingsWindow>()) {
    // Captures nothing, so the delegate's hooks and the menus can each hold a copy, and each call
    // asks the updater afresh.
    const auto state = [] {
        CommandState s;
        s.canCheckForUpdates = Updater::shared().canCheck();
        return s;
    };

    AppDelegate::Hooks hooks;
    hooks.state = state;
    hooks.registerDefaults = [] { AutoScan::registerDefaults(); };
    hooks.refreshIfEnabled = [] { AutoScan::refreshIfEnabled(); };
    delegate_ = std::make_unique<AppDelegate>(std::move(hooks));
    delegate_->watch(mainWindow_.get());
    delegate_->watch(settingsWindow_.get());

    commands_ = new AppCommands(mainWindow_->menuBar(), mainWindow_->menuBar());
    commands_->setStateSource(state);
    using Command = AppCommands::Command;
    commands_->setAction(Command::about, [] { Updater::showAbout(); });
    commands_->setAction(Command::checkForUpdates, [] { Updater::shared().checkForUpdates(); });
    // Holds `this`, as the quit action does, so the object must stay at its address while the
    // menus can fire.
    commands_->setAction(Command::settings, [this] { settingsWindow_->present(); });
    commands_->setAction(Command::quit, [this] { delegate_->quit(); });
    commands_->setAction(Command::launchDiskUtility,
                         [] { Workspace::openApplication("/System/Applications/Utilities/Disk Utility.app"); });
    QObject::connect(&Updater::shared(), &Updater::canCheckChanged, commands_, &AppCommands::refresh);
}

ZelvaneApp::~ZelvaneApp() = default;

void ZelvaneApp::launch(const QList<QUrl>& items) {
    mainWindow_->show();
    delegate_->applicationDidFinishLaunching(mainWindow_.get());
    delegate_->open(items);
}

QList<QUrl> ZelvaneApp::openedItems(const QStringList& arguments, const QString& workingDirectory) {
    QList<QUrl> urls;
    // Index 0 is the program itself. Options are passed over, so a file named "-x" has to be given
    // as "./-x".
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if (word.isEmpty() || word.startsWith('-')) continue;
        // A word with a scheme is a URL; only file URLs name something that can be scanned.
        static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]*://");
        if (scheme.match(word).hasMatch()) {
            if (const QUrl url(word); url.isLocalFile()) urls.append(url);
            continue;
        }
        // With "/work" as the working directory, "a/../b" becomes "/work/b"; an absolute word
        // ignores that directory.
        urls.append(QUrl::fromLocalFile(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(word))));
    }
    return urls;
}

int ZelvaneApp::run(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Ombrell");
    QApplication::setApplicationName("Zelvane");
    QApplication::setApplicationVersion(ZELVANE_VERSION);
    // The delegate decides when closing a window ends the application.
    QApplication::setQuitOnLastWindowClosed(false);
    Theme::apply();

    // Declared after `app`, so its widgets are built once the QApplication exists and are
    // destroyed before it.
    ZelvaneApp shell;
    shell.launch(openedItems(QApplication::arguments(), QDir::currentPath()));
    return QApplication::exec();
}

} // namespace zelvane
