#include "Zelvane/Cleanup/NodeRow.h"

#include "Zelvane/State/AppState.h"
#include "Zelvane/Visualization/NodeMenu.h"

#include <QContextMenuEvent>

namespace zelvane {

NodeRow::NodeRow(AppState& state, FileNode::Ptr node, QWidget* parent)
    : QWidget(parent), state_(state), node_(std::move(node)) {}

void NodeRow::enterEvent(QEnterEvent*) { state_.setHovered(node_); }

void NodeRow::leaveEvent(QEvent*) {
    // The pointer may already be over the next row, whose enter came first: leave its node.
    if (state_.hovered() == node_) state_.setHovered(nullptr);
}

void NodeRow::contextMenuEvent(QContextMenuEvent* event) { NodeMenu::popUp(state_, node_, event->globalPos(), this); }

} // namespace zelvane
