// The sidebar's file list: the current folder's children as node rows, largest first, then one
// trailing note and, at a disk's root, the free-space rows. A list view over a model of the
// children paints only the rows in view, so a folder of a hundred thousand children costs what
// the visible rows cost, and brings the keyboard and screen readers with it.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/DiskModel/ScanProgress.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QListView>
#include <QPoint>
#include <QString>
#include <QStyledItemDelegate>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace zelvane {

class AppState;

// The children shown, one row each, all sharing the divisor of their bars.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<FileNode::Ptr> rows, std::int64_t total);
    const std::vector<FileNode::Ptr>& rows() const { return rows_; }
    std::int64_t total() const { return total_; }
    FileNode::Ptr node(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<FileNode::Ptr> rows_;
    std::int64_t total_ = 1;
};

class NodeRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    NodeRowDelegate(const AppState& state, const FileListModel& rows, QObject* parent = nullptr);

    // Where a row of the list's `rect` is painted and takes the pointer: the gap below it is not the row's.
    static QRectF rowLayout(const QRect& rect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // How many rows were painted since the count was last reset.
    mutable std::size_t painted = 0;

private:
    const AppState& state_;
    const FileListModel& rows_;
};

class FileListView : public QListView {
    Q_OBJECT
public:
    enum class Note { none, progress, empty };

    // What the list holds for the state as it is.
    struct Content {
        // The folder whose children are the rows; the model holds the one copy of them.
        FileNode::Ptr folder;
        std::int64_t total = 1;  // the divisor of every row's bar
        Note note = Note::none;
        QString noteText;
        bool freeSpaceRows = false;
    };

    static constexpr double padding = 8;
    static constexpr double spacing = 1;
    // How often, at most, the rows follow a running scan's root, in milliseconds: a finished
    // folder shows within this, plus the scan's own poll. A root whose copy takes long waits
    // longer, so copying never takes more than a small share of the window's time.
    static constexpr qint64 liveRowsInterval = 200;
    static constexpr qint64 liveRowsCostShare = 20;

    explicit FileListView(AppState& state, QWidget* parent = nullptr);

    static Content content(const AppState& state);
    // "scanning…" before the first top-level folder is counted, then "3 of 12 folders scanned".
    static QString progressText(const ScanProgress::Snapshot& snapshot);

    // What dragging a row carries: the node's path, or nothing for a node without one.
    static std::unique_ptr<QMimeData> dragData(const FileNode& node);

    // The node under a point of the viewport, if a row is painted there.
    FileNode::Ptr nodeAt(QPoint point) const;
    // How many node rows the last paint drew.
    std::size_t paintedRows() const { return paintedRows_; }
    const Content& shown() const { return content_; }
    FileListModel& rows() { return rows_; }
    // Whether the keys brought the keyboard to the list or moved its current row since the
    // pointer last pressed: only then is the row marked.
    bool showsKeyboardRow() const { return keyboardRow_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // What follows the node rows, laid out from the end of the last row.
    struct Tail {
        enum class Kind { note, separator, free } kind;
        double top = 0;
        double height = 0;
        std::size_t freeIndex = 0;
    };

    void refresh();
    void layoutTail();
    double rowsHeight() const;
    double contentHeight() const;
    std::optional<std::size_t> freeRowAt(QPoint point) const;
    void setHoveredNode(const FileNode::Ptr& node);
    void startDrag(const FileNode::Ptr& node);

    AppState& state_;
    FileListModel rows_;
    NodeRowDelegate* delegate_;
    Content content_;
    std::vector<Tail> tail_;
    int revision_ = -1;
    const FileNode* folder_ = nullptr;
    FileNode::Ptr hovered_;
    std::optional<QPoint> pressAt_;
    std::optional<QPoint> pointer_; // in the viewport, while the pointer is over it
    FileNode::Ptr pressed_;
    std::size_t paintedRows_ = 0;
    bool keyboardRow_ = false;
    bool refreshing_ = false;
    QElapsedTimer rowsCopied_;
    qint64 copyWait_ = liveRowsInterval;
    // Brings the rows up to date once the wait is over, if nothing else has by then.
    QTimer* catchUp_ = nullptr;
};

} // namespace zelvane
