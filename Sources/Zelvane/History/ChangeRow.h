// One changed folder or file of the History page: what changed, where, by how much, and a way
// back to it in Explore while it is still in the scanned tree.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/History/ScanComparison.h"

#include <QWidget>

namespace zelvane {

class AppState;

class ChangeRow : public QWidget {
    Q_OBJECT
public:
    ChangeRow(AppState& state, ScanChange change, QWidget* parent = nullptr);

    // "trash", "plus.circle", "arrow.up.right" or "arrow.down.right".
    static QString icon(const ScanChange& change);
    // "removed", "now 1.2 GB" or "new".
    static QString detail(const ScanChange& change);
    static QString tooltip(bool onDisk);

    const ScanChange& change() const { return change_; }
    // The node at the change's path in the open tree, if it is still there.
    const FileNode::Ptr& node() const { return node_; }
    // What a click does: Explore, at the item's folder, with the item hovered.
    void open();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    AppState& state_;
    ScanChange change_;
    FileNode::Ptr node_;
};

} // namespace zelvane
