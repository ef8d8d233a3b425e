// One line of every list of collected items: what the item is, where it was collected from,
// its size and the safety check's verdict, with a button and a menu to take it out again.
#pragma once

#include "ZelvaneCore/Cleanup/SafetyReport.h"
#include "ZelvaneCore/DiskModel/FileNode.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;

namespace zelvane {

class AppState;
class TextLine;

class CollectedItemRow : public QWidget {
    Q_OBJECT
public:
    // Reads the item's verdict once, now: a change in what the check weighs shows when the
    // row is built again.
    CollectedItemRow(AppState& state, FileNode::Ptr node, QWidget* parent = nullptr);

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

    QAbstractButton* removeButton() const { return removeButton_; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    AppState& state_;
    FileNode::Ptr node_;
    std::optional<SafetyReport> report_;
    QAbstractButton* removeButton_ = nullptr;
};

// A node's name or path as text to show; bytes that are not UTF-8 show as U+FFFD.
QString displayText(const std::string& bytes);

} // namespace zelvane
