/*
 * Draws a preset as a card whose fixed parts are made once, in the constructor, and whose finding
 * rows are made again when needed. New data comes in through setPreset, which calls rebuild when
 * the findings or the open state differ and the cheaper refresh when they don't. A rebuild ends in
 * a refresh, so the move button and the rows' buttons follow the AppState either way. A click on
 * the header only calls the toggle callback; the card opens or closes when its owner answers with
 * setPreset.
 */
#include "Zelvane/Cleanup/PresetCard.h"

#include "Zelvane/UI/CardParts.h"
#include "Zelvane/UI/DisclosureButton.h"
#include "Zelvane/Cleanup/FindingRow.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvane {
namespace {

QString tr(const char* text) { return QCoreApplication::translate("PresetCard", text); }

// Order counts, and lists of different lengths are unequal. Nodes are compared as pointers, so an
// equal looking node from a tree built anew counts as different and its row is replaced.
bool sameFindings(const Rulebook::Preset& one, const Rulebook::Preset& other) {
    return std::equal(one.findings.begin(), one.findings.end(), other.findings.begin(), other.findings.end(),
                      [](const Rulebook::Finding& a, const Rulebook::Finding& b) {
                          return a.node == b.node && a.verdict == b.verdict && a.isIdle == b.isIdle;
                      });
}

} // namespace

PresetCard::PresetCard(AppState& state, Rulebook::Preset preset, bool isExpanded, std::function<void()> toggle,
                       QWidget* parent)
    : Card(parent, 10), state_(state), preset_(std::move(preset)), isExpanded_(isExpanded), toggle_(std::move(toggle)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(8);

    header_ = new DisclosureButton;
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    chevron_ = new SymbolView("chevron.right", 10, Theme::secondary());
    chevron_->setBold(true);
    chevron_->setFixedWidth(12);
    chevron_->setContentsMargins(0, 3, 0, 0);
    headerRow->addWidget(chevron_, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    // The title is passed with its length, so it need not end in a null character.
    titles->addWidget(Label::line(QString::fromUtf8(Rulebook::title(preset_.id).data(),
                                                        qsizetype(Rulebook::title(preset_.id).size())),
                                      Typography::system(13, QFont::DemiBold), Theme::label()));
    // This line and the total start empty; the rebuild at the end of the constructor fills them.
    itemLine_ = Label::paragraph({}, Typography::font(Typography::TextStyle::caption), Theme::secondary());
    titles->addWidget(itemLine_);
    headerRow->addLayout(titles, 1);
    headerRow->addSpacing(6);
    total_ = Label::line({}, Typography::system(13, QFont::DemiBold), Theme::green(), Qt::ElideRight, true);
    headerRow->addWidget(total_, 0, Qt::AlignTop);
    connect(header_, &QAbstractButton::clicked, this, [this] {
        // The callback may be empty, in which case a click does nothing.
        if (toggle_) toggle_();
    });
    stack->addWidget(header_);

    body_ = new QWidget;
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(0);
    stack->addWidget(body_);

    move_ = Buttons::make({}, Buttons::Look::standard, nullptr, {}, Buttons::Size::small);
    move_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The walk reads the preset as the state holds it when pressed, not as this card drew it.
    connect(move_, &QPushButton::clicked, this, [this] { collectSafeItems(state_, preset_); });
    stack->addWidget(move_, 0, Qt::AlignLeft);

    rebuild();
}

void PresetCard::setPreset(const Rulebook::Preset& preset, bool isExpanded) {
    // The comparison has to come before the members are overwritten, or the new preset would be
    // compared with itself.
    const bool same = sameFindings(preset, preset_) && isExpanded == isExpanded_;
    preset_ = preset;
    isExpanded_ = isExpanded;
    if (same) {
        // The kept rows stay valid here, but the preset has still been replaced, so the item line
        // and total are written from the new one.
        refresh();
    } else {
        rebuild();
    }
}

void PresetCard::rebuild() {
    for (auto* row : rows_) {
        // Deletion waits for the event loop, so without hiding, the old rows would still be seen
        // beside the new ones until then.
        row->hide();
        row->deleteLater(); // a row's own button may be what changed the preset
    }
    // The pointers are dropped at once, so the refresh below can't reach rows that are waiting to
    // be deleted.
    rows_.clear();
    if (remainder_) {
        remainder_->hide();
        remainder_->deleteLater();
        remainder_ = nullptr;
    }
    if (isExpanded_) {
        const std::size_t shown = std::min<std::size_t>(preset_.findings.size(), shownFindings);
        for (std::size_t i = 0; i < shown; ++i) {
            // The row is made without a parent; adding it to the layout hands it to body_, which
            // then owns it.
            auto* row = new FindingRow(state_, preset_.findings[i]);
            bodyLayout_->addWidget(row);
            rows_.push_back(row);
        }
        if (const QString more = remainderLine(); !more.isEmpty()) {
            remainder_ = Label::paragraph(more, Typography::font(Typography::TextStyle::caption), Theme::secondary());
            bodyLayout_->addWidget(remainder_);
        }
    }
    body_->setVisible(isExpanded_);
    chevron_->setName(isExpanded_ ? "chevron.down" : "chevron.right");
    itemLine_->setText(itemLine());
    total_->setText(totalText());
    total_->setColour(totalColour());
    header_->setAccessibleName(ScreenText::text(std::string(Rulebook::title(preset_.id))));
    refresh();
}

void PresetCard::refresh() {
    // The count covers findings beyond the rows shown. At 0 the button is hidden, and a closed
    // card can still offer it, since the button lies outside body_.
    const int safe = safeItems(state_, preset_);
    move_->setVisible(safe >= 1);
    move_->setText(moveTitle(safe));
    for (auto* row : rows_) row->refresh();
    itemLine_->setText(itemLine());
    total_->setText(totalText());
    total_->setColour(totalColour());
}

QString PresetCard::itemLine() const {
    const auto count = std::int64_t(preset_.findings.size());
    // The summary is filled in last, so a percent sign with a digit in its text isn't taken for
    // another place to fill.
    return tr("%1 item%2 · %3")
        .arg(count)
        .arg(CardParts::ending(count, "", "s"))
        .arg(ScreenText::text(std::string(Rulebook::summary(preset_.id))));
}

// With 45 findings the card shows 40 rows and this says 5; with exactly 40 it is empty. The word
// "smaller" relies on the findings arriving largest first, since the card keeps their order.
QString PresetCard::remainderLine() const {
    const auto count = std::int64_t(preset_.findings.size());
    if (count <= shownFindings) return {};
    return tr("and %1 smaller ones").arg(count - shownFindings);
}

QString PresetCard::totalText() const { return ScreenText::bytes(preset_.bytes()); }

// Byte totals are compared, not numbers of items: 3 GB safe out of 5 GB gives the accent colour, 5
// out of 5 gives green.
QColor PresetCard::totalColour() const {
    return preset_.safeBytes() == preset_.bytes() ? Theme::green() : Theme::accent();
}

// Both tests must hold: of 5 findings with 3 safe, one of which the state refuses, the result is
// 2.
int PresetCard::safeItems(const AppState& state, const Rulebook::Preset& preset) {
    return int(std::count_if(preset.findings.begin(), preset.findings.end(), [&](const Rulebook::Finding& finding) {
        return finding.verdict == Rulebook::Verdict::safe && state.canCollect(finding.node);
    }));
}

QString PresetCard::moveTitle(int safeItems) {
    return tr("Move %1 Safe Item%2 to Collector").arg(safeItems).arg(CardParts::ending(safeItems, "", "s"));
}

void PresetCard::collectSafeItems(AppState& state, const Rulebook::Preset& preset) {
    // Each collect rebuilds the state's presets; the walk keeps its own list.
    const std::vector<Rulebook::Finding> findings = preset.findings;
    for (const auto& finding : findings) {
        if (finding.verdict != Rulebook::Verdict::safe) continue;
        // The state is asked anew at each step, because an earlier collect in this walk may have
        // changed the answer for this node.
        if (state.canCollect(finding.node) && finding.node->isInTree()) state.collect(finding.node);
    }
}

} // namespace zelvane
