/*
 * Decides which actions a node offers and carries out the chosen one. entries() derives a plain
 * list from the node and the state, menu() turns it into items that call run(), and popUp() shows
 * the result. An item keeps its node and action, but run() reads the state when the item is
 * chosen, which may have moved on since the list was made.
 */
#include "Zelvane/Visualization/NodeMenu.h"

#include "Zelvane/Services/PreviewPanel.h"
#include "Zelvane/Services/QuickLook.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/State/ScanSession.h"
#include "Zelvane/UI/ScreenText.h"

#include <QFile>
#include <QMenu>
#include <QUrl>

namespace zelvane::NodeMenu {

namespace {

QString quoted(const FileNode& node) {
    return QString::fromUtf8("\u201C") + ScreenText::name(node.name) +
           QString::fromUtf8("\u201D");
}

// The braces follow MenuItem's field order, in which the enabled flag comes before the action.
MenuItem item(QString title, Action action, bool enabled = true) { return {std::move(title), enabled, action}; }

} // namespace

QString question(const std::string& path) { return "What is " + ScreenText::path(path) + " and is it safe to delete?"; }

// The node may be null, which leaves the three entries at the end. A hidden node gives 6 entries
// with its divider; a real one gives 12 with both dividers, or 11 where neither Show in Explore
// nor Expand applies.
std::vector<MenuItem> entries(const AppState& state, const FileNode::Ptr& node) {
    std::vector<MenuItem> list;
    // A default item has no action, which is what makes it a divider.
    const MenuItem divider;
    if (node && node->kind == FileNode::Kind::hidden) {
        list.push_back(item("More Info on Hidden Space", Action::moreInfoOnHiddenSpace));
        list.push_back(item("Rescan as Administrator to Reveal Hidden Space", Action::rescanAsAdministrator));
        list.push_back(divider);
    } else if (node && node->isReal()) {
        // On a page, Show in Explore takes the place of Expand; elsewhere Expand needs a container
        // with children to show.
        if (isPage(state.sidebarTab())) {
            list.push_back(item("Show in Explore", Action::showInExplore));
        } else if (node->isContainer() && !node->children.empty()) {
            list.push_back(item("Expand " + quoted(*node), Action::expand));
        }
        list.push_back(item("Preview", Action::preview));
        list.push_back(item("Show in File Manager", Action::showInFinder));
        list.push_back(item("Open in Terminal", Action::openInTerminal));
        list.push_back(item("Ask Assistant About " + quoted(*node), Action::askAssistant));
        list.push_back(divider);
        list.push_back(item("Is It Safe to Delete?", Action::inspectSafety));
        // A node that can't be collected keeps its entry, greyed out, so the menu's shape stays
        // the same.
        list.push_back(item("Move " + quoted(*node) + " to Collector", Action::collect, state.canCollect(node)));
        list.push_back(divider);
    }
    // The parent is a weak link, so lock() gives null at the root and the entry is disabled.
    const bool hasEnclosing = state.current() && state.current()->parent.lock();
    list.push_back(item("Go to Enclosing Folder", Action::goToEnclosingFolder, hasEnclosing));
    list.push_back(item("Rescan Current Folder", Action::rescanCurrentFolder));
    list.push_back(item("Rescan", Action::rescan));
    return list;
}

void run(AppState& state, const FileNode::Ptr& node, Action action) {
    // Empty for a null node as well as for one without a path; the preview, the file manager and
    // the assistant's question then do nothing.
    const auto path = node ? node->path() : std::nullopt;
    switch (action) {
    case Action::showInExplore:
        if (!node) return;
        state.setSidebarTab(AppState::SidebarTab::files);
        // Goes to the parent so that the node shows among its siblings; a node without one is
        // opened itself.
        if (const auto parent = node->parent.lock()) {
            state.navigate(parent);
        } else {
            state.navigate(node);
        }
        // Navigating clears the hovered node, so it is set afterwards.
        state.setHovered(node);
        return;
    case Action::expand: state.navigate(node); return;
    case Action::preview:
        // The panel only reads the file to show it; nothing is opened or run.
        if (path) QuickLook::shared().show(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(*path))));
        return;
    case Action::showInFinder:
        if (path) state.navigation().showInFinder(node);
        return;
    case Action::openInTerminal: state.navigation().openInTerminal(node); return;
    case Action::askAssistant:
        // Checked before the tab is switched, so without a path the screen stays where it is.
        if (!path) return;
        state.setSidebarTab(AppState::SidebarTab::assistant);
        state.sendToAssistant(question(*path));
        return;
    case Action::inspectSafety: state.collecting().inspectSafety(node); return;
    case Action::collect: state.collect(node); return;
    case Action::moreInfoOnHiddenSpace: state.setShowsSpaceSheet(true); return;
    case Action::rescanAsAdministrator:
        // The flag is fixed to true here, whereas a plain Rescan passes the session's own mode and
        // so repeats it.
        if (ScanSession* active = state.active()) state.scan(active, true);
        return;
    case Action::goToEnclosingFolder:
        // Both the folder and its parent are looked up again, since either may have changed while
        // the menu was open.
        if (state.current())
            if (const auto parent = state.current()->parent.lock()) state.navigate(parent);
        return;
    case Action::rescanCurrentFolder: state.navigation().rescanCurrentFolder(); return;
    case Action::rescan:
        if (ScanSession* active = state.active()) state.scan(active, active->isAdminScan());
        return;
    }
}

QMenu* menu(AppState& state, const FileNode::Ptr& node, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setAccessibleName("Item actions");
    for (const MenuItem& entry : entries(state, node)) {
        if (entry.isDivider()) {
            menu->addSeparator();
            continue;
        }
        // Qt reads an ampersand in an item's text as a shortcut mark, and titles can contain file
        // names, so they pass through literal() first.
        QAction* action = menu->addAction(ScreenText::literal(entry.title));
        action->setEnabled(entry.enabled);
        // Dividers were skipped above, so there is an action to read. It is copied because the
        // list ends with the loop, long before the item is chosen.
        const Action chosen = *entry.action;
        // The captured pointer keeps the node alive as long as the item. The state is held by
        // reference, and as the connection's context it ends the connection if it is destroyed
        // first.
        QObject::connect(action, &QAction::triggered, &state, [&state, node, chosen] { run(state, node, chosen); });
    }
    return menu;
}

void popUp(AppState& state, const FileNode::Ptr& node, const QPoint& globalPosition, QWidget* parent) {
    QMenu* shown = menu(state, node, parent);
    // popup() returns at once, so the menu must outlive this call; it deletes itself when closed.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(globalPosition);
}

} // namespace zelvane::NodeMenu
