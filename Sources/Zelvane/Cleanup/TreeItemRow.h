// A row that stands for one node of the scanned tree: while the pointer is over it the node is
// the hovered one (the charts mark it), and its context menu is the node's menu.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"

#include <QWidget>

namespace zelvane {

class AppState;

class TreeItemRow : public QWidget {
    Q_OBJECT
public:
    TreeItemRow(AppState& state, FileNode::Ptr node, QWidget* parent = nullptr);

    const FileNode::Ptr& node() const { return node_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    AppState& state_;
    FileNode::Ptr node_;
};

} // namespace zelvane
