/*
 * Lays out the groups of files left by deleted apps as a centred, scrolling column of cards under
 * a summary line. The model's groups pass through the search, and each one that remains becomes a
 * card; rebuild() discards the whole column and makes it again whenever the model signals, the
 * search changes or a card is toggled. The search text and the identifiers of open cards are
 * therefore held by the list, not by its widgets. Buttons carry their group's identifier as a
 * property, by which they are found again after a rebuild. A removal reaches the model only after
 * the question has been confirmed.
 */
#include "Zelvane/Uninstaller/LeftoverList.h"

#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/VerdictBadge.h"
#include "Zelvane/Platform/Workspace.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Card.h"
#include "Zelvane/UI/DisclosureButton.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelvane {
namespace {

// Any count but one takes a plain "s": 0 gives "0 items", 1 gives "1 item".
QString counted(std::size_t count, const QString& word) {
    return QString::number(count) + " " + word + (count == 1 ? "" : "s");
}

// The left part of a card's top line: a press anywhere on it, blank space too, opens or
// closes it; so do Space and Return while it has the keyboard.
class Disclosure : public DisclosureButton {
public:
    using DisclosureButton::DisclosureButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
            // click() emits the same clicked signal as the mouse does, so both ways take the
            // queued toggle set up in card().
            click();
            return;
        }
        DisclosureButton::keyPressEvent(event);
    }
};

} // namespace

// The model is kept by reference and must outlive this widget. rebuild() comes last because it
// needs content_ and stack_.
LeftoverList::LeftoverList(AppsModel& model, QString search, QWidget* parent)
    : QWidget(parent), reveal([](const std::string& path) { Workspace::revealInFileManager(path); }), model_(model),
      search_(std::move(search)) {
    setAccessibleName("Leftovers");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The page is resized to the viewport's width, so long paths are elided instead of scrolled
    // sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    auto* page = new QWidget;
    auto* centred = new QHBoxLayout(page);
    centred->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(page);
    // The two margins of 18 set below come out of this width, leaving the cards at most 760.
    content_->setMaximumWidth(760 + 2 * 18);
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The content takes nearly all the width until it reaches its maximum of 796; the equal
    // stretches then share the rest. In a viewport 1000 wide, 204 is left over, about 102 on each
    // side.
    centred->addStretch(1);
    centred->addWidget(content_, 1000);
    centred->addStretch(1);
    stack_ = new QVBoxLayout(content_);
    stack_->setContentsMargins(18, 18, 18, 18);
    stack_->setSpacing(8);
    scroll->setWidget(page);
    outer->addWidget(scroll);
    // Loading decides whether the empty text may appear and removing decides whether the trash
    // buttons are enabled, so both need a rebuild just as new leftovers do.
    for (auto signal : {&AppsModel::leftoversChanged, &AppsModel::loadingChanged, &AppsModel::removingChanged}) {
        connect(&model_, signal, this, &LeftoverList::rebuild);
    }
    rebuild();
}

void LeftoverList::setSearch(const QString& search) {
    // The same text again would only remake identical cards.
    if (search == search_) return;
    search_ = search;
    rebuild();
}

void LeftoverList::toggle(const std::string& identifier) {
    // erase() returns 0 when the identifier was not in the set, that is, when the card was closed.
    // Nothing else changes the set, so a card hidden by the search is still open when it comes
    // back.
    if (!expanded_.erase(identifier)) expanded_.insert(identifier);
    rebuild();
}

std::vector<AppsModel::Leftover> LeftoverList::shown(const std::vector<AppsModel::Leftover>& leftovers, const QString& search) {
    if (search.isEmpty()) return leftovers;
    std::vector<AppsModel::Leftover> kept;
    for (const auto& leftover : leftovers) {
        // The match is against the identifier, ignoring case: "tool" finds "org.example.Tool".
        if (ScreenText::text(leftover.group.identifier).contains(search, Qt::CaseInsensitive)) kept.push_back(leftover);
    }
    return kept;
}

// Sums only the groups it is given, so during a search the line speaks of the matches alone.
QString LeftoverList::header(const std::vector<AppsModel::Leftover>& shown) {
    std::int64_t sum = 0;
    for (const auto& leftover : shown) sum += leftover.total();
    return ScreenText::bytes(sum) + " left behind by " + counted(shown.size(), "app") +
           (shown.size() == 1 ? " that is no longer installed" : " that are no longer installed");
}

QString LeftoverList::itemLine(const AppsModel::Leftover& leftover) {
    return ScreenText::text(leftover.group.identifier) + " · " + counted(leftover.items.size(), "item");
}

// The location alone decides: all items from one location get the same badge, whatever their names
// or sizes.
Rulebook::Verdict LeftoverList::verdict(LibraryLocation location) {
    return isRegenerable(location) ? Rulebook::Verdict::safe : Rulebook::Verdict::check;
}

// All figures and names come from the group passed in, the same one that confirm() then hands to
// the model.
Asker::Question LeftoverList::alert(const AppsModel::Leftover& leftover) {
    return {"Move the files of \u201c" + ScreenText::name(leftover.group.displayName()) + "\u201d to the Trash?",
            counted(leftover.items.size(), "item") + ", " + ScreenText::bytes(leftover.total()) + ", named after " +
                ScreenText::text(leftover.group.identifier) + ". No installed app was found for them.",
            "Move to Trash"};
}

void LeftoverList::confirm(const AppsModel::Leftover& leftover) {
    if (Asker::current().confirm(alert(leftover))) model_.removeLeftover(leftover);
}

QPushButton* LeftoverList::trashButton(const std::string& identifier) const {
    for (auto* button : content_->findChildren<QPushButton*>()) {
        // Cards dropped by rebuild() stay children of content_ until the event loop deletes them.
        // They are hidden, so this test passes over them; without it an old button with the same
        // identifier could be returned.
        if (button->isVisibleTo(this) && button->property("identifier").toByteArray().toStdString() == identifier) {
            return button;
        }
    }
    return nullptr;
}

bool LeftoverList::showsEmptyText() const { return showsEmptyText_; }

QWidget* LeftoverList::itemRow(const AppsModel::Item& item, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    // 20 is the chevron's width of 12 plus the spacing of 8 after it in card(), so the rows start
    // under the card's name.
    layout->setContentsMargins(20, 0, 0, 0);
    layout->setSpacing(8);
    // "SAFE" is narrower than "CHECK": each badge stands in a slot as wide as the wider one, so
    // the locations and paths of a card start in one column.
    auto* badge = new VerdictBadge(verdict(item.item.location), row);
    const int badgeSlot = int(std::ceil(std::max(VerdictBadge::size(Rulebook::Verdict::safe).width(),
                                                 VerdictBadge::size(Rulebook::Verdict::check).width())));
    layout->addWidget(badge);
    // Fills the slot up to the wider badge's width; the fixed width of the location below then
    // keeps the paths aligned too.
    layout->addSpacing(badgeSlot - badge->sizeHint().width());
    auto* location = Label::line(ScreenText::text(std::string(title(item.item.location))), Typography::font(Typography::TextStyle::caption),
                          Theme::secondary(), Qt::ElideRight, false, row);
    location->setFixedWidth(120);
    layout->addWidget(location);
    // The items lie where the home really is; "~" stands for the home under either name.
    const HomeFolder& home = model_.home();
    const QString path = ScreenText::path(PathText::abbreviatingWithTilde(home.asWritten(item.item.url), home.written()));
    // Cutting the middle keeps both the start of the path and the file's own name readable.
    auto* shownPath = Label::line(path, Typography::system(11), Theme::label(), Qt::ElideMiddle, false, row);
    shownPath->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(shownPath, 1);
    layout->addSpacing(6);
    auto* size = Label::line(ScreenText::bytes(item.size), Typography::system(11), Theme::secondary(), Qt::ElideNone, false, row);
    size->setEqualDigits(true);
    layout->addWidget(size);
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    // Keeps a copy of the item's own path, not the shortened text on screen, because the item
    // belongs to a list that is gone once rebuild() returns.
    connect(row, &QWidget::customContextMenuRequested, row, [this, row, url = item.item.url](const QPoint& at) {
        QMenu menu(row);
        menu.addAction("Show in File Manager", this, [this, url] { reveal(url); });
        menu.exec(row->mapToGlobal(at));
    });
    return row;
}

QWidget* LeftoverList::card(const AppsModel::Leftover& leftover) {
    auto* card = new Card(content_, 10);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    const bool open = expanded_.contains(leftover.group.identifier);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* disclosure = new Disclosure(card);
    // Stored as bytes so that the identifier compares equal to the original when read back, with
    // no text conversion between.
    disclosure->setProperty("identifier", QByteArray::fromStdString(leftover.group.identifier));
    disclosure->setAccessibleName(ScreenText::name(leftover.group.displayName()));
    disclosure->setAccessibleDescription(itemLine(leftover));
    connect(disclosure, &QAbstractButton::clicked, this, [this, id = leftover.group.identifier] {
        // Rebuilding deletes this card: not while its own event is being delivered.
        QMetaObject::invokeMethod(this, [this, id] { toggle(id); }, Qt::QueuedConnection);
    });
    auto* label = new QHBoxLayout(disclosure);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(8);
    auto* chevron = new SymbolView(open ? "chevron.down" : "chevron.right", 10, Theme::secondary(), disclosure);
    chevron->setBold(true);
    chevron->setFixedWidth(12);
    label->addWidget(chevron);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(Label::plain(ScreenText::name(leftover.group.displayName()), Typography::system(13, QFont::DemiBold), Theme::label(), disclosure));
    names->addWidget(Label::plain(itemLine(leftover), Typography::font(Typography::TextStyle::caption), Theme::secondary(), disclosure));
    label->addLayout(names);
    label->addStretch();
    // The stretch gives the disclosure all the width left of the total, which makes the blank
    // space beside the names clickable.
    top->addWidget(disclosure, 1);
    auto* total = Label::line(ScreenText::bytes(leftover.total()), Typography::font(Typography::TextStyle::body), Theme::secondary(), Qt::ElideNone, false, card);
    total->setEqualDigits(true);
    top->addWidget(total);
    auto* trash = Buttons::make("Move to Trash", Buttons::Look::standard, card, {}, Buttons::Size::small);
    trash->setProperty("identifier", QByteArray::fromStdString(leftover.group.identifier));
    // The state is read once here; the rebuild on removingChanged brings it up to date.
    trash->setEnabled(!model_.isRemoving());
    // The group is captured by value, since the reference points into a local list of rebuild().
    connect(trash, &QPushButton::clicked, this, [this, leftover] { confirm(leftover); });
    top->addWidget(trash);
    column->addLayout(top);

    if (open) {
        for (const auto& item : leftover.items) column->addWidget(itemRow(item, card));
    }
    return card;
}

// Returns null when the group is gone or filtered out. A card that has not been shown yet fails
// the visibility test as well, which is why rebuild() shows each card before it calls this.
QAbstractButton* LeftoverList::opener(const std::string& identifier) const {
    for (auto* button : content_->findChildren<DisclosureButton*>()) {
        if (button->isVisibleTo(this) && button->property("identifier").toByteArray().toStdString() == identifier) {
            return button;
        }
    }
    return nullptr;
}

void LeftoverList::rebuild() {
    // The cards are made anew: the keyboard stays on the card it was on.
    std::optional<std::string> focused;
    // Read before the old cards are hidden, because hiding the focused widget takes the keyboard
    // away from it. A disclosure outside this list is ignored.
    if (auto* focus = qobject_cast<DisclosureButton*>(QApplication::focusWidget()); focus && content_->isAncestorOf(focus))
        focused = focus->property("identifier").toByteArray().toStdString();
    // takeAt() hands over the layout item, which must be deleted here; its widget is separate and
    // is null for spacings and stretches. The widget is deleted later because a rebuild can start
    // from a signal of a button on that very card, and hidden now so that it neither shows nor is
    // found.
    while (QLayoutItem* item = stack_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto groups = shown(model_.leftovers(), search_);
    auto* heading = new QWidget(content_);
    auto* lines = new QVBoxLayout(heading);
    lines->setContentsMargins(0, 0, 0, 4);
    lines->setSpacing(3);
    lines->addWidget(Label::plain(header(groups), Typography::system(15, QFont::DemiBold), Theme::label(), heading));
    auto* explanation = Label::plain("Listed only when no installed app shares the vendor, so helpers of apps you still use are "
                                   "left alone. Items marked CHECK may hold settings or data you want if you reinstall.",
                                   Typography::font(Typography::TextStyle::caption), Theme::secondary(), heading);
    explanation->setWordWrap(true);
    lines->addWidget(explanation);
    stack_->addWidget(heading);
    for (const auto& leftover : groups) {
        QWidget* made = card(leftover);
        stack_->addWidget(made);
        made->show(); // at once, so the keyboard can be given back to it below
    }
    // While loading, an empty list does not yet mean that nothing was found. The groups are
    // counted after the search, so a search without matches shows the text too.
    showsEmptyText_ = groups.empty() && !model_.isLoading();
    if (showsEmptyText_) {
        stack_->addSpacing(30);
        stack_->addWidget(Label::plain("Nothing left behind.", Typography::font(Typography::TextStyle::body), Theme::secondary(), content_));
    }
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    stack_->addStretch();
    if (focused) {
        // If the group has vanished, the focus stays wherever Qt moved it.
        if (QAbstractButton* again = opener(*focused)) again->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace zelvane
