// The sidebar's file list: the current folder's children as node rows, largest first, then one
// trailing note and, at a disk's root, the free-space rows. It paints only the rows in view, so
// a folder of a hundred thousand children costs what the visible rows cost.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/DiskModel/ScanProgress.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <QString>

#include <optional>
#include <vector>

namespace zelvane {

class AppState;

class FileListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Note { none, progress, empty };

    // What the list holds for the state as it is.
    struct Content {
        // The folder whose children are the rows, read where they are rather than copied: a
        // scan's root gains thousands of them ten times a second.
        FileNode::Ptr folder;
        const std::vector<FileNode::Ptr>& rows() const;
        std::int64_t total = 1;  // the divisor of every row's bar
        Note note = Note::none;
        QString noteText;
        bool freeSpaceRows = false;
    };

    static constexpr double padding = 8;
    static constexpr double spacing = 1;

    explicit FileListView(AppState& state, QWidget* parent = nullptr);

    static Content content(const AppState& state);
    // "scanning…" before the first top-level folder is counted, then "3 of 12 folders scanned".
    static QString progressText(const ScanProgress::Snapshot& snapshot);

    // The node row under a point of the viewport, if any.
    std::optional<std::size_t> rowAt(QPoint point) const;
    QRectF rowRect(std::size_t index) const;
    // How many node rows the last paint drew.
    std::size_t paintedRows() const { return paintedRows_; }
    const Content& shown() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Tail {
        enum class Kind { note, separator, free } kind;
        double top = 0;
        double height = 0;
        std::size_t freeIndex = 0;
    };

    void refresh();
    void layoutTail();
    double contentHeight() const;
    std::optional<std::size_t> freeRowAt(QPoint point) const;
    void setHoveredRow(std::optional<std::size_t> row);
    void startDrag(const FileNode::Ptr& node);

    AppState& state_;
    Content content_;
    std::vector<Tail> tail_;
    int revision_ = -1;
    const FileNode* folder_ = nullptr;
    std::optional<std::size_t> hoveredRow_;
    std::optional<QPoint> pressAt_;
    FileNode::Ptr pressed_;
    std::size_t paintedRows_ = 0;
};

} // namespace zelvane
