/*
 * Lays out one scrolling column from the application state: the duplicates card, a summary, the
 * preset cards, and a note that replaces the summary when there are no presets. The constructor
 * builds the fixed parts once, and refresh then fills them and brings the cards in line with the
 * presets. It runs after the change signals of the navigation and the collector, and after toggle.
 * Which cards are open is remembered here by preset id, not in the cards, so a card can be
 * destroyed and made again without losing it.
 */
#include "Zelvane/Cleanup/CleanupView.h"

#include "Zelvane/UI/CardParts.h"
#include "Zelvane/Cleanup/DuplicatesCard.h"
#include "Zelvane/Cleanup/PresetCard.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zelvane {
namespace {

QString tr(const char* text) { return QCoreApplication::translate("CleanupView", text); }

constexpr int padding = 18;

// Sums only the part each preset counts as safe; restLine subtracts it from totalBytes to get what
// needs a look.
std::int64_t safeBytes(const std::vector<Rulebook::Preset>& presets) {
    std::int64_t bytes = 0;
    for (const auto& preset : presets) bytes += preset.safeBytes();
    return bytes;
}

std::int64_t totalBytes(const std::vector<Rulebook::Preset>& presets) {
    std::int64_t bytes = 0;
    for (const auto& preset : presets) bytes += preset.bytes();
    return bytes;
}

} // namespace

CleanupView::CleanupView(AppState& state, QWidget* parent) : QScrollArea(parent), state_(state) {
    setAccessibleName(tr("Cleanup"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);

    page_ = new QWidget;
    page_->setAutoFillBackground(false);
    stack_ = new QVBoxLayout(page_);
    stack_->setSpacing(10);
    // Without the top alignment a short page would spread its cards over the whole height of the
    // viewport.
    stack_->setAlignment(Qt::AlignTop);

    duplicates_ = new DuplicatesCard(state_, state_.duplicates());
    stack_->addWidget(duplicates_);

    summary_ = new QWidget;
    auto* summary = new QVBoxLayout(summary_);
    summary->setContentsMargins(2, 0, 2, 2);
    summary->setSpacing(2);
    auto* firstLine = new QHBoxLayout;
    firstLine->setSpacing(6);
    safe_ = Label::line({}, Typography::system(22, QFont::DemiBold), Theme::green(), Qt::ElideRight, true);
    firstLine->addWidget(safe_, 0, Qt::AlignBaseline);
    auto* canGo = Label::paragraph(tr("can be freed safely"), Typography::font(Typography::TextStyle::body), Theme::label());
    firstLine->addWidget(canGo, 1, Qt::AlignBaseline);
    summary->addLayout(firstLine);
    rest_ = Label::paragraph({}, Typography::font(Typography::TextStyle::callout), Theme::secondary());
    summary->addWidget(rest_);
    stack_->addWidget(summary_);

    emptyNote_ = new QWidget;
    auto* note = new QVBoxLayout(emptyNote_);
    note->setContentsMargins(0, 24, 0, 0);
    note->setSpacing(6);
    note->addWidget(new SymbolView("checkmark.circle", Typography::spec(Typography::TextStyle::title).points,
                                   Theme::secondary()),
                    0, Qt::AlignHCenter);
    auto* nothing = Label::paragraph(tr("Nothing here that the rulebook recognizes."),
                                       Typography::font(Typography::TextStyle::body), Theme::secondary());
    nothing->setAlignment(Qt::AlignHCenter);
    note->addWidget(nothing);
    auto* only = Label::paragraph(
        tr("It only lists items it is sure about: caches, build data, dependencies, installers and the like."),
        Typography::font(Typography::TextStyle::caption), Theme::secondary());
    only->setAlignment(Qt::AlignHCenter);
    note->addWidget(only);
    stack_->addWidget(emptyNote_);

    // The page gets its layout before this call, as QScrollArea requires, and belongs to the
    // scroll area from here on.
    setWidget(page_);
    connect(&state_.navigation(), &NavigationState::changed, this, &CleanupView::refresh);
    connect(&state_.collecting(), &CollectorState::changed, this, &CleanupView::refresh);
    centre();
    refresh();
}

// Updates the texts, drops the cards whose preset is gone, then walks the presets in order and
// creates, updates or moves a card for each. Cards that stay are reused, so a refresh set off by a
// click inside a card does not destroy that card unless its preset has gone.
void CleanupView::refresh() {
    const auto& presets = state_.presets();
    summary_->setVisible(!presets.empty());
    emptyNote_->setVisible(presets.empty());
    safe_->setText(safeLine());
    const QString rest = restLine();
    rest_->setText(rest);
    rest_->setVisible(!rest.isEmpty());

    // Cards are kept by preset, so one that leaves and comes back keeps its open state.
    std::set<int> present;
    for (const auto& preset : presets) present.insert(int(preset.id));
    // The iterator moves on by hand because erase already returns the next entry. The id is left
    // in expanded_ on purpose: that is what reopens the card later.
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (present.contains(it->first)) {
            ++it;
            continue;
        }
        stack_->removeWidget(it->second);
        it->second->hide();
        it->second->deleteLater(); // its move button may be what emptied the preset
        it = cards_.erase(it);
    }
    // Cards start right below the summary. With the duplicates card at 0 and the summary at 1, two
    // presets land at 2 and 3 and push the empty note to 4.
    int position = stack_->indexOf(summary_) + 1;
    for (const auto& preset : presets) {
        const int raw = int(preset.id);
        const bool open = expanded_.contains(raw);
        auto found = cards_.find(raw);
        if (found == cards_.end()) {
            // The callback holds the id by value, since the loop's variables are gone by the time
            // the card is clicked.
            found = cards_.emplace(raw, new PresetCard(state_, preset, open, [this, raw] { toggle(raw); })).first;
        } else {
            found->second->setPreset(preset, open);
        }
        // A new card has index -1 and so is inserted here too. The places before this position are
        // already settled, so a card that has to move comes from further down and taking it out
        // shifts none of them.
        if (stack_->indexOf(found->second) != position) {
            stack_->removeWidget(found->second);
            stack_->insertWidget(position, found->second);
        }
        ++position;
    }
}

void CleanupView::toggle(int preset) {
    // erase returns 0 when the id was not in the set, which means the card was closed and has to
    // open.
    if (!expanded_.erase(preset)) expanded_.insert(preset);
    refresh();
}

// Reads the layout instead of cards_, because the map is sorted by id while the page follows the
// order of the presets.
std::vector<PresetCard*> CleanupView::presetCards() const {
    std::vector<PresetCard*> cards;
    for (int i = 0; i < stack_->count(); ++i) {
        if (auto* card = qobject_cast<PresetCard*>(stack_->itemAt(i)->widget())) cards.push_back(card);
    }
    return cards;
}

// isHidden tells only whether the widget itself was hidden, so the answer holds even while the
// page is not on screen; isVisible would then be false.
bool CleanupView::showsSummary() const { return !summary_->isHidden(); }

bool CleanupView::showsEmptyNote() const { return !emptyNote_->isHidden(); }

QString CleanupView::safeLine() const { return ScreenText::bytes(safeBytes(state_.presets())); }

// With 5 GB found and 3 GB of it safe, the line speaks of 2 GB. A difference of zero or less gives
// an empty string, and refresh hides the label.
QString CleanupView::restLine() const {
    const std::int64_t rest = totalBytes(state_.presets()) - safeBytes(state_.presets());
    return rest >= 1 ? tr("%1 more is worth a look first").arg(ScreenText::bytes(rest)) : QString();
}

void CleanupView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // The side margins depend on the viewport's width, so they are worked out again after each
    // resize.
    centre();
}

void CleanupView::centre() {
    // The column is at most 760 wide plus its padding, centred in whatever width the page has.
    const int spare = viewport()->width() - (maximumWidth + 2 * padding);
    // A viewport of 1000 has 1000 - 796 = 204 to spare, so each side gets 18 + 102 = 120 and the
    // column is 760 wide. At 600 the spare width is negative, the sides stay at 18 and the column
    // shrinks to 564.
    const int side = padding + std::max(0, spare / 2);
    stack_->setContentsMargins(side, padding, side, padding);
}

} // namespace zelvane
