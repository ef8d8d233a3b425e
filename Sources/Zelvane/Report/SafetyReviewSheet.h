// The sheet between "Delete" and the countdown when some collected items drew a warning from
// the safety check: it lists them with the check's reasons, lets the user keep single items,
// and then cancels or confirms the deletion. It owns no data; everything goes through AppState.
#pragma once

#include "Zelvane/UI/Sheet.h"
#include "ZelvaneCore/Cleanup/SafetyReport.h"
#include "ZelvaneCore/DiskModel/FileNode.h"

#include <optional>

#include <vector>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zelvane {

class AppState;

class SafetyReviewSheet : public Sheet {
    Q_OBJECT
public:
    static constexpr int width = 580;

    explicit SafetyReviewSheet(AppState& state, QWidget* owner = nullptr);

    // The flagged items still in the collector, in the review's order.
    static std::vector<FileNode::Ptr> rows(const AppState& state);
    // "Check this item before deleting", or "Check these N items before deleting" (also for 0).
    static QString title(std::size_t rows);
    // The folder holding the item, with the home folder shown as "~"; empty without one.
    static QString origin(const FileNode& node, const QString& home);

    QString shownTitle() const;
    // Whether the line on the items that raised no concern shows.
    bool speaksOfOthers() const;
    std::vector<FileNode::Ptr> shownRows() const { return shown_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* confirmButton() const { return confirm_; }
    // The "Keep It" button of the row showing `node`, if it is shown.
    QAbstractButton* keepButton(const FileNode::Ptr& node) const;

private:
    void refresh();
    QWidget* makeRow(const FileNode::Ptr& node, const std::optional<SafetyReport>& report);

    AppState& state_;
    QLabel* title_ = nullptr;
    QLabel* others_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    QAbstractButton* confirm_ = nullptr;
    std::vector<FileNode::Ptr> shown_;
    std::vector<std::optional<SafetyReport>> reports_; // of the shown rows, as they were read
    std::vector<std::pair<const FileNode*, QAbstractButton*>> keeps_;
    std::size_t collectorCount_ = 0;
};

} // namespace zelvane
