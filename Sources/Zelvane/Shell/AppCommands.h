// The menus: every item with its title, shortcut, the rule that disables it and the
// operation it calls. Items are one table; an item whose operation is not connected stays
// disabled, and connecting one is a single `setAction` call.
#pragma once

#include "Zelvane/Shell/CommandState.h"

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace zelvane {

class AppCommands : public QObject {
    Q_OBJECT
public:
    enum class Command {
        about, checkForUpdates, settings, quit,
        scanFolder,
        rescan, rescanCurrentFolder, rescanAsAdministrator,
        exportCSV, spaceSheet,
        collectAllInCurrentFolder, emptyCollector, deleteCollected,
        showInFinder, openInTerminal,
        launchDiskUtility, uninstallApps,
        toggleVisualization, showFlow, tilt3D, askAssistant,
        back, forward, enclosingFolder, showSources,
    };

    // One menu item. A separator row has no command.
    struct Item {
        int menu = 0;
        std::optional<Command> command;
        std::function<QString(const CommandState&)> title;
        QKeySequence shortcut;
        std::function<bool(const CommandState&)> disabledWhen;
        std::function<bool(const CommandState&)> checked; // checkable items only
    };

    static const std::vector<QString>& menuTitles();
    static const std::vector<Item>& items();

    // Builds the menus into the bar.
    explicit AppCommands(QMenuBar* bar, QObject* parent = nullptr);

    void setStateSource(std::function<CommandState()> source);
    void setAction(Command command, std::function<void()> action);

    QAction* action(Command command) const;
    QMenu* menu(int index) const { return menus_.at(static_cast<std::size_t>(index)); }

    // Evaluates every title, check mark and enabled state again.
    void refresh();

private:
    // A menu item, the action that shows it, and the operation it runs.
    struct Binding {
        const Item* item;
        QAction* action;
        std::function<void()> operation;
    };

    const Binding& binding(Command command) const;
    Binding& binding(Command command);
    void trigger(Command command);

    std::function<CommandState()> source_;
    std::vector<QMenu*> menus_;
    std::vector<Binding> bindings_;
};

} // namespace zelvane
