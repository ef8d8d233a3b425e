// The report screen: its rows, the choice of chart and page, the sheets and swipes.
#include "Zelvane/Report/ReportView.h"

#include "Zelvane/Assistant/AssistantView.h"
#include "Zelvane/Cleanup/CleanupView.h"
#include "Zelvane/History/HistoryView.h"
#include "Zelvane/Report/BannerView.h"
#include "Zelvane/Report/CollectorPanel.h"
#include "Zelvane/Report/KeyCatcher.h"
#include "Zelvane/Report/NavigationBar.h"
#include "Zelvane/Report/SafetyReviewSheet.h"
#include "Zelvane/Report/ScanWaitNote.h"
#include "Zelvane/Report/SidebarView.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/Start/ScanningView.h"
#include "Zelvane/Report/SwipeIndicator.h"
#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/Visualization/FlowView.h"
#include "Zelvane/Visualization/VisualizationView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zelvane {
namespace {

constexpr int crossFadeMilliseconds = 250;

// Adding the content to the layout also makes the area its parent, which then owns it.
void fill(QWidget* area, QWidget* content) {
    area->layout()->addWidget(content);
    content->show();
}

} // namespace

// Builds the fixed frame once: the navigation bar, then a stack holding the chart row and the page
// row. The charts, pages, banner and sheets are left to refresh(), which fills the frame from the
// state.
ReportView::ReportView(AppState& state, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), state_(state), openSettings_(std::move(openSettings)) {
    setAccessibleName("Report");
    // The key catcher is in no layout: it lies behind the other children, and resizeEvent() has to
    // keep it at the view's full size.
    keyCatcher_ = new KeyCatcher(state_, this);
    keyCatcher_->lower();

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    auto* bar = new NavigationBar(state_);
    bar->setFixedHeight(barHeight);
    column_->addWidget(bar);

    auto* mainHolder = new QWidget;
    main_ = new QStackedLayout(mainHolder);

    chartRow_ = new QWidget;
    auto* chartRow = new QHBoxLayout(chartRow_);
    chartRow->setContentsMargins(0, 0, 0, 0);
    chartRow->setSpacing(0);
    chartArea_ = new QWidget;
    auto* chartLayout = new QStackedLayout(chartArea_);
    // With StackAll both the old and the new chart can be visible at once, which the cross-fade in
    // refreshChart() relies on; the default mode would show just the current one.
    chartLayout->setStackingMode(QStackedLayout::StackAll);
    chartLayout->setContentsMargins(8, 0, 0, 0);
    chartRow->addWidget(chartArea_, 1);
    sidebar_ = new SidebarView(state_, [this](AppState& state) { return new AssistantView(state, openSettings_); });
    sidebar_->setFixedWidth(SidebarView::width);
    chartRow->addWidget(sidebar_);
    main_->addWidget(chartRow_);

    pageRow_ = new QWidget;
    auto* pageRow = new QHBoxLayout(pageRow_);
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(0);
    pageArea_ = new QWidget;
    auto* pageLayout = new QVBoxLayout(pageArea_);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageRow->addWidget(pageArea_, 1);
    collectorPanel_ = new CollectorPanel(state_);
    collectorPanel_->setFixedWidth(CollectorPanel::width);
    pageRow->addWidget(collectorPanel_);
    main_->addWidget(pageRow_);
    column_->addWidget(mainHolder, 1);

    // Made after the chart's area, the indicator lies above whichever chart it holds.
    new SwipeIndicator(swipe_, chartArea_);

    connect(&state_, &AppState::changed, this, &ReportView::refresh);
    connect(&state_.navigation(), &NavigationState::changed, this, &ReportView::refresh);
    connect(&state_.collecting(), &CollectorState::changed, this, &ReportView::refresh);
    connect(&state_.collecting(), &CollectorState::bannerChanged, this, &ReportView::refresh);
    // The signals tell only of later changes, so the first chart or page has to be built by this
    // direct call.
    refresh();
}

ReportView::~ReportView() {
    // Stopped here as well as in hideEvent(): once this destructor's body has finished, a hide
    // during the base class's destruction no longer reaches the override in this class.
    swipe_.stop();
    // A space sheet asked for while the report was up must not pop up over another screen.
    if (state_.showsSpaceSheet()) state_.setShowsSpaceSheet(false);
}

// The scanning chart stands only at the root of a running scan. Inside a folder during that scan
// the answer is the canvas, even when flow is chosen; flow has to wait until the scan ends.
// Without an active source nothing counts as scanning, and the chosen visualization decides.
ReportView::Chart ReportView::chart(const AppState& state) {
    const ScanSession* source = state.active();
    const bool scanning = source && source->isScanning();
    if (scanning && state.current() == source->root()) return Chart::scanning;
    if (state.visualization() == AppState::Visualization::flow && !scanning) return Chart::flow;
    return Chart::canvas;
}

// A running scan outranks the tab, so both pages give way to the wait note. Any tab but history
// yields cleanup, so the answer means something only for a tab that isPage() accepts, which
// refresh() checks first.
ReportView::Page ReportView::page(const AppState& state) {
    if (state.active() && state.active()->isScanning()) return Page::waitNote;
    return state.sidebarTab() == AppState::SidebarTab::history ? Page::history : Page::cleanup;
}

bool ReportView::showsPage() const { return main_->currentWidget() == pageRow_; }

// Four signals lead here, often with nothing to change on this screen, so each step compares what
// is wanted with what is there before it builds anything. While a page is up, the chart widget
// stays alive but is not brought up to date; refreshChart() catches up on the way back.
void ReportView::refresh() {
    const bool onPage = isPage(state_.sidebarTab());
    main_->setCurrentWidget(onPage ? pageRow_ : chartRow_);
    if (onPage) {
        refreshPage();
    } else {
        // A page lives while it is on screen: coming back to its tab makes it anew, with its
        // cards and sets closed.
        dropPage();
        refreshChart();
    }
    refreshBanner();
    refreshSheets();
}

// The new widget has no parent until the caller adds it to a layout. The scanning case
// dereferences the active source, which is there because chart() answers scanning only when one
// exists.
QWidget* ReportView::makeChart(Chart chart) {
    switch (chart) {
    case Chart::scanning: return new ScanningView(*state_.active());
    case Chart::flow: return new FlowView(state_);
    case Chart::canvas: return new VisualizationView(state_);
    }
    return nullptr;
}

void ReportView::refreshChart() {
    const Chart wanted = chart(state_);
    const void* source = state_.active();
    // The scanning view is bound to one session, so another source needs a new view even though
    // the kind is the same. The flow and canvas views take the whole state and are kept across a
    // change of source. The stored source is only compared, never dereferenced.
    if (chartWidget_ && wanted == chart_ && (wanted != Chart::scanning || source == chartSource_)) return;
    // Only a change into or out of flow fades: canvas to flow does, scanning to canvas swaps at
    // once. The very first chart has nothing to fade from.
    const bool fade = chartWidget_ && ((wanted == Chart::flow) != (chart_ == Chart::flow));
    QWidget* old = chartWidget_;
    chart_ = wanted;
    chartSource_ = source;
    chartWidget_ = makeChart(wanted);
    static_cast<QStackedLayout*>(chartArea_->layout())->addWidget(chartWidget_);
    static_cast<QStackedLayout*>(chartArea_->layout())->setCurrentWidget(chartWidget_);
    // In a StackAll layout the current widget is raised above its siblings, which would put the
    // new chart over the swipe indicator, so the indicator is lifted again after each change.
    for (QObject* child : chartArea_->children()) {
        if (auto* indicator = qobject_cast<SwipeIndicator*>(child)) indicator->raise();
    }
    if (!fade) {
        if (old) {
            // Deletion waits for the event loop; hiding takes the old chart off the screen right
            // away.
            old->hide();
            old->deleteLater();
        }
        return;
    }
    ++crossFades_;
    // Both charts stay for the fade: the new one comes in over the old one, which then goes.
    auto* effect = new QGraphicsOpacityEffect(chartWidget_);
    // Set to 0 before the effect is attached, so the new chart is not painted once at full
    // strength before the fade begins.
    effect->setOpacity(0);
    chartWidget_->setGraphicsEffect(effect);
    if (old) old->show();
    auto* animation = new QVariantAnimation(chartWidget_);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(crossFadeMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Either chart may be deleted before the fade ends, by a further change of chart for instance.
    // These pointers then become null and the closing step skips that chart.
    QPointer<QWidget> leaving(old);
    QPointer<QWidget> arriving(chartWidget_);
    // The effect is also the connection's context, so the connection goes when the effect is
    // deleted and the lambda cannot touch it afterwards.
    connect(animation, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [leaving, arriving] {
        // Removing the effect deletes it and lets the chart paint directly again, without the
        // detour through an offscreen picture.
        if (arriving) arriving->setGraphicsEffect(nullptr);
        if (leaving) {
            leaving->hide();
            leaving->deleteLater();
        }
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The page is deleted later, not here, because a state change made in one of its own handlers
// could lead to this call while that handler is still running. Both members are cleared together,
// so the next refreshPage() builds a page even when the same kind is wanted.
void ReportView::dropPage() {
    if (!pageWidget_) return;
    pageWidget_->hide();
    pageWidget_->deleteLater();
    pageWidget_ = nullptr;
    page_.reset();
}

void ReportView::refreshPage() {
    const Page wanted = page(state_);
    // A page of the wanted kind is left alone, so ordinary state changes do not close what the
    // user has opened in it.
    if (pageWidget_ && page_ == wanted) return;
    dropPage();
    page_ = wanted;
    switch (wanted) {
    case Page::waitNote: pageWidget_ = new ScanWaitNote; break;
    case Page::history: pageWidget_ = new HistoryView(state_, openSettings_); break;
    case Page::cleanup: pageWidget_ = new CleanupView(state_); break;
    }
    fill(pageArea_, pageWidget_);
}

void ReportView::refreshBanner() {
    const auto& text = state_.banner();
    if (!text) {
        if (banner_) {
            banner_->hide();
            banner_->deleteLater();
            // Cleared at once, so a text arriving before the old banner is really deleted gets a
            // new banner.
            banner_ = nullptr;
        }
        return;
    }
    // The banner keeps its own flash and shake while it stays, also when its text changes.
    if (!banner_) {
        banner_ = new BannerView(state_);
        // Index 1 is between the navigation bar at 0 and the main area, which moves down to make
        // room.
        column_->insertWidget(1, banner_);
    }
    static_cast<BannerView*>(banner_)->setText(*text);
}

void ReportView::refreshSheets() {
    // Refreshes repeat while a review is open; the second test keeps them from putting up another
    // sheet on top of the first.
    if (state_.safetyReview() && !reviewSheet_) {
        reviewSheet_ = new SafetyReviewSheet(state_, this);
        reviewSheet_->setAttribute(Qt::WA_DeleteOnClose);
        reviewSheet_->present();
    }
    // The space sheet belongs to an open source: asked for without one, the request is dropped.
    if (state_.showsSpaceSheet() && !state_.active()) state_.setShowsSpaceSheet(false);
}

// Swipes are followed only while the report is visible: started here, stopped in hideEvent().
void ReportView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    swipe_.start(state_);
}

void ReportView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    swipe_.stop();
}

void ReportView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    keyCatcher_->setGeometry(rect());
}

} // namespace zelvane
