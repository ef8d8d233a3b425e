// The context menu of one node of the scanned tree, shared by the charts, the sidebar rows
// and the Cleanup and History pages: every action on a single node in one place. The entries
// are a plain list, computed from the state each time the menu opens, so they can be checked
// without showing a menu.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"

#include <QString>

#include <optional>
#include <vector>

class QMenu;
class QPoint;
class QWidget;

namespace zelvane {

class AppState;

namespace NodeMenu {

enum class Action {
    showInExplore,
    expand,
    preview,
    showInFinder,
    openInTerminal,
    askAssistant,
    inspectSafety,
    collect,
    moreInfoOnHiddenSpace,
    rescanAsAdministrator,
    goToEnclosingFolder,
    rescanCurrentFolder,
    rescan,
};

struct MenuItem {
    QString title;
    bool enabled = true;
    std::optional<Action> action; // none for a divider

    bool isDivider() const { return !action; }
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

std::vector<MenuItem> entries(const AppState& state, const FileNode::Ptr& node);

// Runs one entry's action, reading the state afresh as it stands now.
void run(AppState& state, const FileNode::Ptr& node, Action action);

// The entries as a menu whose items run their actions; the caller owns it.
QMenu* menu(AppState& state, const FileNode::Ptr& node, QWidget* parent = nullptr);

// Opens the menu at a point on the screen and runs the chosen item.
void popUp(AppState& state, const FileNode::Ptr& node, const QPoint& globalPosition, QWidget* parent = nullptr);

// The question the assistant is asked about a path.
QString question(const std::string& path);

} // namespace NodeMenu

} // namespace zelvane
