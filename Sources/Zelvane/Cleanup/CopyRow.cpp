/*
 * Shows one copy and passes its tick to the duplicate search, which owns the set of marked files.
 * The row never treats its checkbox as the truth: tickChanged asks the search to change the mark,
 * and refresh then reads the result back into the tick and the KEEP mark. Name, location and note
 * are set once in the constructor from the row's own copy of the data, so only the tick and the
 * mark change afterwards.
 */
#include "Zelvane/Cleanup/CopyRow.h"

#include "Zelvane/Cleanup/CapsuleMark.h"
#include "Zelvane/UI/CardParts.h"
#include "Zelvane/UI/DateText.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvane {

CopyRow::CopyRow(AppState& state, DuplicateSearch& search, int groupID, const DuplicateSearch::Copy& copy,
                 QWidget* parent)
    : TreeItemRow(state, copy.node, parent), search_(search), groupID_(groupID), copy_(copy) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 0, 0);
    row->setSpacing(6);
    row->setAlignment(Qt::AlignTop);

    tick_ = new QCheckBox;
    tick_->setToolTip(QCoreApplication::translate("CopyRow", "Tick to remove this copy"));
    tick_->setAccessibleName(tick_->toolTip());
    // clicked is sent for user actions only, so the setChecked call in refresh does not come back
    // here as a new request.
    connect(tick_, &QCheckBox::clicked, this, &CopyRow::tickChanged);
    row->addWidget(tick_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(5);
    auto* name = Label::line(ScreenText::name(node_->name), Typography::system(11.5), Theme::label(), Qt::ElideMiddle);
    name->setObjectName("name");
    nameRow->addWidget(name);
    keep_ = new CapsuleMark(QCoreApplication::translate("CopyRow", "KEEP"), Theme::faded(Theme::green(), 0.25));
    nameRow->addWidget(keep_);
    nameRow->addStretch(1); // the mark stands right after the name
    column->addLayout(nameRow);
    // Cut on the left, so the end of the folder text and the date after it stay readable in a
    // narrow row.
    auto* where = Label::line(locationLine(copy_), Typography::system(10), Theme::faded(Theme::secondary(), 0.8),
                                  Qt::ElideLeft);
    where->setObjectName("location");
    column->addWidget(where);
    if (const QString why = note(copy_); !why.isEmpty()) {
        auto* linked = Label::line(why, Typography::system(10), Theme::accent(), Qt::ElideRight);
        linked->setObjectName("note");
        column->addWidget(linked);
    }
    row->addLayout(column, 1);

    setAccessibleName(ScreenText::name(node_->name));
    refresh();
}

// Marks are looked up by the file node's address, so two copies with the same name are still told
// apart.
void CopyRow::refresh() {
    const bool ticked = search_.marked().contains(node_.get());
    tick_->setChecked(ticked);
    keep_->setVisible(!ticked);
}

// Asks for the mark's own hidden flag, which is right even when the row is not on screen.
bool CopyRow::showsKeep() const { return !keep_->isHidden(); }

QString CopyRow::locationLine() const { return locationLine(copy_); }

QString CopyRow::locationLine(const DuplicateSearch::Copy& copy) {
    QString line = CardParts::location(*copy.node);
    if (copy.modified) {
        // Converted to seconds as a double, whatever tick length the stored time uses. A copy
        // without a date ends the line after the folder.
        const auto seconds = std::chrono::duration<double>(copy.modified->time_since_epoch()).count();
        line += QString::fromUtf8(" · ") + DateText::mediumDate(seconds);
    }
    return line;
}

QString CopyRow::note(const DuplicateSearch::Copy& copy) {
    if (!copy.linkedElsewhere) return {};
    return QCoreApplication::translate("CopyRow", "Hard-linked elsewhere too: removing this copy frees nothing.");
}

// By now the checkbox has already flipped itself. The set is looked up by id and the copy by node,
// because the search may have changed its groups since the row was built. If either is gone
// nothing is marked, and the refresh at the end puts the tick back to what the search holds.
void CopyRow::tickChanged(bool ticked) {
    const auto& groups = search_.groups();
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& each) { return each.id == groupID_; });
    if (group != groups.end()) {
        // The set as the search holds it now; a copy pruned meanwhile is no longer in it.
        const auto copy = std::find_if(group->copies.begin(), group->copies.end(),
                                       [&](const auto& each) { return each.node == node_; });
        if (copy != group->copies.end()) search_.setMarked(ticked, *copy, *group);
    }
    refresh(); // a refused tick shows as refused
}

} // namespace zelvane
