/*
 * Turns one scan session into a row of the start screen. The session's state is copied into a
 * Facts value, and static functions derive the subtitle, detail line, buttons and menu from that
 * copy alone, without touching widgets. The constructor builds the widgets once; refresh then
 * fills them again whenever the session reports a change. Buttons and menu items both end in
 * perform, which calls the app state, the session or the platform. The session is held by a
 * guarded pointer, so a row that outlives it does nothing.
 */
#include "Zelvane/Start/SourceRow.h"

#include "Zelvane/Platform/DiskUtility.h"
#include "Zelvane/Platform/Workspace.h"
#include "Zelvane/Start/UsageBar.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/LinearProgress.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvane {

namespace {

using Typography::TextStyle;

QString quotedName(const QString& name) { return QString("\u201C") + name + QString("\u201D"); }

// The comparison is strict: exactly 64 MiB of purgeable space still goes unmentioned.
constexpr std::int64_t purgeableWorthNaming = 67'108'864; // 64 MiB

} // namespace

// Copies everything except hasDiskUtility, which stays false here and is filled in by buildMenu.
// Without a root, hasRoot is false and the root's size and file count stay 0, so callers test
// hasRoot rather than the numbers.
SourceRow::Facts SourceRow::Facts::of(const ScanSession& session) {
    Facts facts;
    facts.kind = session.kind();
    facts.name = session.name();
    facts.path = session.nativePath();
    facts.volume = session.volume();
    facts.isStarred = session.isStarred();
    facts.phase = session.phase();
    facts.scannedBytes = session.snapshot().bytes;
    facts.scannedFiles = session.snapshot().files;
    if (const auto& root = session.root()) {
        facts.hasRoot = true;
        facts.rootSize = root->size;
        facts.rootFiles = root->fileCount;
    }
    facts.duration = session.duration();
    facts.isAdminScan = session.isAdminScan();
    facts.fraction = session.fraction();
    return facts;
}

// Volume details win over the kind of source: whenever a volume is known, its total size and kind
// are shown. Cloud sources without one get a fixed line, and the rest show their path without its
// last component.
QString SourceRow::subtitle(const Facts& facts) {
    if (facts.volume) {
        QString line = ScreenText::bytes(facts.volume->total) + " " + ScreenText::text(facts.volume->kind);
        if (facts.volume->isReadOnly) line += ", read-only";
        return line;
    }
    if (facts.kind == ScanSession::Kind::cloud) return QString("cloud storage \u00B7 files downloaded to this computer");
    return ScreenText::path(PathText::deletingLastPathComponent(facts.path));
}

// The free space always leads; the other two parts are added independently. A volume with 64 MiB
// purgeable that has finished scanning shows its free space and the duration, but no purgeable
// part. The duration appears only in the done phase, not after a failure.
QString SourceRow::freeText(const Facts& facts, const VolumeInfo& volume) {
    QString line = ScreenText::bytes(volume.free) + " free";
    if (volume.purgeable > purgeableWorthNaming) line += " + " + ScreenText::bytes(volume.purgeable) + " purgeable";
    if (facts.phase.step == ScanSession::Phase::Step::done)
        line += QString(" \u00B7 scanned in ") + ScreenText::text(Format::duration(facts.duration));
    return line;
}

// The phase is decided first: scanning and failed return at once, so their line replaces the usage
// bar even for a volume. Idle and done fall through to what is known about the source: volume
// usage, then the size of an earlier result, then a plain description. The look stays at text
// unless a branch sets it.
SourceRow::Detail SourceRow::detail(const Facts& facts) {
    using Step = ScanSession::Phase::Step;
    Detail detail;
    switch (facts.phase.step) {
    case Step::scanning:
        detail.look = Detail::Look::progress;
        // An empty fraction is passed on as it is and makes the progress bar indeterminate.
        detail.progress = facts.fraction;
        detail.text = facts.isAdminScan ? QString("scanning as administrator\u2026")
                                        : QString("scanning\u2026 ") + ScreenText::bytes(facts.scannedBytes) +
                                              " in " + ScreenText::text(Format::items(facts.scannedFiles));
        return detail;
    case Step::failed:
        detail.look = Detail::Look::failure;
        detail.text = facts.phase.message;
        return detail;
    case Step::idle:
    case Step::done: break;
    }
    if (facts.volume) {
        detail.look = Detail::Look::usage;
        detail.usage = UsageBar::usedShare(*facts.volume);
        detail.text = freeText(facts, *facts.volume);
    } else if (facts.hasRoot) {
        detail.text = ScreenText::bytes(facts.rootSize) + " in " + ScreenText::text(Format::items(facts.rootFiles));
    } else {
        detail.text = facts.kind == ScanSession::Kind::cloud ? "synced folder" : "local folder";
    }
    return detail;
}

// The buttons depend on the phase and on whether a tree exists. Done or failed with a tree gives
// Rescan and View, scanning gives Open and Cancel, and everything else gives a single Scan. A
// first scan that fails therefore offers Scan again, and so does an idle session even if it has a
// root.
std::vector<SourceRow::Button> SourceRow::buttons(const Facts& facts) {
    using Step = ScanSession::Phase::Step;
    // A failed scan puts the earlier tree back; it stays one click away.
    if ((facts.phase.step == Step::done || facts.phase.step == Step::failed) && facts.hasRoot)
        return {{"Rescan", Action::scan, false, {}}, {"View", Action::open, true, {}}};
    if (facts.phase.step == Step::scanning)
        return {{"Open", Action::open, false, "Browse and remove what has been scanned so far"},
                {"Cancel", Action::cancel, false, {}}};
    return {{"Scan", Action::scan, true, {}}};
}

// Builds the entries in display order. For an idle, unstarred folder named Photos without a result
// or volume, that is Scan “Photos”, Scan as Administrator…, a divider, Show in File Manager, Star
// “Photos”, a divider and Close “Photos”.
std::vector<SourceRow::MenuEntry> SourceRow::menu(const Facts& facts) {
    std::vector<MenuEntry> entries;
    const QString name = quotedName(facts.name);
    if (facts.phase.step == ScanSession::Phase::Step::scanning) {
        entries.push_back({"Cancel Scanning", Action::cancel});
    } else {
        if (facts.hasRoot) entries.push_back({"View " + name, Action::open});
        entries.push_back({facts.hasRoot ? QString("Rescan") : "Scan " + name, Action::scan});
        entries.push_back({facts.hasRoot ? QString("Rescan as Administrator\u2026")
                                         : QString("Scan as Administrator\u2026"),
                           Action::scanAsAdministrator});
    }
    // An entry without an action is a divider.
    entries.push_back({});
    entries.push_back({"Show in File Manager", Action::reveal});
    if (facts.kind == ScanSession::Kind::folder)
        entries.push_back({(facts.isStarred ? "Unstar " : "Star ") + name, Action::toggleStar});
    if (facts.volume && facts.volume->isEjectable) entries.push_back({"Eject " + name, Action::eject});
    // Listed for each volume but greyed out when the tool is absent, so the facts need
    // hasDiskUtility set before this function is called.
    if (facts.kind == ScanSession::Kind::volume)
        entries.push_back({QString("Launch Disk Utility\u2026"), Action::launchDiskUtility, facts.hasDiskUtility});
    // Folders can be closed at any time, whereas volumes and cloud sources can only drop a result,
    // so they get this entry only once there is one. Both titles lead to the same forget action.
    if (facts.kind == ScanSession::Kind::folder) {
        entries.push_back({});
        entries.push_back({"Close " + name, Action::forget});
    } else if (facts.hasRoot) {
        entries.push_back({});
        entries.push_back({"Forget Scan Result", Action::forget});
    }
    return entries;
}

SourceRow::SourceRow(AppState& state, ScanSession& session, QWidget* parent)
    : Card(parent, 12), state_(state), session_(&session) {
    setObjectName("sourceRow");
    setHoverFill(Theme::panelHover());
    setAccessibleName(session.name());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 13, 16, 13);
    row->setSpacing(14);

    icon_ = new QLabel(this);
    icon_->setFixedSize(int(iconSide), int(iconSide));
    icon_->setPixmap(Workspace::icon(session.nativePath())
                         .pixmap(QSize(int(iconSide), int(iconSide))));
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    name_ = Label::line({}, Typography::system(15, QFont::DemiBold), {}, Qt::ElideRight, false, this);
    first->addWidget(name_, 0, Qt::AlignBottom);
    star_ = new SymbolView("star.fill", Typography::spec(TextStyle::caption).points, Theme::accent(), this);
    first->addWidget(star_, 0, Qt::AlignBottom);
    subtitle_ = Label::line({}, Typography::font(TextStyle::callout), Theme::secondary(), Qt::ElideMiddle, false, this);
    first->addWidget(subtitle_, 1, Qt::AlignBottom);
    texts->addLayout(first);

    // All four detail widgets are created here and share one column; refresh shows those that fit
    // the current look and hides the others.
    auto* detail = new QVBoxLayout;
    detail->setSpacing(4);
    usage_ = new UsageBar(0, this);
    progress_ = new LinearProgress(this);
    progress_->setMaximumWidth(int(UsageBar::widest));
    caption_ = Label::line({}, Typography::font(TextStyle::caption), Theme::secondary(), Qt::ElideRight, true, this);
    failure_ = new QWidget(this);
    auto* failureRow = new QHBoxLayout(failure_);
    failureRow->setContentsMargins(0, 0, 0, 0);
    failureRow->setSpacing(5);
    failureRow->addWidget(new SymbolView("exclamationmark.triangle.fill", Typography::spec(TextStyle::callout).points,
                                         Theme::orange(), failure_));
    failureText_ = Label::line({}, Typography::font(TextStyle::callout), Theme::orange(), Qt::ElideRight, false,
                               failure_);
    failureRow->addWidget(failureText_, 1);
    detail->addWidget(usage_);
    detail->addWidget(progress_);
    detail->addWidget(caption_);
    detail->addWidget(failure_);
    texts->addLayout(detail);
    row->addLayout(texts, 1);

    buttonRow_ = new QHBoxLayout;
    buttonRow_->setSpacing(14);
    row->addLayout(buttonRow_);

    // The row is the receiver, so the connection ends when either the row or the session is
    // destroyed. The direct call that follows fills the widgets for the first time.
    connect(&session, &ScanSession::changed, this, &SourceRow::refresh);
    refresh();
}

void SourceRow::refresh() {
    if (!session_) return;
    const Facts facts = Facts::of(*session_);
    name_->setText(facts.name);
    star_->setVisible(facts.isStarred);
    subtitle_->setText(subtitle(facts));

    const Detail shown = detail(facts);
    usage_->setVisible(shown.look == Detail::Look::usage);
    usage_->setFraction(shown.usage);
    progress_->setVisible(shown.look == Detail::Look::progress);
    progress_->setValue(shown.progress);
    // The caption goes with the usage, text and progress looks alike; only a failure hides it,
    // because its message has a label of its own.
    caption_->setVisible(shown.look != Detail::Look::failure);
    caption_->setText(shown.text);
    failure_->setVisible(shown.look == Detail::Look::failure);
    failureText_->setText(shown.look == Detail::Look::failure ? shown.text : QString());

    const std::vector<Button> wanted = buttons(facts);
    // A running scan can report progress many times while its buttons stay the same. Comparing
    // with the last set leaves the existing widgets in place, so a press or keyboard focus is not
    // lost with each update.
    if (wanted == shown_) return;
    shown_ = wanted;
    while (QLayoutItem* item = buttonRow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Button& button : wanted) {
        QPushButton* push = Buttons::make(button.title, button.prominent ? Buttons::Look::prominent : Buttons::Look::standard, this);
        push->setToolTip(button.help);
        // Copied because the click comes long after this loop and its list of buttons are gone.
        const Action action = button.action;
        connect(push, &QPushButton::clicked, this, [this, action] { perform(action); });
        buttonRow_->addWidget(push);
        push->show(); // the row may already show: at once, not on the next turn of the loop
    }
}

QList<QPushButton*> SourceRow::shownButtons() const {
    QList<QPushButton*> result;
    for (int i = 0; i < buttonRow_->count(); ++i)
        if (auto* button = qobject_cast<QPushButton*>(buttonRow_->itemAt(i)->widget())) result.append(button);
    return result;
}

void SourceRow::perform(Action action) {
    ScanSession* session = session_.data();
    if (!session) return;
    switch (action) {
    case Action::scan: state_.scan(session, false); break;
    case Action::scanAsAdministrator: state_.scan(session, true); break;
    case Action::open: state_.open(session); break;
    // Only asks the scan to stop: the session itself reports when it ended.
    case Action::cancel: session->cancel(); break;
    case Action::reveal: Workspace::revealInFileManager(session->nativePath()); break;
    case Action::toggleStar:
        // The flag changes before the list is saved, so the saved stars include the new state.
        session->setStarred(!session->isStarred());
        state_.sourceList().saveStarred();
        break;
    case Action::eject: state_.eject(session); break;
    case Action::launchDiskUtility: DiskUtility::launch(); break;
    case Action::forget: state_.forget(session); break;
    }
}

// Reads the session afresh, so the entries match its phase at the moment of opening; an open menu
// does not follow later changes. If the session is gone the menu comes back empty rather than
// null.
QMenu* SourceRow::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    if (!session_) return menu;
    Facts facts = Facts::of(*session_);
    // Asked here rather than in Facts::of, which runs on every refresh, while only the menu needs
    // the answer.
    facts.hasDiskUtility = DiskUtility::isInstalled();
    for (const MenuEntry& entry : SourceRow::menu(facts)) {
        if (entry.isDivider()) {
            menu->addSeparator();
            continue;
        }
        const Action action = *entry.action;
        // With the row as context, an entry triggered after the row is destroyed does nothing.
        menu->addAction(ScreenText::literal(entry.title), this, [this, action] { perform(action); })->setEnabled(entry.enabled);
    }
    return menu;
}

void SourceRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildMenu(this);
    // popup returns at once while the menu is still open, so the menu has to delete itself on
    // closing; otherwise each right click would leave one behind until the row goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace zelvane
