#include "Zelvane/Cleanup/TreeItemRow.h"

#include "Zelvane/State/AppState.h"
#include "Zelvane/Visualization/NodeMenu.h"

#include <QContextMenuEvent>

namespace zelvane {

TreeItemRow::TreeItemRow(AppState& state, FileNode::Ptr node, QWidget* parent)
    : QWidget(parent), state_(state), node_(std::move(node)) {}

void TreeItemRow::enterEvent(QEnterEvent*) { state_.setHovered(node_); }

void TreeItemRow::leaveEvent(QEvent*) {
    // The pointer may already be over the next row, whose enter came first: leave its node.
    if (state_.hovered() == node_) state_.setHovered(nullptr);
}

void TreeItemRow::contextMenuEvent(QContextMenuEvent* event) { NodeMenu::popUp(state_, node_, event->globalPos(), this); }

} // namespace zelvane
