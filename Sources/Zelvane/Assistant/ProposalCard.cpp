/*
 * Builds the widgets once from the proposal and fills in what can change through refresh. The card
 * listens to the navigation and collector states; either signal runs ProposalCard::refresh, which
 * refreshes the rows, adds up their sizes and rebuilds the list of nodes that can be collected
 * now. The move-all button takes its caption and visibility from that list, and moveAll walks a
 * copy of it. Clicking a row's button just hands the node to the application state, and the row
 * changes when the state's signal comes back through the card.
 */
#include "Zelvane/Assistant/ProposalCard.h"

#include "Zelvane/UI/CardParts.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/VerdictBadge.h"
#include "Zelvane/Services/PreviewPanel.h"
#include "Zelvane/Services/QuickLook.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/UI/WrappingText.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zelvane {
namespace {

// The comparison is exact, so an empty risk, an unknown word or "Safe" with a capital gets the
// check verdict: whatever is not recognised falls on the cautious side.
Rulebook::Verdict verdict(const DiskTools::Proposal::Item& item) {
    return item.risk == "safe" ? Rulebook::Verdict::safe : Rulebook::Verdict::check;
}

} // namespace

// Lays out the fixed parts and leaves name and size empty for refresh, which needs all the widgets
// and so comes last. The badge, reason and path are set here once and do not follow later changes
// of the node.
ProposalCard::Row::Row(AppState& state, DiskTools::Proposal::Item item, QWidget* parent)
    : QWidget(parent), state_(state), item_(std::move(item)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(8);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    const QFont titleFont = Typography::system(12, QFont::Medium);
    title->addWidget(new VerdictBadge(verdict(item_)));
    name_ = Label::line({}, titleFont, Theme::label(), Qt::ElideMiddle);
    title->addWidget(name_, 1);
    title->addSpacing(4);
    size_ = Label::line({}, titleFont, Theme::secondary(), Qt::ElideRight, true);
    // Fixed width keeps the size whole; the name beside it has the stretch and gives way when the
    // row is narrow.
    size_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    title->addWidget(size_);
    column->addLayout(title);
    if (!item_.reason.empty()) {
        column->addWidget(Label::wrapping(ScreenText::text(item_.reason), Typography::font(Typography::TextStyle::caption),
                                          Theme::secondary()));
    }
    path_ = Label::line(ScreenText::path(PathText::abbreviatingWithTilde(item_.path, PathText::homeFolder())),
                            Typography::system(10), Theme::faded(Theme::secondary(), 0.7), Qt::ElideLeft);
    column->addWidget(path_);
    row->addLayout(column, 1);

    // The check mark and the button are both placed in the row, and refresh shows one of the two.
    // They join the layout before that, since showing a widget without a parent would open it as a
    // window.
    collected_ = new SymbolView("checkmark.circle.fill", 13, Theme::green());
    // Row has no Q_OBJECT of its own, so its texts go through ProposalCard::tr to be looked up
    // under the card's translation context.
    collected_->setToolTip(ProposalCard::tr("In the collector"));
    collected_->setAccessibleName(ProposalCard::tr("In the collector"));
    row->addWidget(collected_, 0, Qt::AlignTop);
    collect_ = CardParts::symbolButton("tray.and.arrow.down", ProposalCard::tr("Move to Collector"));
    connect(collect_, &QPushButton::clicked, this, [this] { state_.collect(item_.node); });
    row->addWidget(collect_, 0, Qt::AlignTop);

    // The badge's word takes the row's primary text colour.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Theme::label());
    setPalette(palette);
    refresh();
}

QString ProposalCard::Row::badgeText() const { return VerdictBadge::text(verdict(item_)); }
QString ProposalCard::Row::name() const { return name_->text(); }
QString ProposalCard::Row::size() const { return size_->text(); }
QString ProposalCard::Row::pathLine() const { return path_->text(); }
// Asks for the widget's own hidden flag, not isVisible, which would be false as long as the card
// itself is not on screen.
bool ProposalCard::Row::showsCollected() const { return !collected_->isHidden(); }

// Called at the end of the constructor and from the card's refresh; the row connects to no state
// signal itself. The item's node must not be null. An item that is neither collected nor
// collectable keeps its button, but disabled.
void ProposalCard::Row::refresh() {
    // Name and size as the node has them now; the path is the one the proposal recorded.
    name_->setText(ScreenText::name(item_.node->name));
    size_->setText(ScreenText::bytes(item_.node->size));
    setAccessibleName(name_->text());
    const bool collected = state_.isCollected(item_.node);
    collected_->setVisible(collected);
    collect_->setVisible(!collected);
    collect_->setEnabled(!collected && state_.canCollect(item_.node));
}

// contextMenuEvent picks these by index, so the order here must match the commands connected
// there.
QStringList ProposalCard::Row::menuTitles() { return {ProposalCard::tr("Show in File Manager"), ProposalCard::tr("Preview")}; }

void ProposalCard::Row::showInFinder() const { state_.navigation().showInFinder(item_.node); }

void ProposalCard::Row::preview() const {
    // A node without a path shows nothing. The path is held as bytes, and decodeName turns them
    // into text by the file system's encoding before the URL is made.
    if (const auto path = item_.node->path())
        QuickLook::shared().show(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(*path))));
}

void ProposalCard::Row::contextMenuEvent(QContextMenuEvent* event) {
    const QStringList titles = menuTitles();
    QMenu menu(this);
    connect(menu.addAction(titles[0]), &QAction::triggered, this, [this] { showInFinder(); });
    connect(menu.addAction(titles[1]), &QAction::triggered, this, [this] { preview(); });
    // exec returns once the menu has closed, so the menu can live on the stack and take its
    // actions with it.
    menu.exec(event->globalPos());
}

// The layout is installed on the card at once, so widgets added to it become the card's children
// and are deleted with it; the pointers in rows_ own nothing.
ProposalCard::ProposalCard(AppState& state, DiskTools::Proposal proposal, QWidget* parent)
    : Card(parent, 10), state_(state), proposal_(std::move(proposal)) {
    setAccessibleName(tr("Suggested cleanup"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    const QFont headerFont = Typography::system(13, QFont::DemiBold);
    header->addWidget(new SymbolView("wand.and.stars", 13, Theme::label()));
    header->addWidget(Label::line(tr("Suggested cleanup"), headerFont, Theme::label()), 1);
    total_ = Label::line({}, headerFont, Theme::accent(), Qt::ElideRight, true);
    total_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    header->addWidget(total_);
    stack->addLayout(header);

    // Without a summary no label is made and summary_ stays null, which callers of summary() must
    // expect.
    if (!proposal_.summary.empty()) {
        summary_ = Label::wrapping(ScreenText::text(proposal_.summary), Typography::font(Typography::TextStyle::callout),
                                   Theme::secondary());
        stack->addWidget(summary_);
    }
    for (const auto& item : proposal_.items) {
        rows_.push_back(new Row(state_, item));
        stack->addWidget(rows_.back());
    }
    // Made without a caption; refresh writes it with the current count.
    moveAll_ = Buttons::make({}, Buttons::Look::standard, nullptr, {}, Buttons::Size::small);
    moveAll_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(moveAll_, &QPushButton::clicked, this, &ProposalCard::moveAll);
    stack->addWidget(moveAll_, 0, Qt::AlignLeft);

    // Both signals matter: the rows show names and sizes from the nodes as well as whether each is
    // collected.
    connect(&state_.navigation(), &NavigationState::changed, this, &ProposalCard::refresh);
    connect(&state_.collecting(), &CollectorState::changed, this, &ProposalCard::refresh);
    refresh();
}

QString ProposalCard::totalText() const { return total_->text(); }

// The total covers all rows, collected or not, while the button counts the collectable ones. With
// items of 300 and 200 bytes and the first already collected, the total stays 500 bytes, the list
// holds one node and the button is hidden.
void ProposalCard::refresh() {
    std::int64_t total = 0;
    collectable_.clear();
    for (Row* row : rows_) {
        row->refresh();
        total += row->item().node->size;
        if (state_.canCollect(row->item().node)) collectable_.push_back(row->item().node);
    }
    total_->setText(ScreenText::bytes(total));
    moveAll_->setText(tr("Move All %1 to Collector").arg(collectable_.size()));
    // For a single item the row's own button is enough.
    moveAll_->setVisible(collectable_.size() >= 2);
}

void ProposalCard::moveAll() {
    // Each collect redraws the card; the walk keeps the list it started with. Every item is
    // tested again as it comes: one collected earlier in this walk may hold it, and an item
    // that left its tree meanwhile is not brought back.
    const std::vector<FileNode::Ptr> items = collectable_;
    // Walking collectable_ itself would break, because refresh clears and refills that vector
    // during the loop.
    for (const auto& node : items) {
        if (state_.canCollect(node) && node->isInTree()) state_.collect(node);
    }
}

} // namespace zelvane
