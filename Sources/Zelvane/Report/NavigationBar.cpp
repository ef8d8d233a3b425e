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

std::vector<NavigationBar::Crumb> NavigationBar::crumbs(const FileNode::Ptr& current, const ScanSession* active) {
    std::vector<Crumb> result;
    if (!current) return result;
    const std::vector<FileNode::Ptr> lineage = current->lineage();
    for (std::size_t i = 0; i < lineage.size(); ++i) {
        const FileNode::Ptr& node = lineage[i];
        result.push_back({node, i == 0 && active ? active->name() : ScreenText::name(node->name), node == current});
    }
    return result;
}

NavigationBar::RightEndForm NavigationBar::rightEnd(const Status& status) {
    if (status.scanning)
        return {RightEnd::scanning, status.adminScan ? QString("scanning as administrator\u2026") : QString("scanning\u2026")};
    if (status.rescanningFolder) return {RightEnd::rescanning, QString("rescanning\u2026")};
    return {RightEnd::rescanMenu, {}};
}

NavigationBar::Status NavigationBar::status(const AppState& state) {
    Status status;
    if (const ScanSession* active = state.active()) {
        status.scanning = active->isScanning();
        status.adminScan = active->isAdminScan();
    }
    status.rescanningFolder = state.isRescanningFolder();
    return status;
}

std::vector<NavigationBar::MenuEntry> NavigationBar::rescanMenu(const ScanSession* active, const FileNode::Ptr& current) {
    std::vector<MenuEntry> entries = {
        {"Rescan", RescanItem::rescan, true},
        {"Rescan Current Folder", RescanItem::currentFolder, current && current->parent.lock() != nullptr},
        {QString("Rescan as Administrator\u2026"), RescanItem::asAdministrator, true},
        {{}, std::nullopt, true},
        {QString("Export Scan Result to CSV\u2026"), RescanItem::exportCSV, true},
    };
    if (active && active->kind() == ScanSession::Kind::volume)
        entries.push_back({QString("Snapshots and Purgeable Space\u2026"), RescanItem::spaceSheet, true});
    return entries;
}

NavigationBar::NavigationBar(AppState& state, QWidget* parent)
    : QWidget(parent), now([] {
          return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                            .count());
      }),
      state_(state) {
    setObjectName("navigationBar");
    setAccessibleName("Navigation");
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 1);
    row->setSpacing(10);

    auto* arrows = new QHBoxLayout;
    arrows->setSpacing(2);
    back_ = Buttons::make({}, Buttons::Look::standard, this, "chevron.left");
    back_->setAccessibleName("Back");
    forward_ = Buttons::make({}, Buttons::Look::standard, this, "chevron.right");
    forward_->setAccessibleName("Forward");
    connect(back_, &QPushButton::clicked, &state, [&state] { state.goBack(); });
    connect(forward_, &QPushButton::clicked, &state, [&state] { state.goForward(); });
    arrows->addWidget(back_);
    arrows->addWidget(forward_);
    row->addLayout(arrows);

    crumbArea_ = new QScrollArea(this);
    crumbArea_->setFrameShape(QFrame::NoFrame);
    crumbArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbArea_->setWidgetResizable(false);
    crumbArea_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    crumbArea_->viewport()->setAutoFillBackground(false);
    crumbArea_->setAutoFillBackground(false);
    crumbArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    crumbRow_ = new QWidget;
    crumbLayout_ = new QHBoxLayout(crumbRow_);
    crumbLayout_->setContentsMargins(0, 0, 0, 0);
    crumbLayout_->setSpacing(3);
    crumbArea_->setWidget(crumbRow_);
    // Setting the widget turns its background on: the crumbs lie on the bar itself.
    crumbRow_->setAutoFillBackground(false);
    row->addWidget(crumbArea_, 1);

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
    const std::vector<AppState::Visualization> kinds = {AppState::Visualization::sunburst,
                                                        AppState::Visualization::treemap, AppState::Visualization::flow};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        auto* segment = new QPushButton(title(kinds[i]), pickerBox_);
        segment->setCheckable(true);
        segment->setFont(Typography::font(TextStyle::callout));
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
                                   "QToolButton::menu-button { border: none; width: 16px; }")
                               .arg(Theme::css(Theme::faded(Qt::white, 0.12)), Theme::css(Theme::label()),
                                    Theme::css(Theme::faded(Qt::white, 0.08)), Theme::css(Theme::faded(Qt::white, 0.17))));
    menu_ = new QMenu(rescan_);
    connect(menu_, &QMenu::aboutToShow, this, [this] { rescanMenuNow(); });
    rescan_->setMenu(menu_);
    connect(rescan_, &QToolButton::clicked, this, [this] {
        if (scanEndedAt_ && now() - *scanEndedAt_ < lateCancelMilliseconds) return;
        perform(RescanItem::again);
    });
    row->addWidget(rescan_);

    connect(&state, &AppState::changed, this, &NavigationBar::refresh);
    connect(&state.navigation(), &NavigationState::changed, this, &NavigationBar::refresh);
    connect(&state.sourceList(), &SourcesState::sessionsChanged, this, &NavigationBar::refresh);
    refresh();
}

QList<QPushButton*> NavigationBar::crumbButtons() const { return crumbRow_->findChildren<QPushButton*>(); }

QList<QPushButton*> NavigationBar::pickerButtons() const {
    QList<QPushButton*> buttons;
    for (QAbstractButton* button : picker_->buttons()) buttons.append(static_cast<QPushButton*>(button));
    return buttons;
}

NavigationBar::RightEnd NavigationBar::shownRightEnd() const {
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
        const RescanItem item = *entry.item;
        QAction* action = menu_->addAction(ScreenText::literal(entry.title), this, [this, item] { perform(item); });
        action->setEnabled(entry.enabled);
    }
    return menu_;
}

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

    const Status now = status(state_);
    chartControls_->setVisible(!isPage(state_.sidebarTab()));
    pickerBox_->setEnabled(!now.scanning);
    const QString help = now.scanning ? scanningHelp : pickerHelp;
    pickerBox_->setToolTip(help);
    for (QPushButton* segment : pickerButtons()) segment->setToolTip(help);
    if (QAbstractButton* chosen = picker_->button(int(state_.visualization()))) chosen->setChecked(true);
    tilt_->setChecked(state_.is3D());
    tilt_->setEnabled(state_.visualization() == AppState::Visualization::sunburst);

    const RightEndForm form = rightEnd(now);
    if (shownEnd_ == RightEnd::scanning && form.end == RightEnd::rescanMenu) scanEndedAt_ = this->now();
    shownEnd_ = form.end;
    scanningEnd_->setHidden(form.end != RightEnd::scanning);
    rescanningEnd_->setHidden(form.end != RightEnd::rescanning);
    rescan_->setHidden(form.end != RightEnd::rescanMenu);
    if (form.end == RightEnd::scanning) scanningText_->setText(form.text);
}

void NavigationBar::rebuildCrumbs(const std::vector<Crumb>& crumbs) {
    std::vector<std::pair<const FileNode*, QString>> shown;
    for (const Crumb& crumb : crumbs) shown.emplace_back(crumb.node.get(), crumb.title);
    const FileNode* current = state_.current().get();
    if (shown == shownCrumbs_ && crumbRow_->property("current").value<quintptr>() == quintptr(current)) return;
    shownCrumbs_ = shown;
    crumbRow_->setProperty("current", QVariant::fromValue(quintptr(current)));
    while (QLayoutItem* item = crumbLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < crumbs.size(); ++i) {
        const Crumb& crumb = crumbs[i];
        if (i > 0) {
            auto* chevron = new SymbolView("chevron.right", 9, Theme::secondary(), crumbRow_);
            chevron->setBold(true);
            crumbLayout_->addWidget(chevron);
        }
        auto* button = new QPushButton(ScreenText::literal(crumb.title), crumbRow_);
        button->setFont(Typography::font(TextStyle::body));
        button->setStyleSheet(QString("QPushButton { background: %1; color: %2; border: none; border-radius: 6px;"
                                      " padding: 4px 7px; }")
                                  .arg(crumb.isCurrent ? Theme::css(Theme::panelHover()) : QString("transparent"),
                                       Theme::css(crumb.isCurrent ? Theme::label() : Theme::secondary())));
        FileNode::Weak node = crumb.node;
        connect(button, &QPushButton::clicked, this, [this, node] {
            if (const FileNode::Ptr target = node.lock()) state_.navigate(target);
        });
        crumbLayout_->addWidget(button);
    }
    // Made while the bar may already show: shown now rather than on the next turn of the loop.
    for (QWidget* child : crumbRow_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->show();
    crumbRow_->adjustSize();
    // The current folder, at the end, stays in view.
    crumbArea_->horizontalScrollBar()->setValue(crumbArea_->horizontalScrollBar()->maximum());
}

void NavigationBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint::hairline(painter, rect(), Qt::BottomEdge);
}

} // namespace zelvane
