/*
 * Builds and drives a dialog that lists a volume's local snapshots and runs two administrator
 * commands, one to delete snapshots and one to thin them. The constructor makes the widgets once;
 * refresh() then derives what they show from the members, so a method changes the members first
 * and calls it afterwards. load() lists on a pool thread and hands the result to listed() on the
 * main thread, where a generation number sorts out late answers. deleteSnapshots() and purge() set
 * isBusy_, and their finish step refreshes the volumes, sets the message and loads again. follow()
 * ties opening and closing to a flag in the app state.
 */
#include "Zelvane/Start/SpaceSheet.h"

#include "Zelvane/Platform/Admin.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Card.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Spinner.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QThreadPool>
#include <QVBoxLayout>

namespace zelvane {

namespace {

using Typography::TextStyle;

QLabel* paragraph(const QString& text, QWidget* parent, TextStyle style = TextStyle::callout,
                  const QColor& colour = Theme::label()) {
    return Label::paragraph(text, Typography::font(style), colour, parent);
}

// The new row belongs to the layout it is added to, so callers only fill it and never delete it.
QHBoxLayout* buttonRow(QVBoxLayout* into) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    into->addLayout(row);
    return row;
}

} // namespace

// Both tests must hold, and the stamp may stand anywhere in the name:
// "com.apple.TimeMachine.2024-01-15-103000.local" passes, "com.apple.TimeMachine.local" does not.
bool SpaceSheet::isTimeMachine(const Snapshot& snapshot) {
    static const QRegularExpression stamp(R"(\d{4}-\d{2}-\d{2}-\d{6})");
    return snapshot.name.startsWith("com.apple.TimeMachine.") && stamp.match(snapshot.name).hasMatch();
}

QList<Snapshot> SpaceSheet::deletable(const QList<Snapshot>& snapshots) {
    QList<Snapshot> result;
    for (const Snapshot& snapshot : snapshots)
        if (isTimeMachine(snapshot)) result.append(snapshot);
    return result;
}

// With "; " the shell goes on to the next command after one fails, so one stubborn snapshot does
// not keep the rest.
QString SpaceSheet::script(const QList<Snapshot>& snapshots) {
    QStringList lines;
    for (const QString& command : Snapshot::deletionCommands(snapshots)) lines.append("sudo " + command);
    return lines.join("; ");
}

// With " && " the shell stops at the first failure: for three commands whose second fails, the
// first snapshot is gone, the third is untouched and the whole reports failure.
QString SpaceSheet::deletionCommand(const QList<Snapshot>& snapshots) {
    return Snapshot::deletionCommands(snapshots).join(" && ");
}

// The path is quoted because it becomes part of a command line. The two numbers are tmutil's
// arguments for the bytes to reclaim and the urgency.
QString SpaceSheet::purgeCommand(const QString& path) {
    return "/usr/bin/tmutil thinlocalsnapshots " + Admin::quoted(path) + " 999000000000 4";
}

// Compares the free bytes read before and after. A difference below one, also a negative one when
// other programs wrote in the meantime, counts as nothing released; 1000 before and 5000 after
// reports 4000 bytes.
QString SpaceSheet::purgeMessage(bool succeeded, std::int64_t before, std::int64_t after) {
    if (!succeeded) return "Purgeable space was not reclaimed.";
    if (after - before < 1) return "The system had nothing it could release right now.";
    return "Reclaimed " + ScreenText::bytes(after - before) + ".";
}

SpaceSheet::SpaceSheet(AppState& state, ScanSession& session, QWidget* owner)
    : SpaceSheet(state, session, owner, Tool()) {}

// hasSnapshotTool_ asks tool_, not the moved-from parameter. That relies on tool_ being declared
// first in the class, since members are initialised in that order.
SpaceSheet::SpaceSheet(AppState& state, ScanSession& session, QWidget* owner, Tool snapshotTool)
    : Sheet(owner), state_(state), session_(&session), tool_(std::move(snapshotTool)), hasSnapshotTool_(tool_.exists()) {
    // The member starts as true, but without the tool load() returns at once and nothing would
    // ever clear it, leaving the spinner on for good.
    isLoading_ = hasSnapshotTool_;
    setObjectName("spaceSheet");
    setWindowTitle("Hidden and Purgeable Space");
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    // Resizes the sheet to the layout's size hint whenever that changes, so it grows and shrinks
    // as refresh() shows and hides parts.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* title = Label::line("Hidden and Purgeable Space",
                              Typography::font(TextStyle::title2, QFont::DemiBold), {}, Qt::ElideRight, false, this);
    // The layout fixes the sheet to what its rows ask for; the title asks for the full width, so
    // the sheet keeps it also when no row of buttons is wide.
    title->setMinimumWidth(sheetWidth - 2 * 22);
    column->addWidget(title);

    // section() points this at the layout of the card it has just made, so the lines after each
    // call fill that card. Moving a line across a section() call moves its widget to another card.
    QVBoxLayout* content = nullptr;
    column->addWidget(section("Hidden space", "eye.slash", content));
    hiddenText_ = paragraph(hiddenSpaceText, this);
    content->addWidget(hiddenText_);
    QHBoxLayout* hiddenButtons = buttonRow(content);
    QPushButton* asAdministrator = Buttons::make(QString("Rescan as Administrator\u2026"), Buttons::Look::standard, this);
    // The state is taken into a local first, so that nothing after close() goes through the sheet.
    // The scan to repeat is the one active at that moment, which may be none.
    connect(asAdministrator, &QPushButton::clicked, this, [this] {
        AppState& state = state_;
        close();
        if (ScanSession* active = state.active()) state.scan(active, true);
    });
    hiddenButtons->addWidget(asAdministrator);
    hiddenButtons->addStretch(1);

    column->addWidget(section("Snapshots", "clock.arrow.circlepath", content));
    content->addWidget(paragraph(hasSnapshotTool_ ? snapshotsText : noSnapshotsText, this));
    // The spinner, the empty line and the list share this place: refresh() shows at most one of
    // them, and none where the tool is missing.
    listing_ = new Spinner(this, 16);
    content->addWidget(listing_);
    empty_ = Label::line("There are currently no snapshots.",
                         Typography::font(TextStyle::callout), Theme::secondary(), Qt::ElideRight, false, this);
    content->addWidget(empty_);
    list_ = new QWidget(this);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(3);
    content->addWidget(list_);
    otherNote_ = paragraph("Snapshots not made by Time Machine belong to the system or to the app that created them and are "
                           "left alone.",
                           this, TextStyle::caption, Theme::secondary());
    content->addWidget(otherNote_);
    QHBoxLayout* snapshotButtons = buttonRow(content);
    rescanSnapshots_ = Buttons::make("Rescan Snapshots", Buttons::Look::standard, this);
    connect(rescanSnapshots_, &QPushButton::clicked, this, &SpaceSheet::load);
    copy_ = Buttons::make("Copy Script to Clipboard", Buttons::Look::standard, this);
    copy_->setToolTip("Paste in Terminal and press Return to delete the Time Machine snapshots");
    connect(copy_, &QPushButton::clicked, this, &SpaceSheet::copyScript);
    delete_ = Buttons::make(QString("Delete as Administrator\u2026"), Buttons::Look::standard, this);
    connect(delete_, &QPushButton::clicked, this, &SpaceSheet::deleteSnapshots);
    for (QPushButton* button : {rescanSnapshots_, copy_, delete_}) snapshotButtons->addWidget(button);
    snapshotButtons->addStretch(1);

    // The title is left empty here because refresh() writes it with the current purgeable figure.
    purgeSection_ = section({}, "arrow.3.trianglepath", content);
    // Searching inside this card alone matters: section() gives every heading the same object
    // name.
    purgeTitle_ = purgeSection_->findChild<TextLine*>("sectionTitle");
    column->addWidget(purgeSection_);
    content->addWidget(paragraph(hasSnapshotTool_ ? purgeableText : noPurgeableText, this));
    QHBoxLayout* purgeButtons = buttonRow(content);
    purge_ = Buttons::make(QString("Purge Now\u2026"), Buttons::Look::standard, this);
    purge_->setToolTip("Asks the system to thin local snapshots right away");
    // The session can be gone by the time of the click, and one that exists may still have no
    // volume.
    connect(purge_, &QPushButton::clicked, this, [this] {
        if (session_ && session_->volume()) purge(*session_->volume());
    });
    purgeButtons->addWidget(purge_);
    purgeButtons->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    busy_ = new Spinner(this, 14);
    bottom->addWidget(busy_);
    messageLine_ = Label::line({},
                               Typography::font(TextStyle::callout), Theme::secondary(), Qt::ElideRight, false, this);
    bottom->addWidget(messageLine_, 1);
    done_ = Buttons::make("Done", Buttons::Look::prominent, this);
    done_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    done_->setDefault(true);
    done_->setAutoDefault(true);
    connect(done_, &QPushButton::clicked, this, &SpaceSheet::accept);
    bottom->addStretch(0); // the room the message leaves when there is none
    bottom->addWidget(done_);
    column->addLayout(bottom);
    // Return means "Done" wherever the focus is: a button that deletes or asks for a password
    // must never take it over just by having the focus.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button != done_) button->setAutoDefault(false);
    }

    // These signals only say that something changed; refresh() reads the values anew. It runs once
    // more at the end because it touches every part made above and sets their first visibility.
    connect(&state, &AppState::changed, this, &SpaceSheet::refresh);
    connect(&state.navigation(), &NavigationState::changed, this, &SpaceSheet::refresh);
    connect(&state.sourceList(), &SourcesState::sessionsChanged, this, &SpaceSheet::refresh);
    connect(&session, &ScanSession::changed, this, &SpaceSheet::refresh);
    refresh();
}

SpaceSheet::~SpaceSheet() = default;

// Returns the card for the caller to place and hands back its layout through content, with the
// symbol and heading already in its first row.
QWidget* SpaceSheet::section(const QString& title, const QString& symbol, QVBoxLayout*& content) {
    auto* card = new Card(this, 10);
    card->setStroke({});
    content = new QVBoxLayout(card);
    content->setContentsMargins(12, 12, 12, 12);
    content->setSpacing(7);
    auto* label = new QHBoxLayout;
    label->setSpacing(6);
    label->addWidget(new SymbolView(symbol, Typography::spec(TextStyle::headline).points, Theme::label(), card));
    auto* heading = new TextLine(title, card);
    heading->setObjectName("sectionTitle");
    heading->setFont(Typography::font(TextStyle::headline));
    label->addWidget(heading, 1);
    content->addLayout(label);
    return card;
}

// Qt sends a show event again when a minimised window is restored, so the flag keeps the listing
// to the first one.
void SpaceSheet::showEvent(QShowEvent* event) {
    Sheet::showEvent(event);
    // The listing starts as the sheet is shown.
    if (loadedOnShow_) return;
    loadedOnShow_ = true;
    load();
}

void SpaceSheet::load() {
    if (!hasSnapshotTool_) return; // nothing here makes local snapshots, so there is nothing to list
    isLoading_ = true;
    // Each listing gets its own number. If Rescan is pressed while listing 1 runs, listing 2
    // starts; the result of 1 is then dropped, whichever finishes first.
    const int generation = ++generation_;
    // The path and the runner are copied here on the main thread, so the worker never reads the
    // sheet or the session. A session that is gone gives an empty path.
    const QString path = session_ ? session_->path() : QString();
    const ToolProcess::Runner run = tool_.run;
    QPointer<SpaceSheet> guard(this);
    // The listing blocks on the tool: it runs off the main thread and reports back to it; a
    // sheet that has closed meanwhile hears nothing.
    QThreadPool::globalInstance()->start([guard, generation, path, run] {
        QList<Snapshot> found = Snapshot::list(path, run);
        // The call is posted to the application object, which lives on the main thread. The guard
        // is looked at only there, where widgets are destroyed, so the sheet cannot vanish between
        // the test and the call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, generation, found = std::move(found)]() mutable {
                if (guard) guard->listed(generation, std::move(found));
            },
            Qt::QueuedConnection);
    });
    refresh();
}

// Until the newest listing arrives isLoading_ stays true, so dropping an older one leaves the
// spinner on.
void SpaceSheet::listed(int generation, QList<Snapshot> snapshots) {
    if (generation != generation_) return; // a newer listing is on its way
    snapshots_ = std::move(snapshots);
    isLoading_ = false;
    refresh();
}

// Nothing here learns when the script has run in Terminal, so the list stays as it was until the
// user rescans.
void SpaceSheet::copyScript() {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(script(snapshots_));
    message_ = "Script copied. After it completes in Terminal, rescan the list of snapshots.";
    refresh();
}

// Every path ends in finish, which must run once to clear isBusy_; otherwise the delete and purge
// buttons would stay disabled.
void SpaceSheet::deleteSnapshots() {
    isBusy_ = true;
    message_.reset();
    refresh();
    QPointer<SpaceSheet> guard(this);
    AppState* state = &state_;
    const auto finish = [guard, state](bool succeeded) {
        // The state outlives the sheet: the volumes are refreshed even when the sheet is gone.
        state->refreshVolumes();
        if (!guard) return;
        guard->isBusy_ = false;
        guard->message_ = succeeded ? "Snapshots deleted." : "The snapshots were not deleted.";
        // Lists again after a failure too, since some snapshots may have been deleted before the
        // command that failed. The refresh inside load() also shows the message.
        guard->load();
    };
    if (!tool_.exists()) {
        // Queued, so the failure arrives after this method has returned and callers see isBusy()
        // true until then.
        QMetaObject::invokeMethod(this, [finish] { finish(false); }, Qt::QueuedConnection);
        return;
    }
    Admin::run(deletionCommand(snapshots_), "Zelvane wants to delete Time Machine local snapshots.",
               [finish](bool succeeded, const QString&) { finish(succeeded); });
}

void SpaceSheet::purge(const VolumeInfo& volume) {
    isBusy_ = true;
    message_.reset();
    refresh();
    // Only the number is kept, because finish may run when the caller's volume is no longer there.
    const std::int64_t before = volume.free;
    QPointer<SpaceSheet> guard(this);
    QPointer<ScanSession> session = session_;
    AppState* state = &state_;
    const auto finish = [guard, session, state, before](bool succeeded) {
        state->refreshVolumes();
        if (!guard) return;
        // Read after refreshVolumes(), since the earlier figure would be compared with itself. If
        // the session or its volume is gone, before stands in, the difference is 0 and the message
        // says nothing could be released.
        const std::int64_t after = session && session->volume() ? session->volume()->free : before;
        guard->isBusy_ = false;
        guard->message_ = purgeMessage(succeeded, before, after);
        guard->load();
    };
    // Where the tool does not exist there is nothing to thin, and no password to ask for.
    if (!tool_.exists() || !session_) {
        QMetaObject::invokeMethod(this, [finish] { finish(false); }, Qt::QueuedConnection);
        return;
    }
    Admin::run(purgeCommand(session_->path()), "Zelvane wants to reclaim purgeable space.",
               [finish](bool succeeded, const QString&) { finish(succeeded); });
}

// Safe to call at any time after construction and as often as signals come, as it changes no scan
// or snapshot data.
void SpaceSheet::refresh() {
    listing_->setVisible(isLoading_);
    empty_->setVisible(hasSnapshotTool_ && !isLoading_ && snapshots_.isEmpty());
    list_->setVisible(!isLoading_ && !snapshots_.isEmpty());
    for (QPushButton* button : {rescanSnapshots_, copy_, delete_, purge_}) button->setVisible(hasSnapshotTool_);
    QStringList texts;
    for (const Snapshot& snapshot : snapshots_) texts.append((isTimeMachine(snapshot) ? "camera " : "lock ") + snapshot.name);
    // The rows are rebuilt only when a symbol or name differs, as this runs on every change of the
    // app state. The same strings serve rows().
    if (texts != rowTexts_) {
        rowTexts_ = texts;
        // takeAt() gives up the layout item but leaves its widget alive, so both are deleted, the
        // widget first because the item is what leads to it.
        while (QLayoutItem* item = listLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const Snapshot& snapshot : snapshots_) {
            auto* row = new QWidget(list_);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(4);
            auto* symbol = new SymbolView(isTimeMachine(snapshot) ? "camera" : "lock",
                                          Typography::spec(TextStyle::callout).points, Theme::secondary(), row);
            symbol->setFixedWidth(16);
            layout->addWidget(symbol);
            auto* name = Label::line(snapshot.name, Typography::monospaced(11), {}, Qt::ElideRight, false, row);
            layout->addWidget(name, 1);
            listLayout_->addWidget(row);
            row->show(); // the list may already show: at once, not on the next turn of the loop
        }
    }
    const QList<Snapshot> timeMachine = deletable(snapshots_);
    // Shown when at least one snapshot is not deletable: with three listed and two from Time
    // Machine, 2 < 3.
    otherNote_->setVisible(!isLoading_ && timeMachine.size() < snapshots_.size());
    copy_->setEnabled(!timeMachine.isEmpty());
    // Deleting and purging share isBusy_, so neither can start while the other runs. Copying needs
    // no such lock.
    delete_->setEnabled(!timeMachine.isEmpty() && !isBusy_);

    // Without a session or a known volume there is no figure to show, so the whole section is
    // hidden.
    const std::optional<VolumeInfo> volume = session_ ? session_->volume() : std::nullopt;
    purgeSection_->setVisible(volume.has_value());
    if (volume) purgeTitle_->setText(QString("Purgeable space \u2014 ") + ScreenText::bytes(volume->purgeable));
    purge_->setEnabled(!isBusy_);

    busy_->setVisible(isBusy_);
    messageLine_->setText(message_.value_or(QString()));
    messageLine_->setVisible(message_.has_value());
}

QPushButton* SpaceSheet::button(const QString& title) const {
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->text() == title) return button;
    return nullptr;
}

// isHidden() looks at the widget's own flag, while isVisible() would be false until the sheet
// itself is on screen.
bool SpaceSheet::showsPurgeableSection() const { return !purgeSection_->isHidden(); }
QString SpaceSheet::purgeableTitle() const { return purgeTitle_->text(); }
// rowTexts_ keeps the previous listing during a rescan, when the list is hidden, so nothing is
// reported then.
QStringList SpaceSheet::rows() const { return isLoading_ ? QStringList() : rowTexts_; }
bool SpaceSheet::showsOtherSnapshotsNote() const { return !otherNote_->isHidden(); }
bool SpaceSheet::showsListingSpinner() const { return !listing_->isHidden(); }
bool SpaceSheet::showsBusySpinner() const { return !busy_->isHidden(); }

// Call it once per state: each call adds its own connection and its own pointer, so a second would
// present a second sheet.
void SpaceSheet::follow(AppState& state) {
    auto* presented = new QPointer<SpaceSheet>();
    QObject::connect(&state, &AppState::changed, &state, [&state, presented] {
        // The state's signal comes for many other changes too; the pointer keeps them from opening
        // another sheet over the one shown.
        if (!state.showsSpaceSheet() || *presented) return;
        ScanSession* active = state.active();
        if (!active) {
            // This emits changed again and re-enters this handler, which returns at its first test
            // because the flag is already false.
            state.setShowsSpaceSheet(false);
            return;
        }
        auto* sheet = new SpaceSheet(state, *active);
        // Deletion on close turns the shared pointer null, which lets the next request open a new
        // sheet.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        *presented = sheet;
        QObject::connect(sheet, &QDialog::finished, &state, [&state] { state.setShowsSpaceSheet(false); });
        sheet->present();
    });
    QObject::connect(&state, &QObject::destroyed, [presented] { delete presented; });
}

} // namespace zelvane
