// The safety review sheet: header, the flagged rows with their reasons, and the buttons.
#include "Zelvane/Report/SafetyReviewSheet.h"

#include "Zelvane/Report/CollectedItemRow.h"
#include "Zelvane/Report/SafetyContextWatch.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Card.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvane {
namespace {

using Typography::TextStyle;

// The list is as tall as its rows up to this limit: rows of 200 in total give a list of 200, rows
// of 500 give 320 and scroll.
constexpr int listHeightLimit = 320;

} // namespace

SafetyReviewSheet::SafetyReviewSheet(AppState& state, QWidget* owner) : Sheet(owner), state_(state) {
    setFixedWidth(width);
    setAccessibleName("Safety review");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new SymbolView("exclamationmark.shield.fill", Typography::spec(TextStyle::title).points, Theme::accent()));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = Label::plain({}, Typography::font(TextStyle::title3, QFont::DemiBold), Theme::label());
    texts->addWidget(title_);
    others_ = Label::plain("Everything else in the collector raised no concern.", Typography::font(TextStyle::callout),
                           Theme::secondary());
    texts->addWidget(others_);
    header->addLayout(texts, 1);
    column->addLayout(header);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the rows' buttons, and the list scrolls to the one it reaches.
    scroll_->setFocusPolicy(Qt::NoFocus);
    list_ = new QWidget;
    stack_ = new QVBoxLayout(list_);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(6);
    scroll_->setWidget(list_);
    // Setting the widget turns its background on: the rows lie on the sheet itself.
    scroll_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    column->addWidget(scroll_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = Buttons::make("Cancel", Buttons::Look::standard, this);
    cancel->setShortcut(Qt::Key_Escape);
    // In a dialog an auto-default button can be pressed by Return without being chosen. Turning
    // that off here and on the other buttons keeps a stray Return from cancelling, deleting or
    // keeping anything.
    cancel->setAutoDefault(false);
    // The click only ends the review in the state. The sheet itself closes in refresh(), once it
    // finds no review.
    connect(cancel, &QPushButton::clicked, this, [this] { state_.setSafetyReview(std::nullopt); });
    cancel_ = cancel;
    buttons->addWidget(cancel);
    auto* confirm = Buttons::make("Delete Anyway", Buttons::Look::prominent, this);
    Buttons::style(confirm, Buttons::Look::prominent, Buttons::Size::regular, Theme::red());
    confirm->setAutoDefault(false);
    connect(confirm, &QPushButton::clicked, this, [this] { state_.startDeletionCountdown(true); });
    confirm_ = confirm;
    buttons->addWidget(confirm);
    column->addLayout(buttons);

    // Taken before the first refresh(), so that only a later change of the count to zero ends the
    // review. A sheet made with an empty collector just shows a disabled confirm button.
    collectorCount_ = state_.collector().size();
    connect(&state_.collecting(), &CollectorState::changed, this, &SafetyReviewSheet::refresh);
    // An app that started or a duplicate search that ended changes what the reasons say.
    connect(new SafetyContextWatch(state_, this), &SafetyContextWatch::mayHaveChanged, this, &SafetyReviewSheet::refresh);
    // Closing the sheet by the window's own means ends the review too.
    connect(this, &QDialog::rejected, this, [this] {
        // refresh() closes with accept(), which does not emit rejected, so this runs for the other
        // ways out. The test avoids ending a review that is already over.
        if (state_.safetyReview()) state_.setSafetyReview(std::nullopt);
    });
    refresh();
}

// Walks the review and looks each node up in the collector by pointer, so two items with the same
// name stay apart. A review of A, B, C with a collector of C, A gives A, C.
std::vector<FileNode::Ptr> SafetyReviewSheet::rows(const AppState& state) {
    std::vector<FileNode::Ptr> found;
    if (!state.safetyReview()) return found;
    const auto& collector = state.collector();
    for (const auto& node : *state.safetyReview()) {
        if (std::find(collector.begin(), collector.end(), node) != collector.end()) found.push_back(node);
    }
    return found;
}

QString SafetyReviewSheet::title(std::size_t rows) {
    const QString subject = rows == 1 ? QString("this item") : "these " + QString::number(rows) + " items";
    return "Check " + subject + " before deleting";
}

QString SafetyReviewSheet::origin(const FileNode& node, const QString& home) {
    // The link to the parent is weak; the locked pointer keeps the folder alive while its path is
    // read. A node without a parent, or a parent without a path, gives an empty line.
    const auto parent = node.parent.lock();
    if (!parent) return {};
    const auto path = parent->path();
    if (!path) return {};
    return ScreenText::path(PathText::abbreviatingWithTilde(*path, home.toStdString()));
}

QString SafetyReviewSheet::shownTitle() const { return title_->text(); }

// isHidden() tells whether the label itself was hidden, so the answer also holds before the sheet
// is on screen, when isVisible() would be false for every child.
bool SafetyReviewSheet::speaksOfOthers() const { return !others_->isHidden(); }

// The raw pointers in `keeps_` are only compared here. They match the nodes that `shown_` keeps
// alive, which is why refresh() replaces both together.
QAbstractButton* SafetyReviewSheet::keepButton(const FileNode::Ptr& node) const {
    for (const auto& [shown, button] : keeps_) {
        if (shown == node.get()) return button;
    }
    return nullptr;
}

// Besides building the card, this records its button in `keeps_`, so refresh() has to clear that
// list before it makes new rows. The card has no parent until it is added to `stack_`. Without a
// report the row simply has no reasons.
QWidget* SafetyReviewSheet::makeRow(const FileNode::Ptr& node, const std::optional<SafetyReport>& report) {
    auto* card = new Card(nullptr, 8);
    card->setFill(Theme::panel());
    card->setStroke({});
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto* icon = new SymbolView(CollectedItemRow::icon(*node), Typography::spec(TextStyle::body).points, Theme::secondary());
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto* name = Label::line(ScreenText::name(node->name),
                             Typography::font(TextStyle::body, QFont::Medium), Theme::label(), Qt::ElideMiddle);
    // The size follows the name; a long name gives way before the size does.
    nameLine->addWidget(name);
    auto* size = new TextLine(ScreenText::bytes(node->size));
    size->setEqualDigits(true);
    size->setColour(Theme::secondary());
    size->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    nameLine->addWidget(size);
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    auto* from = Label::line(origin(*node, state_.safetyHome()),
                             Typography::font(TextStyle::caption), Theme::secondary(), Qt::ElideLeft);
    texts->addWidget(from);
    if (report) {
        for (const auto& reason : report->reasons) {
            auto* line = new QHBoxLayout;
            line->setSpacing(4);
            line->addWidget(new SymbolView("exclamationmark.circle", Typography::spec(TextStyle::callout).points,
                                           Theme::accent()), 0, Qt::AlignTop);
            auto* text = Label::plain(ScreenText::quoting(reason), Typography::font(TextStyle::callout), Theme::accent());
            // Wrapping makes the height of the row depend on its width, which is what refresh()
            // allows for when it sizes the list.
            text->setWordWrap(true);
            line->addWidget(text, 1);
            texts->addLayout(line);
        }
    }
    row->addLayout(texts, 1);
    row->addSpacing(8);

    auto* keep = Buttons::make("Keep It", Buttons::Look::standard, card);
    keep->setToolTip("Take it out of the collector");
    keep->setAutoDefault(false);
    // The handler holds its own pointer to the node, which stays valid even if a refresh() during
    // the call drops the node from `shown_`.
    AppState* state = &state_;
    // The row is rebuilt when the collector changes, so the call must not need the row.
    connect(keep, &QPushButton::clicked, state, [state, node] { state->uncollect(node); });
    row->addWidget(keep, 0, Qt::AlignTop);
    keeps_.emplace_back(node.get(), keep);
    return card;
}

// Works from cheap to costly: it ends or closes a finished review, updates the buttons and title,
// and rebuilds the rows only if the nodes or their reports differ. The watch calls this every few
// seconds, and rebuilding each time would take the keyboard focus from a "Keep It" button.
void SafetyReviewSheet::refresh() {
    if (!state_.safetyReview()) {
        // The review ended elsewhere (confirmed, cancelled, emptied): the sheet goes with it.
        if (isVisible()) accept();
        return;
    }
    const std::size_t count = state_.collector().size();
    if (count != collectorCount_) {
        collectorCount_ = count;
        // An emptied collector leaves nothing to confirm, so the review ends and the rest of this
        // pass is skipped.
        if (count == 0 && state_.safetyReview()) {
            state_.setSafetyReview(std::nullopt);
            return;
        }
    }
    confirm_->setEnabled(count > 0);
    auto now = rows(state_);
    // The flagged items may all have been kept while others remain. With three collected and the
    // single flagged one taken out, two are left, no row shows and the button says plain "Delete".
    confirm_->setText(now.empty() ? "Delete" : "Delete Anyway");
    title_->setText(title(now.size()));
    // Said only when something else is collected: with every item flagged there is no "else".
    if (const bool others = count > now.size(); others_->isHidden() == others) {
        // Reached only when the label is in the wrong state: hidden though there are others, or
        // shown though there are none. Three collected with two flagged shows it; two with two
        // hides it.
        others_->setHidden(!others);
        adjustSize();
    }
    // Reports are read again on each pass, since a verdict can change while the list of nodes
    // stays the same.
    std::vector<std::optional<SafetyReport>> reports;
    for (const auto& node : now) reports.push_back(state_.safety(node));
    if (now == shown_ && reports == reports_) return;
    shown_ = std::move(now);
    reports_ = std::move(reports);
    keeps_.clear();
    // takeAt() hands over the layout item but not the row's widget, so each is disposed of
    // separately. The stretch at the end has no widget and goes with its item.
    while (QLayoutItem* item = stack_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // This pass may have been started by a click on a button inside the row, so the row
            // must outlive the call. Hiding it first keeps it from showing among the new rows
            // until it is deleted.
            widget->deleteLater();
        }
        delete item;
    }
    for (std::size_t i = 0; i < shown_.size(); ++i) stack_->addWidget(makeRow(shown_[i], reports_[i]));
    // Takes up spare height so that the rows keep their own and stay at the top.
    stack_->addStretch(1);
    // Wrapped reasons make a row as tall as its width allows: measured at the width the list
    // gets, so the list ends at its last row.
    const QMargins margins = layout()->contentsMargins();
    // With the margins of 22 set in the constructor this is 580 - 22 - 22 = 536.
    const int listWidth = width - margins.left() - margins.right();
    // The plain size hint serves when no row has wrapped text, because a layout without
    // height-for-width has no height to give for a width.
    const int contentHeight = stack_->hasHeightForWidth() ? stack_->totalHeightForWidth(listWidth) : stack_->totalSizeHint().height();
    scroll_->setFixedHeight(std::min(contentHeight, listHeightLimit));
    adjustSize();
}

} // namespace zelvane
