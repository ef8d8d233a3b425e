// One changed folder or file of the History page: what changed, where, by how much, and a way
// back to it in Explore while it is still in the scanned tree.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/History/ScanComparison.h"

#include <QWidget>

#include <cstdint>
#include <memory>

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
    // The node at the change's path in the open tree, if it is there now. Looked up whenever
    // the row is drawn, pointed at or clicked: an item collected, deleted or rescanned since
    // the row was built is found no more, or found anew.
    FileNode::Ptr node() const;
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
    void follow();

    AppState& state_;
    ScanChange change_;
    // The last lookup, good while the same tree stands unchanged.
    mutable FileNode::Weak lookedUpIn_;
    mutable std::uint64_t lookedUpAt_ = 0;
    mutable FileNode::Weak found_;
    // The node this row made the hovered one, which its leaving clears.
    FileNode::Weak hoveredByRow_;
};

} // namespace zelvane
