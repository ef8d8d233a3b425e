/*
 * Builds the row of a finding once, in the constructor, and afterwards changes only whether its
 * collect button is enabled. The texts are read from the finding and its node while the row is
 * built, so a changed verdict or idle mark needs a new row, which PresetCard makes. Both buttons
 * act on the node held by the base class, through the shared AppState.
 */
#include "Zelvane/Cleanup/FindingRow.h"

#include "Zelvane/Cleanup/CapsuleMark.h"
#include "Zelvane/UI/CardParts.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/VerdictBadge.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvane {

// The base class takes its node from the parameter before finding_ moves that parameter away,
// because bases are initialised before members.
FindingRow::FindingRow(AppState& state, Rulebook::Finding finding, QWidget* parent)
    : TreeItemRow(state, finding.node, parent), finding_(std::move(finding)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(8);
    row->setAlignment(Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    const QFont nameFont = Typography::system(12, QFont::Medium);
    nameRow->addWidget(new VerdictBadge(finding_.verdict));
    auto* name = Label::line(ScreenText::name(node_->name), nameFont, Theme::label(), Qt::ElideMiddle);
    name->setObjectName("name");
    // The stretch of 1 gives the name the spare width, while the badge, the idle mark and the size
    // keep to their own.
    nameRow->addWidget(name, 1);
    if (finding_.isIdle) {
        auto* idle = new CapsuleMark(QCoreApplication::translate("FindingRow", "IDLE 1Y+"), Theme::faded(Qt::white, 0.14));
        idle->setToolTip(QCoreApplication::translate("FindingRow", "Nothing else in this project has changed in over a year"));
        nameRow->addWidget(idle);
    }
    nameRow->addSpacing(4);
    nameRow->addWidget(Label::line(ScreenText::bytes(node_->size), nameFont, Theme::secondary(), Qt::ElideRight, true));
    column->addLayout(nameRow);

    auto* about = Label::paragraph(ScreenText::quoting(finding_.what) + ". " + ScreenText::text(finding_.consequence),
                                     Typography::font(Typography::TextStyle::caption), Theme::secondary());
    about->setObjectName("about");
    column->addWidget(about);
    // A long location loses its start rather than its end, so the folders nearest the item stay
    // readable.
    auto* where = Label::line(CardParts::location(*node_), Typography::system(10), Theme::faded(Theme::secondary(), 0.7),
                                  Qt::ElideLeft);
    where->setObjectName("location");
    column->addWidget(where);
    row->addLayout(column, 1);

    explore_ = CardParts::symbolButton("scope", QCoreApplication::translate("FindingRow", "Show in Explore"));
    collect_ = CardParts::symbolButton("tray.and.arrow.down", QCoreApplication::translate("FindingRow", "Move to Collector"));
    row->addWidget(explore_, 0, Qt::AlignTop);
    row->addWidget(collect_, 0, Qt::AlignTop);
    connect(explore_, &QPushButton::clicked, this, [this] { showInExplore(state_, node_); });
    connect(collect_, &QPushButton::clicked, this, [this] { state_.collect(node_); });

    setAccessibleName(ScreenText::name(node_->name));
    // The collect button must exist by now, since this sets its first enabled state.
    refresh();
}

// The verdict plays no part here: a finding that is not safe can still be collected by its own
// button, though the card's button for safe items passes it over.
void FindingRow::refresh() { collect_->setEnabled(state_.canCollect(node_)); }

void FindingRow::showInExplore(AppState& state, const FileNode::Ptr& node) {
    state.setSidebarTab(AppState::SidebarTab::files);
    // The parent link is weak, so lock() gives nothing for a node without a living parent; the
    // node itself is then opened instead of its folder.
    const auto parent = node->parent.lock();
    state.navigate(parent ? parent : node);
    state.setHovered(node);
}

} // namespace zelvane
