/*
 * Keeps the strip above the report in step with the app state. Static functions turn the state
 * into plain values (crumbs, status, right end, menu entries), and refresh() applies them to
 * widgets built in the constructor, running again on signals from the app state, the navigation,
 * the source list and the active session. Clicks go the other way: they call the state or the
 * session, and the widgets follow when a signal comes back. Crumb widgets are remade when the path
 * changes and then fitted to the width, which relies on crumbs_, crumbWidgets_ and chevrons_
 * sharing one index.
 */
#include "Zelvane/Report/NavigationBar.h"

#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Spinner.h"
#include "Zelvane/UI/SymbolView.h"
#include "Zelvane/UI/Symbols.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <chrono>

namespace zelvane {

namespace {

using Typography::TextStyle;

// Hands the text line back through the reference, so the caller can fill it later; it starts
// empty. The fixed size policy keeps the layout from stretching or squeezing the text.
QWidget* spinnerRow(QWidget* parent, TextLine*& text) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new Spinner(row));
    text = Label::line({}, Typography::font(TextStyle::callout), Theme::secondary(), Qt::ElideRight, false, row);
    text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(text);
    return row;
}

} // namespace

// Without a current folder the path is empty, and refresh() then shows no crumbs.
std::vector<NavigationBar::Crumb> NavigationBar::crumbs(const FileNode::Ptr& current, const ScanSession* active) {
    std::vector<Crumb> result;
    if (!current) return result;
    const std::vector<FileNode::Ptr> lineage = current->lineage();
    for (std::size_t i = 0; i < lineage.size(); ++i) {
        const FileNode::Ptr& node = lineage[i];
        // The first crumb carries the session's name instead of its node's, as long as a session
        // is active. Only the node that is the current folder itself is marked, by pointer and not
        // by name, so two folders of the same name in one path stay distinct.
        result.push_back({node, i == 0 && active ? active->name() : ScreenText::name(node->name), node == current});
    }
    return result;
}

// A scan wins over a folder rescan: with both flags set, the form is the scanning one. The menu
// form has no text, as its button keeps a fixed title.
NavigationBar::RightEndForm NavigationBar::rightEnd(const Status& status) {
    if (status.scanning)
        return {RightEnd::scanning, status.adminScan ? QString("scanning as administrator\u2026") : QString("scanning\u2026")};
    if (status.rescanningFolder) return {RightEnd::rescanning, QString("rescanning\u2026")};
    return {RightEnd::rescanMenu, {}};
}

// With no active session both scan flags stay false, so the right end depends on the folder rescan
// alone.
NavigationBar::Status NavigationBar::status(const AppState& state) {
    Status status;
    if (const ScanSession* active = state.active()) {
        status.scanning = active->isScanning();
        status.adminScan = active->isAdminScan();
    }
    status.rescanningFolder = state.isRescanningFolder();
    return status;
}

// The entries are plain values, made anew on each call, so the rules can be checked without a
// widget. The current folder can be rescanned on its own only when it has a parent: at the top of
// the tree, or with no folder at all, the item stays listed but disabled.
std::vector<NavigationBar::MenuEntry> NavigationBar::rescanMenu(const ScanSession* active, const FileNode::Ptr& current) {
    std::vector<MenuEntry> entries = {
        {"Rescan", RescanItem::rescan, true},
        {"Rescan Current Folder", RescanItem::currentFolder, current && current->parent.lock() != nullptr},
        {QString("Rescan as Administrator\u2026"), RescanItem::asAdministrator, true},
        {{}, std::nullopt, true},
        {QString("Export Scan Result to CSV\u2026"), RescanItem::exportCSV, true},
    };
    // The space sheet belongs to volumes, so for another kind of source the item is left out
    // rather than disabled.
    if (active && active->kind() == ScanSession::Kind::volume)
        entries.push_back({QString("Snapshots and Purgeable Space\u2026"), RescanItem::spaceSheet, true});
    return entries;
}

NavigationBar::NavigationBar(AppState& state, QWidget* parent)
    : QWidget(parent), now([] {
          // A steady clock, because only differences are taken from it: a change of the system's
          // time must neither stretch nor cut the pause after a scan.
          return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                            .count());
      }),
      state_(state) {
    setObjectName("navigationBar");
    setAccessibleName("Navigation");
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the controls off the edge where paintEvent() draws the
    // hairline.
    row->setContentsMargins(14, 0, 14, 1);
    row->setSpacing(10);

    auto* arrows = new QHBoxLayout;
    arrows->setSpacing(2);
    back_ = Buttons::make({}, Buttons::Look::standard, this, "chevron.left");
    back_->setAccessibleName("Back");
    forward_ = Buttons::make({}, Buttons::Look::standard, this, "chevron.right");
    forward_->setAccessibleName("Forward");
    // The state is the connection's context, so the connection ends with it and the captured
    // reference is not used after that.
    connect(back_, &QPushButton::clicked, &state, [&state] { state.goBack(); });
    connect(forward_, &QPushButton::clicked, &state, [&state] { state.goForward(); });
    arrows->addWidget(back_);
    arrows->addWidget(forward_);
    row->addLayout(arrows);

    crumbArea_ = new QScrollArea(this);
    crumbArea_->setFrameShape(QFrame::NoFrame);
    crumbArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps the size fitCrumbs() gives it, instead of being stretched to the area.
    crumbArea_->setWidgetResizable(false);
    crumbArea_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    crumbArea_->viewport()->setAutoFillBackground(false);
    crumbArea_->setAutoFillBackground(false);
    crumbArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Only a frame for the crumbs: Tab goes to the crumbs themselves.
    crumbArea_->setFocusPolicy(Qt::NoFocus);
    crumbRow_ = new QWidget;
    crumbLayout_ = new QHBoxLayout(crumbRow_);
    crumbLayout_->setContentsMargins(0, 0, 0, 0);
    crumbLayout_->setSpacing(3);
    crumbArea_->setWidget(crumbRow_);
    // The area's width decides which crumbs fit, so its resizes have to reach eventFilter().
    crumbArea_->installEventFilter(this);
    // Setting the widget turns its background on: the crumbs lie on the bar itself.
    crumbRow_->setAutoFillBackground(false);
    row->addWidget(crumbArea_, 1);

    // The picker and the tilt button share one parent, so refresh() hides or shows both with a
    // single call.
    chartControls_ = new QWidget(this);
    auto* controls = new QHBoxLayout(chartControls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(10);
    pickerBox_ = new QWidget(chartControls_);
    pickerBox_->setAccessibleName("Visualization");
    auto* segments = new QHBoxLayout(pickerBox_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    picker_ = new QButtonGroup(this);
    picker_->setExclusive(true);
    // The position in this list becomes the button's id, and the id is cast to and from
    // Visualization here and in refresh(). The list must therefore follow the enum's numeric
    // order, or a click would choose another chart than the one named.
    const std::vector<AppState::Visualization> kinds = {AppState::Visualization::sunburst,
                                                        AppState::Visualization::treemap, AppState::Visualization::flow};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        auto* segment = new QPushButton(title(kinds[i]), pickerBox_);
        segment->setCheckable(true);
        segment->setFont(Typography::font(TextStyle::callout));
        // The segments touch, so only the outer corners are rounded: the first segment's on the
        // left, the last one's on the right, none between.
        const QString corners = i == 0 ? "border-top-left-radius: 6px; border-bottom-left-radius: 6px;"
                                : i + 1 == kinds.size() ? "border-top-right-radius: 6px; border-bottom-right-radius: 6px;"
                                                        : "";
        segment->setStyleSheet(QString("QPushButton { background: %1; color: %2; border: 1px solid %3; %4"
                                       " padding: 3px 10px; }"
                                       "QPushButton:checked { background: %5; color: %6; }"
                                       "QPushButton:disabled { color: %7; }")
                                   .arg(Theme::css(Theme::faded(Qt::white, 0.08)), Theme::css(Theme::label()),
                                        Theme::css(Theme::faded(Qt::white, 0.08)), corners, Theme::css(Theme::faded(Qt::white, 0.26)),
                                        Theme::css(Qt::white), Theme::css(Theme::faded(Qt::white, 0.3))));
        picker_->addButton(segment, int(i));
        segments->addWidget(segment);
    }
    // idClicked comes from a user's click and not from setChecked(), so refresh() can mark the
    // chosen segment without sending the choice back to the state. The tilt button below listens
    // to clicked for the same reason.
    connect(picker_, &QButtonGroup::idClicked, &state,
            [&state](int id) { state.setVisualization(AppState::Visualization(id)); });
    controls->addWidget(pickerBox_);
    tilt_ = Buttons::make({}, Buttons::Look::standard, chartControls_, "cube");
    tilt_->setCheckable(true);
    tilt_->setAccessibleName("3-D");
    tilt_->setToolTip(tiltHelp);
    connect(tilt_, &QPushButton::clicked, &state, [&state](bool on) { state.setIs3D(on); });
    controls->addWidget(tilt_);
    row->addWidget(chartControls_);

    // The three right ends; one shows at a time and takes its own width.
    scanningEnd_ = new QWidget(this);
    auto* scanningRow = new QHBoxLayout(scanningEnd_);
    scanningRow->setContentsMargins(0, 0, 0, 0);
    scanningRow->setSpacing(8);
    // This call also sets scanningText_, which refresh() fills while a scan runs.
    scanningRow->addWidget(spinnerRow(scanningEnd_, scanningText_));
    cancel_ = Buttons::make("Cancel", Buttons::Look::standard, scanningEnd_);
    // Only asks the scan to stop; the bar changes when the session reports the end.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (ScanSession* active = state_.active()) active->cancel();
    });
    scanningRow->addWidget(cancel_);
    row->addWidget(scanningEnd_);
    TextLine* rescanningText = nullptr;
    rescanningEnd_ = spinnerRow(this, rescanningText);
    // This text is set once, from the same function refresh() asks, since it doesn't vary; only
    // the scanning text depends on the status.
    rescanningText->setText(rightEnd({false, false, true}).text);
    row->addWidget(rescanningEnd_);
    rescan_ = new QToolButton(this);
    rescan_->setText("Rescan");
    rescan_->setIcon(Symbols::icon("arrow.clockwise", Theme::label(), 13));
    rescan_->setIconSize(QSize(16, 16));
    rescan_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    rescan_->setPopupMode(QToolButton::MenuButtonPopup);
    rescan_->setFont(Typography::font(TextStyle::body));
    rescan_->setStyleSheet(QString("QToolButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                   " padding: 3px 20px 3px 8px; }"
                                   "QToolButton:hover { background: %4; }"
                                   // The keyboard's ring, as thick as on every button, in the
                                   // border's place so the button keeps its size.
                                   "QToolButton:focus { border: 2px solid %5; padding: 2px 19px 2px 7px; }"
                                   "QToolButton::menu-button { border: none; width: 16px; }")
                               .arg(Theme::css(Theme::faded(Qt::white, 0.12)), Theme::css(Theme::label()),
                                    Theme::css(Theme::faded(Qt::white, 0.08)), Theme::css(Theme::faded(Qt::white, 0.17)),
                                    Theme::css(Theme::accent())));
    menu_ = new QMenu(rescan_);
    // The menu is filled each time it is about to open, so its items and their enabled state match
    // the session and folder of that moment.
    connect(menu_, &QMenu::aboutToShow, this, [this] { rescanMenuNow(); });
    rescan_->setMenu(menu_);
    connect(rescan_, &QToolButton::clicked, this, [this] {
        // With a scan that ended at 10000, a click at 10300 is dropped, while one at 10500 goes
        // through, as 500 is not below the limit. Before the first scan has ended there is no time
        // to compare and the click counts at once. Items chosen from the menu are not held back.
        if (scanEndedAt_ && now() - *scanEndedAt_ < lateCancelMilliseconds) return;
        perform(RescanItem::again);
    });
    row->addWidget(rescan_);

    connect(&state, &AppState::changed, this, &NavigationBar::refresh);
    connect(&state.navigation(), &NavigationState::changed, this, &NavigationBar::refresh);
    connect(&state.sourceList(), &SourcesState::sessionsChanged, this, &NavigationBar::refresh);
    // The first fill must come after all widgets exist, since refresh() touches each part of the
    // bar.
    refresh();
}

// Includes crumbs hidden for lack of room. The ellipsis is a QToolButton and so is not among them.
QList<QPushButton*> NavigationBar::crumbButtons() const { return crumbRow_->findChildren<QPushButton*>(); }

QList<QPushButton*> NavigationBar::pickerButtons() const {
    QList<QPushButton*> buttons;
    // The cast holds because the constructor adds nothing but QPushButtons to the group.
    for (QAbstractButton* button : picker_->buttons()) buttons.append(static_cast<QPushButton*>(button));
    return buttons;
}

NavigationBar::RightEnd NavigationBar::shownRightEnd() const {
    // isHidden() tells what refresh() set on the widget itself, so the answer holds even while the
    // bar or its window is not on screen; isVisible() would be false then.
    if (!scanningEnd_->isHidden()) return RightEnd::scanning;
    if (!rescanningEnd_->isHidden()) return RightEnd::rescanning;
    return RightEnd::rescanMenu;
}

QMenu* NavigationBar::rescanMenuNow() {
    menu_->clear();
    for (const MenuEntry& entry : rescanMenu(state_.active(), state_.current())) {
        if (!entry.item) {
            menu_->addSeparator();
            continue;
        }
        // Copied for the action's handler, which runs long after the entries of this loop are
        // gone.
        const RescanItem item = *entry.item;
        QAction* action = menu_->addAction(ScreenText::literal(entry.title), this, [this, item] { perform(item); });
        action->setEnabled(entry.enabled);
    }
    return menu_;
}

// Without an active session the three scan items do nothing. The button's face repeats the scan in
// the mode it last had, administrator or not, while the menu's plain Rescan drops administrator
// mode.
void NavigationBar::perform(RescanItem item) {
    ScanSession* active = state_.active();
    switch (item) {
    case RescanItem::again:
        if (active) state_.scan(active, active->isAdminScan());
        break;
    case RescanItem::rescan:
        if (active) state_.scan(active, false);
        break;
    case RescanItem::currentFolder: state_.navigation().rescanCurrentFolder(); break;
    case RescanItem::asAdministrator:
        if (active) state_.scan(active, true);
        break;
    case RescanItem::exportCSV: state_.navigation().exportCSV(); break;
    case RescanItem::spaceSheet: state_.setShowsSpaceSheet(true); break;
    }
}

// Moves the change connection from the previous session to the active one. refresh() calls this on
// each run, so the early return matters: without it each refresh would connect anew. followed_
// clears itself when its session is destroyed, so a later session at the same address isn't taken
// for the old one.
void NavigationBar::followActive() {
    ScanSession* active = state_.active();
    if (followed_ == active) return;
    disconnect(followedChanged_);
    followed_ = active;
    if (active) followedChanged_ = connect(active, &ScanSession::changed, this, &NavigationBar::refresh);
}

void NavigationBar::refresh() {
    followActive();
    back_->setEnabled(!state_.backStack().empty());
    forward_->setEnabled(!state_.forwardStack().empty());
    rebuildCrumbs(crumbs(state_.current(), state_.active()));

    // From here on this local hides the member clock of the same name, hence this->now() below.
    const Status now = status(state_);
    chartControls_->setVisible(!isPage(state_.sidebarTab()));
    pickerBox_->setEnabled(!now.scanning);
    // The tip goes on the box and on each segment, so the reason for the locked picker shows
    // wherever the pointer rests.
    const QString help = now.scanning ? scanningHelp : pickerHelp;
    pickerBox_->setToolTip(help);
    for (QPushButton* segment : pickerButtons()) segment->setToolTip(help);
    if (QAbstractButton* chosen = picker_->button(int(state_.visualization()))) chosen->setChecked(true);
    tilt_->setChecked(state_.is3D());
    // Only the sunburst can be tilted. For other charts the button is disabled but keeps showing
    // the stored setting.
    tilt_->setEnabled(state_.visualization() == AppState::Visualization::sunburst);

    const RightEndForm form = rightEnd(now);
    // shownEnd_ still holds the previous form here, so it must be updated only after this test.
    // The time is taken just when the Rescan button replaces Cancel, which also happens when
    // another, idle source becomes active; a change from scanning to a folder rescan takes no
    // time.
    if (shownEnd_ == RightEnd::scanning && form.end == RightEnd::rescanMenu) scanEndedAt_ = this->now();
    shownEnd_ = form.end;
    scanningEnd_->setHidden(form.end != RightEnd::scanning);
    rescanningEnd_->setHidden(form.end != RightEnd::rescanning);
    rescan_->setHidden(form.end != RightEnd::rescanMenu);
    if (form.end == RightEnd::scanning) scanningText_->setText(form.text);
}

// Refreshes come far more often than the path changes, so the widgets are remade only when a node,
// a title or the current folder differs. Before the first fill both the list and the property are
// empty, which equals the state without a folder, so nothing is built then.
void NavigationBar::rebuildCrumbs(const std::vector<Crumb>& crumbs) {
    std::vector<std::pair<const FileNode*, QString>> shown;
    for (const Crumb& crumb : crumbs) shown.emplace_back(crumb.node.get(), crumb.title);
    const FileNode* current = state_.current().get();
    if (shown == shownCrumbs_ && crumbRow_->property("current").value<quintptr>() == quintptr(current)) return;
    shownCrumbs_ = shown;
    // Holding the nodes here also keeps the raw pointers in shownCrumbs_ meaningful: while they
    // live, no new node can have the same address.
    crumbs_ = crumbs;
    crumbRow_->setProperty("current", QVariant::fromValue(quintptr(current)));
    // takeAt() hands over the layout item but not its widget, so both are deleted. The ellipsis
    // takes its menu with it, being its parent.
    while (QLayoutItem* item = crumbLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    crumbWidgets_.clear();
    chevrons_.clear();
    const auto chevron = [this] {
        auto* made = new SymbolView("chevron.right", 9, Theme::secondary(), crumbRow_);
        made->setBold(true);
        return made;
    };
    const QString look = "%1 { background: %2; color: %3; border: none; border-radius: 6px; padding: 4px 7px; }";
    for (std::size_t i = 0; i < crumbs.size(); ++i) {
        const Crumb& crumb = crumbs[i];
        // For three crumbs the row reads: crumb 0, the ellipsis's chevron, the ellipsis, chevron
        // 1, crumb 1, chevron 2, crumb 2. fitCrumbs() only hides pieces of it and never reorders
        // them.
        if (i == 1) {
            // The ellipsis stands after the first crumb; it shows only when crumbs are left out.
            ellipsisChevron_ = chevron();
            crumbLayout_->addWidget(ellipsisChevron_);
            ellipsis_ = new QToolButton(crumbRow_);
            ellipsis_->setText(QString("…"));
            ellipsis_->setAccessibleName("Enclosing folders");
            ellipsis_->setFont(Typography::font(TextStyle::body));
            ellipsis_->setStyleSheet(look.arg(QString("QToolButton"), QString("transparent"), Theme::css(Theme::secondary())) +
                                     "QToolButton::menu-indicator { image: none; width: 0; }" +
                                     // The keyboard's ring, in the padding's place so the size holds.
                                     QString("QToolButton:focus { border: 2px solid %1; padding: 2px 5px; }")
                                         .arg(Theme::css(Theme::accent())));
            ellipsis_->setPopupMode(QToolButton::InstantPopup);
            ellipsis_->setMenu(new QMenu(ellipsis_));
            crumbLayout_->addWidget(ellipsis_);
        }
        if (i > 0) {
            chevrons_.push_back(chevron());
            crumbLayout_->addWidget(chevrons_.back());
        } else {
            // The empty place keeps chevrons_[i] beside crumbWidgets_[i]; users of the list must
            // expect null at 0.
            chevrons_.push_back(nullptr);
        }
        auto* button = new QPushButton(ScreenText::literal(crumb.title), crumbRow_);
        button->setFont(Typography::font(TextStyle::body));
        button->setStyleSheet(look.arg(QString("QPushButton"),
                                       crumb.isCurrent ? Theme::css(Theme::panelHover()) : QString("transparent"),
                                       Theme::css(crumb.isCurrent ? Theme::label() : Theme::secondary())));
        FileNode::Weak node = crumb.node;
        connect(button, &QPushButton::clicked, this, [this, node] {
            if (const FileNode::Ptr target = node.lock()) state_.navigate(target);
        });
        crumbLayout_->addWidget(button);
        crumbWidgets_.push_back(button);
    }
    // With fewer than two crumbs no ellipsis was made, and the old one was deleted above, so the
    // pointers must not outlive it.
    if (crumbs.size() < 2) {
        ellipsis_ = nullptr;
        ellipsisChevron_ = nullptr;
    }
    fitCrumbs();
}

void NavigationBar::fitCrumbs() {
    const std::size_t count = crumbWidgets_.size();
    // With the crumbs [from, to) left out: a crumb shows outside that range, its chevron with
    // it (the first crumb has none), the ellipsis when the range holds any, and the ellipsis's
    // own chevron when the first crumb shows before it.
    const auto crumbShows = [](std::size_t i, std::size_t from, std::size_t to) { return i < from || i >= to; };
    // Needs at least one crumb, which the count test below ensures. With three crumbs and [1, 2)
    // left out it adds crumb 0, the ellipsis's chevron, the ellipsis, chevron 2 and crumb 2: five
    // pieces and four gaps of 3, so 12 on top of their widths.
    const auto width = [&](std::size_t from, std::size_t to) {
        int total = 0, pieces = 0;
        const auto add = [&](QWidget* widget) {
            // Measured with its style sheet, which a crumb that never showed has not taken yet.
            widget->ensurePolished();
            total += widget->sizeHint().width();
            ++pieces;
        };
        if (crumbShows(0, from, to)) add(crumbWidgets_[0]);
        if (to > from) {
            if (from == 1) add(ellipsisChevron_);
            add(ellipsis_);
        }
        for (std::size_t i = 1; i < count; ++i) {
            if (!crumbShows(i, from, to)) continue;
            add(chevrons_[i]);
            add(crumbWidgets_[i]);
        }
        return total + crumbLayout_->spacing() * std::max(0, pieces - 1);
    };
    // The area's own size: on its resize its viewport still has the old one.
    const int room = crumbArea_->contentsRect().width();
    // An empty range means that all crumbs show.
    std::size_t leftFrom = 0, leftTo = 0;
    if (count > 1 && width(0, 0) > room) {
        // Fewest left out, keeping the first crumb while it fits; at worst the current folder
        // shows alone after the ellipsis, its end in view.
        leftTo = count - 1;
        bool found = false;
        // With five crumbs this tries to leave out 1, then 1 and 2, then 1 to 3. Since to stays
        // below count, the last crumb is never dropped.
        for (std::size_t to = 2; to < count && !found; ++to) {
            if (width(1, to) <= room) leftFrom = 1, leftTo = to, found = true;
        }
        // Reached without a fit only when the first crumb must go too: for five crumbs it tries 0
        // alone, then 0 and 1, up to 0 to 3. If none fits, leftTo keeps count - 1 from above.
        for (std::size_t to = 1; to < count && !found; ++to) {
            if (width(0, to) <= room) leftTo = to, found = true;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const bool shows = crumbShows(i, leftFrom, leftTo);
        crumbWidgets_[i]->setVisible(shows);
        if (chevrons_[i]) chevrons_[i]->setVisible(shows);
    }
    if (ellipsis_) {
        ellipsis_->setVisible(leftTo > leftFrom);
        ellipsisChevron_->setVisible(leftTo > leftFrom && leftFrom == 1);
        QMenu* menu = ellipsis_->menu();
        // The menu is refilled at each fit, as a resize changes which crumbs are left out. They
        // are listed in path order, the first crumb among them when it gave way as well.
        menu->clear();
        for (std::size_t i = leftFrom; i < leftTo; ++i) {
            // Held weakly because the queued call may run after crumbs_ has been replaced; a
            // folder gone by then is passed over.
            FileNode::Weak node = crumbs_[i].node;
            menu->addAction(ScreenText::literal(crumbs_[i].title), this, [this, node] {
                // Going there makes the crumbs anew, the menu with them: not while it is choosing.
                QMetaObject::invokeMethod(this, [this, node] {
                    if (const FileNode::Ptr target = node.lock()) state_.navigate(target);
                }, Qt::QueuedConnection);
            });
        }
    }
    // Must come before the scrolling, whose range depends on the row's new width.
    crumbRow_->adjustSize();
    // The current folder, at the end, stays in view.
    crumbArea_->horizontalScrollBar()->setValue(crumbArea_->horizontalScrollBar()->maximum());
}

bool NavigationBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == crumbArea_ && event->type() == QEvent::Resize) fitCrumbs();
    // The event is passed on, so the area still lays itself out after the crumbs were fitted.
    return QWidget::eventFilter(watched, event);
}

void NavigationBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint::hairline(painter, rect(), Qt::BottomEdge);
}

} // namespace zelvane
