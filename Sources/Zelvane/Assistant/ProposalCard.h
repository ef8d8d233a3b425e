// A cleanup the assistant proposed: the total, the model's summary and one row per item with
// its verdict, name, size, reason and path, and buttons that move items into the collector.
// The card only collects; deleting stays with the collector. It keeps no state of its own:
// every change of the application state redraws it from what the state says now.
#pragma once

#include "Zelvane/Models/DiskTools.h"
#include "Zelvane/UI/Card.h"

#include <QWidget>

#include <vector>

class QPushButton;

namespace zelvane {

class AppState;
class SymbolView;
class TextLine;
class WrappingText;

class ProposalCard : public Card {
    Q_OBJECT
public:
    // One proposed item.
    class Row : public QWidget {
    public:
        Row(AppState& state, DiskTools::Proposal::Item item, QWidget* parent = nullptr);

        const DiskTools::Proposal::Item& item() const { return item_; }
        // "SAFE" for the risk "safe", "CHECK" for any other.
        QString badgeText() const;
        QString name() const;
        QString size() const;
        QString pathLine() const;
        // Whether the row shows the check of an item in the collector instead of its button.
        bool showsCollected() const;
        QPushButton* collectButton() const { return collect_; }

        // The context menu's commands, on the node's present path.
        void showInFinder() const;
        void preview() const;
        static QStringList menuTitles();

        void refresh();

    protected:
        void contextMenuEvent(QContextMenuEvent* event) override;

    private:
        AppState& state_;
        DiskTools::Proposal::Item item_;
        TextLine* name_ = nullptr;
        TextLine* size_ = nullptr;
        TextLine* path_ = nullptr;
        SymbolView* collected_ = nullptr;
        QPushButton* collect_ = nullptr;
    };

    ProposalCard(AppState& state, DiskTools::Proposal proposal, QWidget* parent = nullptr);

    const DiskTools::Proposal& proposal() const { return proposal_; }
    QString totalText() const;
    // The summary's line; none when the summary is empty.
    WrappingText* summary() const { return summary_; }
    const std::vector<Row*>& rows() const { return rows_; }
    // "Move All N to Collector"; hidden while fewer than two items can be collected.
    QPushButton* moveAllButton() const { return moveAll_; }

    // Collects every item that could be collected when the card was drawn and still can be,
    // in the proposal's order.
    void moveAll();

private:
    void refresh();

    AppState& state_;
    DiskTools::Proposal proposal_;
    TextLine* total_ = nullptr;
    WrappingText* summary_ = nullptr;
    std::vector<Row*> rows_;
    QPushButton* moveAll_ = nullptr;
    std::vector<FileNode::Ptr> collectable_;
};

} // namespace zelvane
