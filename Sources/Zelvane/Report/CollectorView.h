// The collector strip: the drop target between gathering items and deleting them. It sums up
// what was gathered and how much needs a second look, lists it in a popover, and starts the
// deletion countdown; during the countdown it shows the seconds left and "Stop", and while
// files are being deleted a progress note. It owns no data: everything is read from AppState.
#pragma once

#include "Zelvane/UI/Popover.h"
#include "ZelvaneCore/Cleanup/SafetyReport.h"
#include "ZelvaneCore/DiskModel/FileNode.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QStackedLayout;

namespace zelvane {

class AppState;
class SymbolView;
class TextLine;

class CollectorView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { summary, countdown, deleting };

    struct Summary {
        QString total;     // "12.3 MB collected"
        QString items;     // "3 items — 2 to check first"
        bool needsCheck = false; // line two in the accent colour rather than secondary
    };

    explicit CollectorView(AppState& state, QWidget* parent = nullptr);

    // The countdown wins over a deletion in progress.
    static Mode mode(std::optional<int> countdown, bool isDeleting);
    // Counts as "to check" what the review would show: a report rated check or blocked.
    // The total is what removing the items frees (`frees`; each item's size where none is given).
    static Summary summary(const std::vector<FileNode::Ptr>& items,
                           const std::function<std::optional<SafetyReport>(const FileNode::Ptr&)>& safety,
                           const std::function<std::int64_t(const FileNode::Ptr&)>& frees = {});
    static QString countdownMessage(bool deletePermanently);
    // The nodes a drop of `texts` (absolute paths) would hand to collect, in order.
    static std::vector<FileNode::Ptr> dropCandidates(const QStringList& texts, const AppState& state);
    // The same for paths as the file system spells them, whatever their encoding.
    static std::vector<FileNode::Ptr> dropCandidates(const std::vector<std::string>& paths, const AppState& state);
    // Collects the candidates; true when there was any, even if collect refused them all.
    bool drop(const QStringList& texts);
    bool drop(const std::vector<std::string>& paths);

    Mode mode() const;
    bool isTargeted() const { return isTargeted_; }
    bool showsItems() const;
    void setShowsItems(bool shows);
    // The popover with the list, while it is open.
    Popover* itemsPopover() const { return popover_; }

    QAbstractButton* deleteButton() const { return deleteButton_; }
    QAbstractButton* stopButton() const { return stopButton_; }
    QAbstractButton* summaryButton() const { return summaryButton_; }
    QString countdownText() const;
    // The two summary lines as shown.
    Summary shownSummary() const { return shownSummary_; }
    // How often the tray symbol bounced.
    int bounces() const { return bounces_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshCountdownText();
    QWidget* makeSummaryRow();
    QWidget* makeCountdownRow();
    QWidget* makeDeletingRow();
    void openPopover();

    AppState& state_;
    QStackedLayout* rows_ = nullptr;
    SymbolView* tray_ = nullptr;
    QWidget* emptyNote_ = nullptr;
    QAbstractButton* summaryButton_ = nullptr;
    QAbstractButton* deleteButton_ = nullptr;
    QAbstractButton* stopButton_ = nullptr;
    QLabel* seconds_ = nullptr;
    QLabel* message_ = nullptr;
    QPointer<Popover> popover_;
    Summary shownSummary_;
    std::optional<std::size_t> shownCount_;
    int bounces_ = 0;
    bool isTargeted_ = false;
};

} // namespace zelvane
