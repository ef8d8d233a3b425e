/*
 * Builds the windows, the delegate and the menu commands around the one shared AppState, and runs
 * the process from the command line to the event loop. Control starts in run(), which checks for a
 * display, creates the QApplication, calls prepare() and constructs a ZelvaneApp. The constructor
 * wires menu commands to calls on the state, and the state's change signals back to the commands,
 * so the menus follow the state without keeping a copy here. launch() then shows the main window
 * and passes on the folders that openedItems() read from the arguments.
 */
#include "Zelvane/Shell/ZelvaneApp.h"

#include "Zelvane/Shell/AppCommands.h"
#include "Zelvane/Shell/AppDelegate.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/Models/AutoScan.h"
#include "Zelvane/Platform/DiskUtility.h"
#include "Zelvane/Shell/Updater.h"
#include "Zelvane/Shell/MainWindow.h"
#include "Zelvane/Shell/RootView.h"
#include "Zelvane/Start/SettingsView.h"
#include "Zelvane/Start/SettingsWindow.h"
#include "Zelvane/Start/SpaceSheet.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QRegularExpression>

#include <cstdio>

namespace zelvane {

// The steps build on each other: the delegate needs its hooks filled, and RootView is handed the
// settings action, so the commands must exist by then. The change signals are connected last, when
// there is an action for refresh to act on.
ZelvaneApp::ZelvaneApp()
    : mainWindow_(std::make_unique<MainWindow>()), settingsWindow_(std::make_unique<SettingsWindow>()) {
    AppState& app = AppState::shared();
    SpaceSheet::follow(app);
    // The delegate's hooks and the menu commands both get a copy of this function, so they judge
    // by the same rules. It captures the shared AppState by reference and reads it afresh on each
    // call, which is why copies of it do not go stale.
    const auto state = [&app] {
        CommandState s;
        s.canCheckForUpdates = Updater::shared().canCheck();
        s.hasDiskUtility = DiskUtility::isInstalled();
        if (ScanSession* active = app.active()) {
            CommandState::Source source;
            source.kind = active->kind() == ScanSession::Kind::volume ? CommandState::SourceKind::volume
                          : active->kind() == ScanSession::Kind::cloud ? CommandState::SourceKind::cloud
                                                                       : CommandState::SourceKind::folder;
            source.hasTree = active->root() != nullptr;
            source.isAdminScan = active->isAdminScan();
            s.active = source;
        }
        // The two flags are whether the current folder has a parent to go up to, and whether it
        // has a path. The parent link is weak, so a parent that no longer exists counts as none.
        if (const auto& current = app.current()) {
            s.current = CommandState::Folder{current->parent.lock() != nullptr, current->path().has_value()};
        }
        s.collectorEmpty = app.collector().empty();
        s.isDeleting = app.isDeleting();
        // One scanning session is enough: the flag stays true once a session has set it.
        for (ScanSession* session : app.sessions()) s.anySessionScanning = s.anySessionScanning || session->isScanning();
        s.visualization = app.visualization() == AppState::Visualization::sunburst ? CommandState::Visualization::sunburst
                          : app.visualization() == AppState::Visualization::treemap
                              ? CommandState::Visualization::treemap
                              : CommandState::Visualization::flow;
        s.is3D = app.is3D();
        s.canGoBack = !app.backStack().empty();
        s.canGoForward = !app.forwardStack().empty();
        return s;
    };

    AppDelegate::Hooks hooks;
    hooks.state = state;
    hooks.scanFolder = [&app](const std::string& path) {
        // As the text scan does, a folder that cannot be scanned is named on standard error too.
        app.navigation().scanGivenFolder(path, [](const std::string& scanned) {
            const std::string line = "Cannot scan " + PathText::printable(scanned) + "\n";
            std::fputs(line.c_str(), stderr);
        });
    };
    hooks.registerDefaults = [] { AutoScan::registerDefaults(); };
    hooks.refreshIfEnabled = [] { AutoScan::refreshIfEnabled(); };
    delegate_ = std::make_unique<AppDelegate>(std::move(hooks));
    delegate_->watch(mainWindow_.get());
    settingsWindow_->setContent(new SettingsView(app));
    delegate_->watch(settingsWindow_.get());

    commands_ = new AppCommands(mainWindow_->menuBar(), mainWindow_->menuBar());
    commands_->setStateSource(state);
    using Command = AppCommands::Command;
    commands_->setAction(Command::about, [] { Updater::showAbout(); });
    commands_->setAction(Command::checkForUpdates, [] { Updater::shared().checkForUpdates(); });
    // This action and the quit action reach the window and the delegate through this object,
    // unlike the others, which use the shared state or static calls.
    commands_->setAction(Command::settings, [this] { settingsWindow_->present(mainWindow_.get()); });
    commands_->setAction(Command::quit, [this] { delegate_->quit(); });
    commands_->setAction(Command::launchDiskUtility, [] { DiskUtility::launch(); });
    commands_->setAction(Command::scanFolder, [&app] { app.navigation().chooseFolder(); });
    // A rescan repeats the active source in the mode it was scanned in, so an administrator scan
    // stays one. The administrator command below passes true whatever the earlier mode was.
    // Without an active source neither does anything.
    commands_->setAction(Command::rescan, [&app] {
        if (ScanSession* active = app.active()) app.scan(active, active->isAdminScan());
    });
    commands_->setAction(Command::rescanCurrentFolder, [&app] { app.navigation().rescanCurrentFolder(); });
    commands_->setAction(Command::rescanAsAdministrator, [&app] {
        if (ScanSession* active = app.active()) app.scan(active, true);
    });
    commands_->setAction(Command::exportCSV, [&app] { app.navigation().exportCSV(); });
    commands_->setAction(Command::spaceSheet, [&app] { app.setShowsSpaceSheet(true); });
    commands_->setAction(Command::collectAllInCurrentFolder, [&app] { app.collecting().collectAllInCurrentFolder(); });
    commands_->setAction(Command::emptyCollector, [&app] { app.emptyCollector(); });
    commands_->setAction(Command::deleteCollected, [&app] { app.startDeletionCountdown(false); });
    commands_->setAction(Command::showInFinder, [&app] { app.navigation().showInFinder(app.current()); });
    commands_->setAction(Command::openInTerminal, [&app] { app.navigation().openInTerminal(app.current()); });
    commands_->setAction(Command::uninstallApps, [&app] { app.show(AppState::Section::uninstall); });
    commands_->setAction(Command::toggleVisualization, [&app] { app.toggleVisualization(); });
    commands_->setAction(Command::showFlow, [&app] { app.setVisualization(AppState::Visualization::flow); });
    commands_->setAction(Command::tilt3D, [&app] { app.setIs3D(!app.is3D()); });
    commands_->setAction(Command::askAssistant, [&app] { app.setSidebarTab(AppState::SidebarTab::assistant); });
    commands_->setAction(Command::back, [&app] { app.goBack(); });
    commands_->setAction(Command::forward, [&app] { app.goForward(); });
    // Locking the weak parent link gives a shared pointer that keeps the parent alive during the
    // navigation. At the top of a tree the lock gives null and the command does nothing.
    commands_->setAction(Command::enclosingFolder, [&app] {
        if (const auto& current = app.current()) {
            if (auto parent = current->parent.lock()) app.navigate(parent);
        }
    });
    commands_->setAction(Command::showSources, [&app] { app.showSources(); });
    mainWindow_->setRoot(new RootView(app, commands_->action(Command::settings)));
    // The command state is computed on request and announces nothing itself, so whatever can alter
    // it has to be connected to refresh here. A new field in the state function that depends on
    // another object needs that object's signal too.
    QObject::connect(&app, &AppState::changed, commands_, &AppCommands::refresh);
    QObject::connect(&app.navigation(), &NavigationState::changed, commands_, &AppCommands::refresh);
    QObject::connect(&app.collecting(), &CollectorState::changed, commands_, &AppCommands::refresh);
    QObject::connect(&app.sourceList(), &SourcesState::sessionsChanged, commands_, &AppCommands::refresh);
    QObject::connect(&Updater::shared(), &Updater::canCheckChanged, commands_, &AppCommands::refresh);
}

ZelvaneApp::~ZelvaneApp() = default;

// The window is shown before the delegate's launch steps, and the items are opened after them, so
// a scan given at start begins with the window already up.
void ZelvaneApp::launch(const QList<QUrl>& items) {
    mainWindow_->show();
    delegate_->applicationDidFinishLaunching(mainWindow_.get());
    delegate_->open(items);
}

QList<QUrl> ZelvaneApp::openedItems(const std::vector<std::string>& arguments, const std::string& workingDirectory) {
    QList<QUrl> urls;
    // Counting starts at 1 because the first word is the program's own name.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // The test for an empty word comes first because front() needs at least one character. A
        // leading dash marks an option, so a folder called "-old" has to be given as "./-old".
        if (word.empty() || word.front() == '-') continue;
        // A word with a scheme is a URL; only file URLs name something that can be scanned.
        static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]*://");
        // This text serves the scheme test and the URL only. Bytes that are not UTF-8 are replaced
        // in it, so the path below is made from the original word.
        const QString text = QString::fromUtf8(word);
        // A word with a scheme ends here even when it is not a file URL; otherwise it would go on
        // to be read as a relative path.
        if (scheme.match(text).hasMatch()) {
            if (const QUrl url(text); url.isLocalFile()) urls.append(url);
            continue;
        }
        // Percent-encoded, every byte of the path survives the URL, valid UTF-8 or not.
        const std::string path = PathText::standardized(word, workingDirectory);
        // The slash is left out of the encoding so that it still separates folders: "/a b" becomes
        // "/a%20b", and a lone byte E9 becomes "%E9".
        urls.append(QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/")));
    }
    return urls;
}

QList<QUrl> ZelvaneApp::openedItems(const QStringList& arguments, const QString& workingDirectory) {
    std::vector<std::string> words;
    // encodeName turns the text into the bytes the file system uses, which is the form the other
    // overload works on.
    for (const QString& argument : arguments) words.push_back(QFile::encodeName(argument).toStdString());
    return openedItems(words, QFile::encodeName(workingDirectory).toStdString());
}

void ZelvaneApp::prepare() {
    QApplication::setOrganizationName("Ombrell");
    QApplication::setApplicationName("Zelvane");
    QApplication::setApplicationVersion(ZELVANE_VERSION);
    // The delegate decides when closing a window ends the application.
    QApplication::setQuitOnLastWindowClosed(false);
    // The look and the fonts are set before the windows are built, because some widgets look their
    // fonts up while being constructed and keep them.
    Theme::apply();
    Typography::apply();
}

int ZelvaneApp::run(int argc, char* argv[]) {
    // Without a display the toolkit aborts with its own plugin message; say what is missing instead.
    const bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    const bool displayPresent =
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // A platform chosen through QT_QPA_PLATFORM, such as "offscreen", may need no display, so it
    // lifts the demand for one. The check has to come before the QApplication is constructed,
    // which is where the toolkit would abort.
    if (!platformChosen && !displayPresent) {
        std::fputs("Zelvane needs a graphical display to open its window: neither DISPLAY nor WAYLAND_DISPLAY is set.\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    prepare();

    // Declared after the QApplication, the shell is destroyed before it, as widgets must be.
    ZelvaneApp shell;
    // The toolkit's own copy of the arguments is text, and loses the bytes of a name that is
    // not UTF-8; the words are taken as given, less the options the toolkit took for itself.
    std::vector<std::string> words(argv, argv + argc);
    // If the working directory cannot be found, relative words are resolved from the root folder.
    shell.launch(openedItems(words, PathText::workingDirectory().value_or("/")));
    return QApplication::exec();
}

} // namespace zelvane
