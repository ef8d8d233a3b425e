// One finding of the rulebook: its verdict, the item's name and size, what it is and what
// removing it costs, where it lies, and buttons that show it in Explore and collect it.
#pragma once

#include "Zelvane/Cleanup/TreeItemRow.h"
#include "ZelvaneCore/Cleanup/Rulebook.h"

class QPushButton;

namespace zelvane {

class FindingRow : public TreeItemRow {
    Q_OBJECT
public:
    FindingRow(AppState& state, Rulebook::Finding finding, QWidget* parent = nullptr);

    const Rulebook::Finding& finding() const { return finding_; }
    QPushButton* exploreButton() const { return explore_; }
    QPushButton* collectButton() const { return collect_; }

    // Reads the state again: whether the node can be collected now.
    void refresh();

    // Explore, at the item's folder, with the item marked.
    static void showInExplore(AppState& state, const FileNode::Ptr& node);

private:
    Rulebook::Finding finding_;
    QPushButton* explore_ = nullptr;
    QPushButton* collect_ = nullptr;
};

} // namespace zelvane
