// One line of every list of collected items: what the item is, where it was collected from,
// its size and the safety check's verdict, with a button and a menu to take it out again.
// A value the list's delegate lays out and paints; the list carries its gestures.
#pragma once

#include "ZelvaneCore/Cleanup/SafetyReport.h"
#include "ZelvaneCore/DiskModel/FileNode.h"

#include <QColor>
#include <QPoint>
#include <QRectF>
#include <QStringList>

#include <optional>

class QMenu;
class QPainter;
class QWidget;

namespace zelvane {

class AppState;

class CollectedItemRow {
public:
    // Reads the item's verdict now; `readVerdict` reads it again when what the check weighs
    // besides the item changed.
    CollectedItemRow(AppState& state, FileNode::Ptr node);
    // Whether the verdict or its reasons changed.
    bool readVerdict();

    const FileNode::Ptr& node() const { return node_; }
    const std::optional<SafetyReport>& report() const { return report_; }

    // "folder.fill" for a folder, "doc.fill" for anything else.
    static QString icon(const FileNode& node);
    // The path of the folder the item was collected from; empty when it cannot be formed.
    static QString origin(const FileNode& node);
    // The headline's colour: green for safe, the accent for check and blocked; none without
    // a report or for an unknown verdict, when no headline is shown.
    static std::optional<QColor> headlineColour(const std::optional<SafetyReport>& report);
    // The context menu's titles, in order.
    static QStringList menuTitles(const FileNode& node);

    // The menu's actions, also for tests.
    void preview() const;
    void showInFinder() const;
    void remove() const;
    // The context menu, owned by `parent`; its actions hold a copy of the row.
    QMenu* menu(QWidget* parent) const;
    // The context menu at a point of the screen.
    void popUpMenu(QPoint globalPosition, QWidget* parent) const;

    // Where each part goes in a row whose rectangle is `rect`; the row's height at a width.
    struct Layout {
        QRectF icon, name, badge, origin, headline, size, removeButton;
        int headlineLines = 0;
        double height = 0; // the whole row's, whatever the height of `rect`
    };
    Layout rowLayout(const QRectF& rect) const;
    double height(double width) const;
    void paint(QPainter& painter, const QRectF& rect) const;
    // The size column: the item's size, or "Frees nothing" for an item whose removal frees
    // nothing (a duplicate copy whose storage other names keep).
    QString sizeText() const;
    // What a screen reader says for the row: name, size and verdict.
    QString accessibleText() const;

private:
    AppState* state_;
    FileNode::Ptr node_;
    std::optional<SafetyReport> report_;
};

} // namespace zelvane
