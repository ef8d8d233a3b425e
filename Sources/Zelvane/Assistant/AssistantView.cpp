/*
 * Shows the assistant's conversation and hands the user's questions on. Assistant::changed leads
 * to refresh(), which brings the rows, the welcome, the waiting line and the send or stop button
 * in step with the assistant. A typed draft or a clicked suggestion goes out through
 * AppState::sendToAssistant() and appears here once it is among the assistant's entries. While
 * there are no entries, the end of the welcome depends on what is known of the key, which is asked
 * for again on a show or an activation change. Two flags and one animation keep the newest entry
 * in view until the user scrolls.
 */
#include "Zelvane/Assistant/AssistantView.h"

#include "Zelvane/Models/APIKeyStore.h"
#include "Zelvane/Models/Assistant.h"
#include "Zelvane/Assistant/EntryView.h"
#include "Zelvane/Assistant/QuestionField.h"
#include "Zelvane/UI/DisclosureButton.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Card.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/Separator.h"
#include "Zelvane/UI/Spinner.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/Symbols.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/UI/WrappingText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvane {
namespace {

using Typography::TextStyle;

// The send and stop symbols at the size of a second-level title, in one colour whether the
// button is enabled or not: the colour itself says which.
QIcon symbolIcon(const QString& name, const QColor& colour) {
    // QIcon makes a greyed picture for a disabled button when it is given none, so each pixmap is
    // added for both modes. Each size is drawn at ratios 1 and 2 to stay sharp on dense screens.
    const QIcon drawn = Symbols::icon(name, colour, Typography::spec(TextStyle::title2).points);
    QIcon icon;
    for (const QSize& size : drawn.availableSizes()) {
        for (const double ratio : {1.0, 2.0}) {
            const QPixmap pixmap = drawn.pixmap(size, ratio);
            icon.addPixmap(pixmap, QIcon::Normal);
            icon.addPixmap(pixmap, QIcon::Disabled);
        }
    }
    return icon;
}

QPushButton* symbolButton(const QString& tooltip) {
    auto* button = Buttons::make({}, Buttons::Look::plain);
    // Converts points to pixels at 96 per inch and drops the fraction: 17 points give 22 pixels.
    const int side = int(Typography::spec(TextStyle::title2).points * 4 / 3);
    button->setIconSize({side, side});
    button->setCursor(Qt::PointingHandCursor);
    if (!tooltip.isEmpty()) button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

// Built on the first call and kept, so the reference returned stays valid.
const QString& thinkingWords() {
    static const QString words = QString::fromUtf8("Thinking\u2026");
    return words;
}

} // namespace

const QString& AssistantView::waitingForKeyring() { return APIKeyStore::waitingWords; }

const QStringList& AssistantView::suggestedQuestions() {
    // Translated once, on the first call; a translator installed later does not change the list.
    static const QStringList questions = {
        tr("What can I safely delete to free up space?"),
        tr("What are the biggest things here, and what are they?"),
        tr("Find large files I have not touched in over a year."),
    };
    return questions;
}

// Builds the transcript above and the question bar below, then connects the signals and fills the
// panel. The widgets must all exist before refresh() runs, because it uses them without checking
// for null.
AssistantView::AssistantView(AppState& state, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), state_(state), assistant_(state.assistant()), openSettings_(std::move(openSettings)) {
    setAccessibleName(tr("Assistant"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    transcript_ = new QScrollArea;
    transcript_->setFrameShape(QFrame::NoFrame);
    transcript_->setWidgetResizable(true);
    transcript_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    transcript_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    stack_ = new QVBoxLayout(content_);
    stack_->setContentsMargins(12, 12, 12, 12);
    stack_->setSpacing(10);
    thinking_ = new QWidget;
    auto* thinking = new QHBoxLayout(thinking_);
    thinking->setContentsMargins(0, 0, 0, 0);
    thinking->setSpacing(7);
    thinking->addWidget(new Spinner);
    thinkingText_ = Label::plain(thinkingWords(), Typography::font(TextStyle::callout), Theme::secondary());
    thinking->addWidget(thinkingText_);
    thinking->addStretch(1);
    stack_->addWidget(thinking_);
    // Order in the stack: the welcome or the entries, then the waiting line, then this stretch,
    // which takes the spare height so that a short conversation stays at the top.
    stack_->addStretch(1);
    transcript_->setWidget(content_);
    // Size and layout changes of the content reach eventFilter(), which keeps the last entry in
    // view while they go on.
    content_->installEventFilter(this);
    scrolling_ = new QVariantAnimation(this);
    scrolling_->setDuration(scrollMilliseconds);
    scrolling_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(scrolling_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { transcript_->verticalScrollBar()->setValue(value.toInt()); });
    // The user's own scrolling wins over the glide to the last entry.
    connect(transcript_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        // actionTriggered comes from the user's actions and not from setValue(), so the glide does
        // not cancel itself. Clearing the flag as well keeps a later layout change from starting
        // the glide again.
        scrollPending_ = false;
        scrolling_->stop();
    });
    column->addWidget(transcript_, 1);

    column->addWidget(Separator::horizontal());

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 9, 12, 9);
    bar->setSpacing(8);
    field_ = new QuestionField;
    field_->setPlaceholderText(tr("Ask about this scan"));
    field_->setAccessibleName(tr("Ask about this scan"));
    bar->addWidget(field_, 1, Qt::AlignBottom);
    send_ = symbolButton({});
    // symbolButton() was given no tooltip and so left the accessible name empty; it is set here
    // instead.
    send_->setAccessibleName(tr("Send"));
    stop_ = symbolButton(tr("Stop"));
    stop_->setIcon(symbolIcon("stop.circle.fill", Theme::label()));
    // Both buttons keep to the bottom edge when the field is taller than they are. refresh() shows
    // one and hides the other.
    bar->addWidget(send_, 0, Qt::AlignBottom);
    bar->addWidget(stop_, 0, Qt::AlignBottom);
    column->addLayout(bar);

    connect(field_, &QuestionField::submitted, this, &AssistantView::submit);
    connect(field_, &QPlainTextEdit::textChanged, this, &AssistantView::refreshSendButton);
    connect(send_, &QPushButton::clicked, this, &AssistantView::submit);
    connect(stop_, &QPushButton::clicked, this, [this] { assistant_.stop(); });
    connect(&assistant_, &Assistant::changed, this, &AssistantView::refresh);

    // No text has changed yet, so the send button needs this first call to get its icon and its
    // disabled state.
    refreshSendButton();
    refresh();
    // A new panel shows the transcript from its top; only entries that arrive from now on scroll.
    scrollsToNewEntries_ = true;
}

bool AssistantView::isSendable(const QString& draft) {
    // Line breaks count as content: "\n" gives true, while an empty draft or " \t" gives false.
    return std::any_of(draft.begin(), draft.end(), [](QChar c) { return c != ' ' && c != '\t'; });
}

// Brings the whole panel in step with the assistant; safe to repeat when nothing changed. Rows are
// matched by entry id from the front: with 1, 2, 3 shown and 1, 2, 3, 4 now there, three rows are
// kept and one is made. When the first id differs, all rows are replaced. A row whose entry keeps
// its id is not drawn anew.
void AssistantView::refresh() {
    const std::vector<Assistant::Entry>& entries = assistant_.entries();
    const std::size_t shownBefore = entries_.size();
    // The transcript only grows, or starts again: keep the rows of the entries still there.
    std::size_t kept = 0;
    while (kept < entries_.size() && kept < entries.size() && entries_[kept]->entry().id == entries[kept].id) ++kept;
    for (std::size_t i = kept; i < entries_.size(); ++i) discard(entries_[i]);
    entries_.resize(kept);
    for (std::size_t i = kept; i < entries.size(); ++i) {
        auto* view = new EntryView(state_, entries[i]);
        // Inserting before the waiting line moves that line down by one, so its index is looked up
        // for each row and the rows stay in the order of the entries.
        stack_->insertWidget(stack_->indexOf(thinking_), view);
        entries_.push_back(view);
    }
    refreshWelcome();
    thinking_->setVisible(assistant_.isWorking());
    thinkingText_->setText(assistant_.isWaitingForKey() ? waitingForKeyring() : thinkingWords());
    send_->setVisible(!assistant_.isWorking());
    stop_->setVisible(assistant_.isWorking());
    // Only a change in the number of entries scrolls, so a refresh that merely starts or ends the
    // work leaves the user's position alone.
    if (scrollsToNewEntries_ && entries_.size() != shownBefore && !entries_.empty()) scrollToLastEntry();
}

// Keeps the welcome to an empty conversation: the first entry removes it, and the next empty
// conversation builds a new one.
void AssistantView::refreshWelcome() {
    if (!assistant_.entries().empty()) {
        if (welcome_) {
            discard(welcome_);
            welcome_ = nullptr;
            welcomeShows_.reset();
        }
        return;
    }
    // Asked again whenever the panel shows, its window comes back to the front or the
    // conversation changes: the key may have come or gone meanwhile, and is never kept here.
    askForKey();
    // Shows what is known now, without waiting for the answer; askForKey() calls showWelcome()
    // again when the answer arrives.
    showWelcome();
}

// Asks for the key and keeps only what the answer means for the welcome, not the key itself.
// Without a provider the key counts as missing at once.
void AssistantView::askForKey() {
    // One question at a time: a keyring that keeps one gains nothing from a second.
    if (askingForKey_) return;
    if (!assistant_.keyProvider) {
        key_ = KeyState::missing;
        return;
    }
    // Set before the call, so that an answer given within the call itself would still clear it.
    askingForKey_ = true;
    // What was known meanwhile stays on show; only a first question shows the wait.
    assistant_.keyProvider(this, [this](const APIKeyStore::Lookup& lookup) {
        askingForKey_ = false;
        // No answer is kept apart from an answer without a key: the first shows the keyring's
        // note, the second the way to the settings. An empty key counts as none.
        key_ = !lookup.answered                        ? KeyState::silent
               : lookup.key && !lookup.key->isEmpty() ? KeyState::present
                                                       : KeyState::missing;
        // The conversation may have begun while the question was out; showWelcome() then does
        // nothing.
        showWelcome();
    });
}

// Replaces the welcome only when the key's state differs from the one it was built for, so asking
// again with the same result leaves the buttons, and the focus on them, in place.
void AssistantView::showWelcome() {
    if (!assistant_.entries().empty()) return;
    if (welcome_ && welcomeShows_ == key_) return;
    if (welcome_) discard(welcome_);
    welcome_ = makeWelcome(key_);
    welcomeShows_ = key_;
    // discard() has already taken the old welcome out of the stack, so the new one goes to the
    // very top, above the waiting line.
    stack_->insertWidget(0, welcome_);
}

// The title and the two paragraphs are the same in each state; only the last block differs. The
// widget has no parent until showWelcome() puts it into the stack.
QWidget* AssistantView::makeWelcome(KeyState key) {
    auto* welcome = new QWidget;
    welcome->setObjectName("welcome");
    auto* column = new QVBoxLayout(welcome);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(new SymbolView("sparkles", Typography::spec(TextStyle::headline).points, Theme::label()));
    title->addWidget(Label::plain(tr("Ask about this scan"), Typography::font(TextStyle::headline), Theme::label()), 1);
    column->addLayout(title);
    column->addWidget(Label::paragraph(tr("Claude can look through the folders of this scan, explain what they are and "
                                          "suggest what to remove. It only suggests; you decide what gets deleted."),
                                       Typography::font(TextStyle::callout), Theme::secondary()));
    column->addWidget(Label::paragraph(tr("File and folder names, sizes and dates are sent to Anthropic. File contents "
                                          "are never read or sent."),
                                       Typography::font(TextStyle::caption), Theme::secondary()));

    if (key == KeyState::present) {
        for (const QString& question : suggestedQuestions()) {
            auto* button = new DisclosureButton;
            // questionButtons() finds the buttons by this name, as settingsButton() does by
            // "openSettings"; a name changed here must be changed there too.
            button->setObjectName("question");
            button->setAccessibleName(question);
            button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            auto* holder = new QVBoxLayout(button);
            holder->setContentsMargins(0, 0, 0, 0);
            auto* card = new Card(nullptr, 8);
            card->setStroke({});
            card->setHoverFill(Theme::panelHover());
            auto* inside = new QVBoxLayout(card);
            inside->setContentsMargins(9, 9, 9, 9);
            auto* text = Label::wrapping(question, Typography::font(TextStyle::body), {});
            inside->addWidget(text);
            holder->addWidget(card);
            // The question goes as it is; whatever is typed in the field stays there.
            connect(button, &QAbstractButton::clicked, this, [this, question] { state_.sendToAssistant(question); });
            column->addWidget(button);
        }
    } else if (key == KeyState::waiting) {
        auto* waiting = new QHBoxLayout;
        waiting->setSpacing(7);
        waiting->addWidget(new Spinner);
        auto* words = Label::paragraph(waitingForKeyring(), Typography::font(TextStyle::callout), Theme::secondary());
        words->setObjectName("keyNote");
        waiting->addWidget(words, 1);
        column->addLayout(waiting);
    } else if (key == KeyState::silent) {
        auto* words = Label::paragraph(Assistant::keyringSilent(), Typography::font(TextStyle::callout), Theme::label());
        words->setObjectName("keyNote");
        column->addWidget(words);
    } else {
        column->addWidget(Label::paragraph(tr("To get started, add your Anthropic API key."), Typography::font(TextStyle::callout),
                                          Theme::label()));
        auto* open = Buttons::make(tr("Open Settings"), Buttons::Look::standard, nullptr, "key");
        open->setObjectName("openSettings");
        open->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The callback may be empty, and calling an empty std::function throws.
        connect(open, &QPushButton::clicked, this, [this] {
            if (openSettings_) openSettings_();
        });
        column->addWidget(open, 0, Qt::AlignLeft);
    }
    return welcome;
}

// Takes a row out of sight at once but deletes it only when control is back in the event loop. A
// click on a suggested question can lead to the removal of the welcome that holds the button,
// while that button's signal is still being handled. Callers must drop their own pointer to the
// row.
void AssistantView::discard(QWidget* row) {
    stack_->removeWidget(row);
    row->hide();
    row->deleteLater();
}

QWidget* AssistantView::welcome() const { return welcome_; }

// Empty without a welcome, and also when the welcome is not in the state that offers questions.
std::vector<QAbstractButton*> AssistantView::questionButtons() const {
    std::vector<QAbstractButton*> buttons;
    if (!welcome_) return buttons;
    for (auto* button : welcome_->findChildren<QAbstractButton*>("question")) buttons.push_back(button);
    return buttons;
}

QAbstractButton* AssistantView::settingsButton() const {
    return welcome_ ? welcome_->findChild<QAbstractButton*>("openSettings") : nullptr;
}

// Asks whether the line itself was hidden rather than whether it is visible, so the answer also
// holds while the panel is not on screen.
bool AssistantView::showsThinking() const { return !thinking_->isHidden(); }

QString AssistantView::thinkingText() const { return thinkingText_->text(); }

// Runs on each change of the text, so the icon is drawn again only when the colour changes or
// there is no icon yet.
void AssistantView::refreshSendButton() {
    const bool sendable = isSendable(field_->toPlainText());
    const QColor colour = sendable ? Theme::accent() : Theme::secondary();
    if (colour != sendColour_ || send_->icon().isNull()) send_->setIcon(symbolIcon("arrow.up.circle.fill", colour));
    sendColour_ = colour;
    send_->setEnabled(sendable);
}

void AssistantView::submit() {
    // The field can submit without the send button, so hiding or disabling that button is not
    // enough. While the assistant works, the draft stays in the field.
    if (assistant_.isWorking()) return;
    const QString draft = field_->toPlainText();
    // Cleared whether or not the question was taken: blanks and questions without a scanned
    // tree go nowhere, without a message.
    state_.sendToAssistant(draft);
    field_->clear();
}

// Starts or redirects the glide that brings the end of the last entry to the lower edge of the
// view. scrollPending_ stays set after arrival, so later layout changes are followed too, until
// the user scrolls.
void AssistantView::scrollToLastEntry() {
    scrollPending_ = true;
    // Lays out new rows now; otherwise the geometry read below would be from before they were
    // added.
    stack_->activate();
    QWidget* last = entries_.empty() ? nullptr : entries_.back();
    if (!last || last->isHidden()) return;
    QScrollBar* bar = transcript_->verticalScrollBar();
    // With the entry ending at 900 and a view 400 high the target is 500. An entry ending at 300
    // gives -100, which is held at 0. The scroll bar's maximum limits the other end.
    const int target = std::clamp(last->geometry().bottom() + 1 - transcript_->viewport()->height(), 0, bar->maximum());
    const bool running = scrolling_->state() == QAbstractAnimation::Running;
    // A glide already on its way there is left alone; starting it again would begin its duration
    // and easing anew with each layout change.
    if (running && scrolling_->endValue().toInt() == target) return;
    scrolling_->stop();
    if (bar->value() == target) return;
    // The transcript glides to the new entry; a layout that settles meanwhile moves the goal,
    // and the glide goes on from where it is.
    scrolling_->setStartValue(bar->value());
    scrolling_->setEndValue(target);
    scrolling_->start();
}

// Follows the content while its layout settles. scrollPending_ says that the last entry is to be
// kept in view, scrollQueued_ that a call is already waiting, so a burst of events leads to one
// call.
bool AssistantView::eventFilter(QObject* watched, QEvent* event) {
    // The layout places the rows after the filters have seen the event: bring the entry into
    // view once it has its new place.
    if (watched == content_ && scrollPending_ && !scrollQueued_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        scrollQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared first, so that layout events caused by the scrolling can queue another
                // call.
                scrollQueued_ = false;
                // Checked again, as the user may have scrolled between the event and this call.
                if (scrollPending_) scrollToLastEntry();
            },
            Qt::QueuedConnection);
    }
    // The event is only watched and still reaches the content.
    return QWidget::eventFilter(watched, event);
}

// The key may have changed while the panel was hidden. If the question from the constructor is
// still out, askForKey() does not ask a second time.
void AssistantView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshWelcome();
}

void AssistantView::changeEvent(QEvent* event) {
    // Back from the settings window, where a key may have been saved.
    if (event->type() == QEvent::ActivationChange) refreshWelcome();
    // The activation event comes when the window loses the focus as well as when it gains it; the
    // welcome is rebuilt only if the key's state changed.
    QWidget::changeEvent(event);
}

} // namespace zelvane
