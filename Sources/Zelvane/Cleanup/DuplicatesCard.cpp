/*
 * Draws the state of the search and sends the user's choices back to it, keeping for itself only
 * which sets are open. Three panels stand for the idle, running and done steps, and refresh shows
 * the one that matches. It runs after the change signals of the search, the navigation and the
 * collector. The result widgets are built anew only when a snapshot of what they show differs from
 * the last one; otherwise the button and the ticks are updated in place, so ticking a copy does
 * not destroy the row being clicked.
 */
#include "Zelvane/Cleanup/DuplicatesCard.h"

#include "Zelvane/UI/CardParts.h"
#include "Zelvane/Cleanup/CopyRow.h"
#include "Zelvane/UI/DisclosureButton.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/LinearProgress.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvane {
namespace {

using Step = DuplicateSearch::Phase::Step;

QString tr(const char* text) { return QCoreApplication::translate("DuplicatesCard", text); }

QFont caption() { return Typography::font(Typography::TextStyle::caption); }

QPushButton* smallButton(const QString& title) {
    auto* button = Buttons::make(title, Buttons::Look::standard, nullptr, {}, Buttons::Size::small);
    // Fixed in both directions, so the button keeps its natural size instead of stretching with
    // the row.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

void discard(QWidget* widget) {
    widget->hide();
    widget->deleteLater(); // the button that caused the change may still be on the stack
}

} // namespace

DuplicatesCard::DuplicatesCard(AppState& state, DuplicateSearch& search, QWidget* parent)
    : Card(parent, 10), state_(state), search_(search) {
    setAccessibleName(tr("Duplicate files"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(8);

    auto* header = new QHBoxLayout;
    const QFont headerFont = Typography::system(13, QFont::DemiBold);
    auto* symbol = new SymbolView("doc.on.doc", 13, Theme::label());
    header->addWidget(symbol);
    header->addWidget(Label::line(tr("Duplicate files"), headerFont, Theme::label()));
    header->addStretch(1);
    total_ = Label::line({}, headerFont, Theme::green(), Qt::ElideRight, true);
    header->addWidget(total_);
    stack->addLayout(header);

    idle_ = new QWidget;
    auto* idle = new QVBoxLayout(idle_);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->setSpacing(8);
    intro_ = Label::paragraph({}, caption(), Theme::secondary());
    idle->addWidget(intro_);
    auto* controls = new QHBoxLayout;
    find_ = smallButton(tr("Find Duplicates"));
    connect(find_, &QPushButton::clicked, this, [this] { state_.navigation().findDuplicates(); });
    controls->addWidget(find_);
    picker_ = new QComboBox;
    picker_->setAccessibleName(tr("Minimum size"));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker_->setFont(Typography::font(Typography::TextStyle::callout));
    // The byte count travels as item data, so the handler below need not parse the label. It is
    // stored explicitly as qint64, the type read back there, because std::int64_t can be a
    // different type of the same width.
    for (const auto bytes : minimumSizes) picker_->addItem(ScreenText::bytes(bytes) + tr(" and larger"), QVariant::fromValue<qint64>(bytes));
    // activated is sent only when the user picks an entry. The setCurrentIndex call in refresh
    // therefore does not write the size back to the search.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        search_.setMinimumSize(picker_->itemData(index).value<qint64>());
    });
    controls->addWidget(picker_);
    controls->addStretch(1);
    idle->addLayout(controls);
    stack->addWidget(idle_);

    running_ = new QWidget;
    auto* running = new QVBoxLayout(running_);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(8);
    progress_ = new LinearProgress;
    progress_->setTint(Theme::accent());
    running->addWidget(progress_);
    auto* status = new QHBoxLayout;
    comparing_ = Label::line({}, caption(), Theme::secondary());
    status->addWidget(comparing_, 1);
    stop_ = smallButton(tr("Stop"));
    connect(stop_, &QPushButton::clicked, this, [this] { search_.cancel(); });
    status->addWidget(stop_);
    running->addLayout(status);
    stack->addWidget(running_);

    done_ = new QWidget;
    // Kept as a member because rebuildResults inserts each new body at its top, above the closing
    // buttons, which are made once here and survive the rebuilds.
    results_ = new QVBoxLayout(done_);
    results_->setContentsMargins(0, 0, 0, 0);
    results_->setSpacing(8);
    auto* closing = new QHBoxLayout;
    searchAgain_ = smallButton(tr("Search Again"));
    connect(searchAgain_, &QPushButton::clicked, this, [this] { state_.navigation().findDuplicates(); });
    close_ = smallButton(tr("Close"));
    connect(close_, &QPushButton::clicked, this, [this] { search_.reset(); });
    closing->addWidget(searchAgain_);
    closing->addWidget(close_);
    closing->addStretch(1);
    results_->addLayout(closing);
    stack->addWidget(done_);

    connect(&search_, &DuplicateSearch::changed, this, &DuplicatesCard::refresh);
    connect(&state_.navigation(), &NavigationState::changed, this, &DuplicatesCard::refresh);
    connect(&state_.collecting(), &CollectorState::changed, this, &DuplicatesCard::refresh);
    refresh();
}

// A folder inside the tree goes by its own name. The root, which has no parent, takes the name of
// the active entry when there is one and its own name otherwise. With no current folder the result
// is empty.
QString DuplicatesCard::currentName() const {
    const auto& current = state_.current();
    if (!current) return {};
    if (current->parent.lock()) return ScreenText::name(current->name);
    if (state_.active()) return state_.active()->name();
    return ScreenText::name(current->name);
}

QString DuplicatesCard::introText() const {
    return tr("Compares the contents of files in “%1”, not their names. Apps, libraries such as Shotwell’s, and hidden "
              "folders are left out.")
        .arg(currentName());
}

QString DuplicatesCard::doneText() const {
    const auto count = std::int64_t(search_.groups().size());
    if (count == 0) {
        // Both values go into one arg call, so a folder whose name contains %1 or %2 is not taken
        // for a placeholder.
        return tr("No duplicates of %1 or more in “%2”.").arg(ScreenText::bytes(search_.minimumSize()), search_.scopeName());
    }
    return tr("%1 set%2 of identical files in “%3”. One copy of each is kept; untick any other you want to keep too.")
        .arg(count)
        .arg(CardParts::ending(count, "", "s"), search_.scopeName());
}

// Counts the sets past the first 60: with 63 the line reads "and 3 smaller sets", with 60 it is
// empty and rebuildResults adds no label.
QString DuplicatesCard::remainderText() const {
    const auto count = std::int64_t(search_.groups().size());
    return count > shownSets ? tr("and %1 smaller sets").arg(count - shownSets) : QString();
}

// Follows the ticks, not the sets found, so unticking a copy changes the total. Outside the done
// step, or with no sets, it is empty.
QString DuplicatesCard::totalText() const {
    const bool shows = search_.phase().step == Step::done && !search_.groups().empty();
    return shows ? ScreenText::bytes(search_.markedBytes()) : QString();
}

// The word is cut at "Cop" and finished with "y" or "ies" according to the count.
QString DuplicatesCard::moveTitle(std::int64_t copies) {
    return tr("Move %1 Cop%2 to Collector").arg(copies).arg(CardParts::ending(copies, "y", "ies"));
}

QString DuplicatesCard::setHeaderCount(const DuplicateSearch::Group& group) {
    return QString::number(group.copies.size()) + QString::fromUtf8(" × ") + ScreenText::bytes(group.size);
}

// One copy below half is enough. For files of 100 MB, a copy that would free 30 MB makes this
// true, while one that frees exactly 50 MB does not, as the comparison is strict.
bool DuplicatesCard::sharesStorage(const DuplicateSearch::Group& group) {
    const std::int64_t half = group.size / 2;
    // A copy kept by hard links outside the set says so on its own row: it shares nothing
    // with the other copies.
    return std::any_of(group.copies.begin(), group.copies.end(), [&](const DuplicateSearch::Copy& copy) {
        return !copy.linkedElsewhere && copy.reclaimable < half;
    });
}

void DuplicatesCard::toggleSet(int id) {
    // erase returns 0 for an id that was not open, so the same call both closes an open set and
    // detects a closed one. The changed ids make the next snapshot differ, which is what gets the
    // rows built or dropped.
    if (!expanded_.erase(id)) expanded_.insert(id);
    refresh();
}

// Takes the snapshot that refresh compares. The scope name and the minimum size are in it because
// doneText quotes them. Ticks are left out, since they can be shown without a rebuild. The node
// pointers serve only as identities and may outlive their nodes in shown_, so they must not be
// dereferenced.
DuplicatesCard::Shape DuplicatesCard::shape() const {
    Shape shape;
    for (const auto& group : search_.groups()) {
        std::vector<const FileNode*> copies;
        for (const auto& copy : group.copies) copies.push_back(copy.node.get());
        shape.sets.emplace_back(group.id, std::move(copies));
    }
    shape.expanded = expanded_;
    shape.scopeName = search_.scopeName();
    shape.minimumSize = search_.minimumSize();
    return shape;
}

// Visibility and the plain texts are set on each call, as they are cheap. The results follow the
// step: built or updated when it is done, thrown away once it is anything else.
void DuplicatesCard::refresh() {
    const auto& phase = search_.phase();
    idle_->setVisible(phase.step == Step::idle);
    running_->setVisible(phase.step == Step::running);
    done_->setVisible(phase.step == Step::done);
    total_->setText(totalText());

    intro_->setText(introText());
    const auto chosen = std::find(std::begin(minimumSizes), std::end(minimumSizes), search_.minimumSize());
    // A minimum size that is not among the three choices gives -1, which leaves the picker with
    // nothing selected.
    picker_->setCurrentIndex(chosen == std::end(minimumSizes) ? -1 : int(chosen - std::begin(minimumSizes)));
    progress_->setValue(phase.progress);
    comparing_->setText(tr("Comparing files in “%1”…").arg(search_.scopeName()));

    if (phase.step == Step::done) {
        // resultsBuilt_ is tested as well because shown_ keeps its old value after the results are
        // thrown away; a second search with the same outcome would otherwise show no body.
        if (Shape now = shape(); !resultsBuilt_ || now != shown_) {
            shown_ = std::move(now);
            rebuildResults();
        }
        const auto marked = std::int64_t(search_.markedCopies().size());
        // The button exists only when there are sets. Its title and enabled state are set here,
        // after a possible rebuild, so they follow the ticks.
        if (move_) {
            move_->setText(moveTitle(marked));
            move_->setEnabled(marked > 0);
        }
        for (auto* row : copyRows_) row->refresh();
    } else if (resultsBuilt_) {
        resultsBuilt_ = false;
        if (resultsBody_) discard(resultsBody_);
        resultsBody_ = nullptr;
        move_ = nullptr;
        setHeaders_.clear();
        copyRows_.clear();
        storageNotes_ = 0;
    }
}

// Replaces the whole body. The lists are emptied first because setView appends to them while the
// new sets are laid out. The old body is hidden at once and deleted later, so for a moment both
// exist, but a hidden widget takes no room in the layout.
void DuplicatesCard::rebuildResults() {
    if (resultsBody_) discard(resultsBody_);
    setHeaders_.clear();
    copyRows_.clear();
    storageNotes_ = 0;
    move_ = nullptr;
    resultsBuilt_ = true;

    resultsBody_ = new QWidget;
    auto* body = new QVBoxLayout(resultsBody_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    doneLine_ = Label::paragraph(doneText(), caption(), Theme::secondary());
    body->addWidget(doneLine_);
    const auto& groups = search_.groups();
    if (!groups.empty()) {
        // The type is spelled out because the size and the limit have different integer types,
        // which std::min would not accept by deduction.
        const std::size_t shown = std::min<std::size_t>(groups.size(), shownSets);
        for (std::size_t i = 0; i < shown; ++i) body->addWidget(setView(groups[i]));
        if (const QString more = remainderText(); !more.isEmpty()) {
            body->addWidget(Label::paragraph(more, caption(), Theme::secondary()));
        }
        // Made without a title; refresh fills it in right after this method returns.
        move_ = smallButton({});
        // The same walk as the state's own: each ticked copy that can still be collected.
        connect(move_, &QPushButton::clicked, this, [this] { state_.collecting().collectMarkedDuplicates(); });
        body->addWidget(move_, 0, Qt::AlignLeft);
    }
    results_->insertWidget(0, resultsBody_);
}

// Builds one set: a header that opens and closes it and, only while it is open, the storage note
// and a row per copy. A closed set thus costs one header, however many copies it has.
QWidget* DuplicatesCard::setView(const DuplicateSearch::Group& group) {
    auto* view = new QWidget;
    auto* stack = new QVBoxLayout(view);
    stack->setContentsMargins(0, 2, 0, 2);
    stack->setSpacing(4);
    const bool open = expanded_.contains(group.id);

    auto* header = new DisclosureButton;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* chevron = new SymbolView(open ? "chevron.down" : "chevron.right", 9, Theme::secondary());
    chevron->setBold(true);
    chevron->setFixedWidth(10);
    row->addWidget(chevron);
    const QFont font = Typography::system(12, QFont::Medium);
    // The set goes by the name of the copy the search chose to keep. If that copy is not among the
    // group's copies, the name stays empty instead of the end iterator being read.
    const auto keep = std::find_if(group.copies.begin(), group.copies.end(),
                                   [&](const DuplicateSearch::Copy& copy) { return copy.node.get() == group.keep; });
    const QString keepName = keep == group.copies.end() ? QString() : ScreenText::name(keep->node->name);
    row->addWidget(Label::line(keepName, font, Theme::label(), Qt::ElideMiddle), 1);
    row->addSpacing(4);
    row->addWidget(Label::line(setHeaderCount(group), font, Theme::secondary(), Qt::ElideRight, true));
    header->setAccessibleName(keepName);
    // Only the id is captured, because the group belongs to the search and may be gone when the
    // header is clicked.
    const int id = group.id;
    connect(header, &QAbstractButton::clicked, this, [this, id] { toggleSet(id); });
    stack->addWidget(header);
    setHeaders_.push_back(header);

    if (open) {
        if (sharesStorage(group)) {
            auto* note = new QHBoxLayout;
            note->setSpacing(4);
            note->addWidget(new SymbolView("info.circle", Typography::spec(Typography::TextStyle::caption).points, Theme::accent()),
                            0, Qt::AlignTop);
            note->addWidget(
                Label::paragraph(tr("These copies share their storage, so removing them frees very little."), caption(),
                                   Theme::accent()),
                1);
            stack->addLayout(note);
            ++storageNotes_;
        }
        for (const auto& copy : group.copies) {
            // The row gets the id of the set, not a reference to it, and finds the set again in
            // the search when its tick changes.
            auto* copyRow = new CopyRow(state_, search_, group.id, copy);
            stack->addWidget(copyRow);
            // Collected so that refresh can update the ticks without a rebuild; the layout's
            // parent widget owns the rows.
            copyRows_.push_back(copyRow);
        }
    }
    return view;
}

} // namespace zelvane
