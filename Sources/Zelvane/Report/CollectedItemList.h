// The collected items as a scrolling list of rows, in the order of collection. Rows are made
// again whenever the collector changes, so each shows its item's verdict as of then.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"

#include <QScrollArea>

#include <vector>

class QVBoxLayout;

namespace zelvane {

class AppState;
class CollectedItemRow;

class CollectedItemList : public QScrollArea {
    Q_OBJECT
public:
    // `maximumHeight` 0 lets the list take whatever height it is given; otherwise it is as
    // tall as its rows, up to that height.
    explicit CollectedItemList(AppState& state, int maximumHeight = 0, QWidget* parent = nullptr);

    std::vector<CollectedItemRow*> rows() const;
    QSize sizeHint() const override;

private:
    void rebuild();

    AppState& state_;
    int maximumHeight_;
    QWidget* content_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    std::vector<const FileNode*> shown_;
};

} // namespace zelvane
