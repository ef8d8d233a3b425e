// The list of collected item rows.
#include "Zelvane/Report/CollectedItemList.h"

#include "Zelvane/Report/CollectedItemRow.h"
#include "Zelvane/State/AppState.h"

#include <QScrollBar>
#include <QVBoxLayout>

namespace zelvane {

CollectedItemList::CollectedItemList(AppState& state, int maximumHeight, QWidget* parent)
    : QScrollArea(parent), state_(state), maximumHeight_(maximumHeight) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    stack_ = new QVBoxLayout(content_);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    stack_->addStretch(1);
    setWidget(content_);
    connect(&state_.collecting(), &CollectorState::changed, this, &CollectedItemList::rebuild);
    rebuild();
}

std::vector<CollectedItemRow*> CollectedItemList::rows() const {
    std::vector<CollectedItemRow*> found;
    for (int i = 0; i < stack_->count(); ++i) {
        if (auto* row = qobject_cast<CollectedItemRow*>(stack_->itemAt(i)->widget())) found.push_back(row);
    }
    return found;
}

void CollectedItemList::rebuild() {
    std::vector<const FileNode*> items;
    for (const auto& item : state_.collector()) items.push_back(item.get());
    if (items == shown_) return;
    shown_ = std::move(items);
    // A row may be the sender of the change (its own remove button): it goes later, not now.
    for (CollectedItemRow* row : rows()) {
        stack_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    int position = 0;
    for (const auto& item : state_.collector()) stack_->insertWidget(position++, new CollectedItemRow(state_, item, content_));
    updateGeometry();
}

QSize CollectedItemList::sizeHint() const {
    QSize hint = content_->sizeHint();
    if (maximumHeight_ > 0) hint.setHeight(std::min(hint.height(), maximumHeight_));
    return hint;
}

} // namespace zelvane
