/*
 * Turns one static table of rows into the menu bar and keeps the resulting actions in step with
 * the application state. The constructor creates an action for each command row and stores it in a
 * binding, next to the operation that is connected later. Titles, check marks and enabled states
 * are worked out from a fresh CommandState whenever a menu opens, a state source or operation is
 * set, or a command has been triggered. A triggered command is checked against the state once more
 * before its operation runs.
 */
#include "Zelvane/Shell/AppCommands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <utility>

namespace zelvane {

namespace {

using Command = AppCommands::Command;
using Item = AppCommands::Item;
using Visualization = CommandState::Visualization;

// The values index menuTitles() and menus_, so the order here must match the titles: go is 4, and
// the title at 4 is "Go".
enum Menu { application, file, actions, view, go };

// Wraps a constant title in the form that state-dependent titles use. It decodes as UTF-8 because
// several titles contain "…".
std::function<QString(const CommandState&)> fixed(const char* title) {
    return [text = QString::fromUtf8(title)](const CommandState&) { return text; };
}

// These rules answer when an item is disabled, so true greys it out. An item with this rule is
// still disabled until an operation is connected.
bool never(const CommandState&) { return false; }
bool noActive(const CommandState& s) { return !s.active; }
bool noCurrent(const CommandState& s) { return !s.current; }
// Having no current folder counts as being at the root, which also keeps the empty optional from
// being read.
bool atRoot(const CommandState& s) { return !s.current || !s.current->hasParent; }
bool noCurrentPath(const CommandState& s) { return !s.current || !s.current->hasPath; }

// An empty shortcut string gives an empty key sequence, meaning no shortcut. The last field, the
// check mark rule, stays empty unless the caller fills it in.
Item row(Menu menu, Command command, const char* title, const char* shortcut,
         std::function<bool(const CommandState&)> disabledWhen) {
    return {menu, command, fixed(title), QKeySequence(QString::fromLatin1(shortcut)), std::move(disabledWhen), {}};
}

// The title and rule functions are empty and would throw if called, so a separator must never get
// a binding.
Item separator(Menu menu) { return {menu, std::nullopt, {}, {}, {}, {}}; }

} // namespace

const std::vector<QString>& AppCommands::menuTitles() {
    static const std::vector<QString> titles{"Zelvane", "File", "Action", "View", "Go"};
    return titles;
}

// Built on first use and kept until the program ends. Bindings point at these rows, so the table
// must not change afterwards. Row order within a menu is the order on screen.
const std::vector<Item>& AppCommands::items() {
    static const std::vector<Item> table = [] {
        std::vector<Item> t;
        t.push_back(row(application, Command::about, "About Zelvane", "", never));
        t.push_back(row(application, Command::checkForUpdates, "Check for Updates…", "",
                        [](const CommandState& s) { return !s.canCheckForUpdates; }));
        t.push_back(separator(application));
        t.push_back(row(application, Command::settings, "Settings…", "Ctrl+,", never));
        t.push_back(separator(application));
        t.push_back(row(application, Command::quit, "Quit Zelvane", "Ctrl+Q", never));

        t.push_back(row(file, Command::scanFolder, "Scan Folder…", "Ctrl+O", never));

        t.push_back(row(actions, Command::rescan, "Rescan", "Ctrl+R", noActive));
        t.push_back(row(actions, Command::rescanCurrentFolder, "Rescan Current Folder", "Ctrl+Alt+R", atRoot));
        t.push_back(row(actions, Command::rescanAsAdministrator, "Rescan as Administrator…", "", noActive));
        t.push_back(separator(actions));
        t.push_back(row(actions, Command::exportCSV, "Export Scan Result to CSV…", "Ctrl+E",
                        [](const CommandState& s) { return !s.active || !s.active->hasTree; }));
        t.push_back(row(actions, Command::spaceSheet, "Snapshots and Purgeable Space…", "",
                        [](const CommandState& s) { return !s.active || s.active->kind != CommandState::SourceKind::volume; }));
        t.push_back(separator(actions));
        t.push_back(row(actions, Command::collectAllInCurrentFolder, "Move All Items from Current Folder to Collector", "",
                        noCurrent));
        t.push_back(row(actions, Command::emptyCollector, "Remove All Items from Collector", "",
                        [](const CommandState& s) { return s.collectorEmpty; }));
        // The Delete key of a Mac keyboard is Backspace here.
        t.push_back(row(actions, Command::deleteCollected, "Delete Collected Items…", "Ctrl+Shift+Backspace",
                        [](const CommandState& s) { return s.collectorEmpty || s.isDeleting; }));
        t.push_back(separator(actions));
        t.push_back(row(actions, Command::showInFinder, "Show Current Folder in File Manager", "Ctrl+Shift+R", noCurrentPath));
        t.push_back(row(actions, Command::openInTerminal, "Open Current Folder in Terminal", "Ctrl+Shift+T", noCurrentPath));
        t.push_back(separator(actions));
        t.push_back(row(actions, Command::launchDiskUtility, "Launch Disk Utility…", "",
                        [](const CommandState& s) { return !s.hasDiskUtility; }));
        t.push_back(row(actions, Command::uninstallApps, "Uninstall Apps…", "Ctrl+Shift+U", never));

        Item toggle = row(view, Command::toggleVisualization, "", "Ctrl+T", noActive);
        // Replaces the empty title given above. Flow counts as not sunburst, so from there the
        // item reads "Show as Sunburst", just as it does from the treemap.
        toggle.title = [](const CommandState& s) {
            return QString(s.visualization == Visualization::sunburst ? "Show as Treemap" : "Show as Sunburst");
        };
        t.push_back(toggle);
        t.push_back(row(view, Command::showFlow, "Show as Flow", "Ctrl+Alt+F",
                        [](const CommandState& s) { return !s.active || s.visualization == Visualization::flow; }));
        Item tilt = row(view, Command::tilt3D, "Tilt Sunburst in 3D", "Ctrl+3",
                        [](const CommandState& s) { return !s.active || s.visualization != Visualization::sunburst; });
        // Having this function at all is what makes the constructor mark the action as checkable.
        tilt.checked = [](const CommandState& s) { return s.is3D; };
        t.push_back(tilt);
        t.push_back(row(view, Command::askAssistant, "Ask Assistant", "Ctrl+K", noActive));

        t.push_back(row(go, Command::back, "Back", "Ctrl+[", [](const CommandState& s) { return !s.canGoBack; }));
        t.push_back(row(go, Command::forward, "Forward", "Ctrl+]", [](const CommandState& s) { return !s.canGoForward; }));
        t.push_back(row(go, Command::enclosingFolder, "Enclosing Folder", "Ctrl+Up", atRoot));
        t.push_back(separator(go));
        t.push_back(row(go, Command::showSources, "Back to Disks and Folders", "Ctrl+D", noActive));
        return t;
    }();
    return table;
}

// Until setStateSource is called, a default CommandState stands in, so the first refresh already
// has something to evaluate.
AppCommands::AppCommands(QMenuBar* bar, QObject* parent) : QObject(parent), source_([] { return CommandState{}; }) {
    for (const QString& title : menuTitles()) {
        QMenu* menu = bar->addMenu(title);
        menus_.push_back(menu);
        // Evaluated when opened, so the items are right even if a change went unannounced.
        connect(menu, &QMenu::aboutToShow, this, &AppCommands::refresh);
    }
    for (const Item& item : items()) {
        // Rows may come in any order across menus; at() throws if a row names a menu that has no
        // title.
        QMenu* menu = menus_.at(static_cast<std::size_t>(item.menu));
        if (!item.command) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString());
        action->setShortcut(item.shortcut);
        action->setCheckable(static_cast<bool>(item.checked));
        // The application's own menu items keep their names on desktops that move such items.
        action->setMenuRole(QAction::NoRole);
        const Command command = *item.command;
        connect(action, &QAction::triggered, this, [this, command] { trigger(command); });
        // The operation starts empty, which keeps the item disabled until setAction supplies one.
        bindings_.push_back({&item, action, {}});
    }
    refresh();
}

// The source is called at once and again at every later evaluation, so it must not be empty and
// whatever it captures must stay alive.
void AppCommands::setStateSource(std::function<CommandState()> source) {
    source_ = std::move(source);
    refresh();
}

// A second call for the same command replaces the first operation, and an empty function disables
// the item again.
void AppCommands::setAction(Command command, std::function<void()> action) {
    binding(command).operation = std::move(action);
    refresh();
}

QAction* AppCommands::action(Command command) const { return binding(command).action; }

// The result is dereferenced without a check, so a new Command value needs its row in items()
// before it is used here.
const AppCommands::Binding& AppCommands::binding(Command command) const {
    // Every command has exactly one row in the table.
    return *std::find_if(bindings_.begin(), bindings_.end(), [&](const Binding& e) { return e.item->command == command; });
}

// Casting const away is sound because this overload is only reached on a non-const object.
AppCommands::Binding& AppCommands::binding(Command command) {
    return const_cast<Binding&>(std::as_const(*this).binding(command));
}

void AppCommands::refresh() {
    // Read once so that all items are judged by the same state.
    const CommandState state = source_();
    for (Binding& e : bindings_) {
        e.action->setText(e.item->title(state));
        e.action->setEnabled(e.operation && !e.item->disabledWhen(state));
        // setChecked does not emit triggered, so updating the mark cannot run the operation.
        if (e.item->checked) e.action->setChecked(e.item->checked(state));
    }
}

void AppCommands::trigger(Command command) {
    const Binding& e = binding(command);
    // A shortcut can arrive after the state moved on since the last evaluation.
    const CommandState state = source_();
    if (e.operation && !e.item->disabledWhen(state)) {
        // The operation may replace itself through setAction; run a copy.
        const std::function<void()> operation = e.operation;
        operation();
    }
    // Runs even when the operation was refused: Qt has already flipped the mark of a checkable
    // action by now, and this sets it back to what the state says.
    refresh();
}

} // namespace zelvane
