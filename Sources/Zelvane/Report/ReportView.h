// The screen of an opened source: the navigation bar, a banner while there is one, and either
// a chart beside the sidebar or a full page (Cleanup, History) beside the collector panel. It
// picks the chart and the page, presents the review and space sheets, runs swipe navigation
// while it is shown and catches the space bar for previews.
#pragma once

#include "Zelvane/Report/SafetyReviewSheet.h"
#include "Zelvane/State/SwipeNavigation.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace zelvane {

class AppState;
class CollectorPanel;
class KeyCatcher;
class SafetyReviewSheet;
class SidebarView;
class Sheet;

class ReportView : public QWidget {
    Q_OBJECT
public:
    enum class Chart { scanning, flow, canvas };
    enum class Page { waitNote, history, cleanup };

    static constexpr int barHeight = 46;

    // `openSettings` shows the settings window (the History page's "Set Up…" needs it).
    ReportView(AppState& state, std::function<void()> openSettings = {}, QWidget* parent = nullptr);
    ~ReportView() override;

    // The scanning rings while the active source scans at its root; flow when chosen and no
    // scan runs; the canvas otherwise.
    static Chart chart(const AppState& state);
    static Page page(const AppState& state);

    Chart shownChart() const { return chart_; }
    QWidget* chartWidget() const { return chartWidget_; }
    QWidget* pageWidget() const { return pageWidget_; }
    bool showsPage() const;
    // How many chart switches faded (only those to or from flow do).
    int crossFades() const { return crossFades_; }
    SidebarView* sidebar() const { return sidebar_; }
    CollectorPanel* collectorPanel() const { return collectorPanel_; }
    SwipeNavigator& swipe() { return swipe_; }
    SafetyReviewSheet* reviewSheet() const { return reviewSheet_; }
    QWidget* bannerWidget() const { return banner_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshChart();
    void refreshPage();
    void dropPage();
    void refreshBanner();
    void refreshSheets();
    QWidget* makeChart(Chart chart);

    AppState& state_;
    std::function<void()> openSettings_;
    SwipeNavigator swipe_;
    QVBoxLayout* column_ = nullptr;
    QStackedLayout* main_ = nullptr;
    QWidget* chartRow_ = nullptr;
    QWidget* pageRow_ = nullptr;
    QWidget* chartArea_ = nullptr;
    QWidget* chartWidget_ = nullptr;
    QWidget* pageArea_ = nullptr;
    QWidget* pageWidget_ = nullptr;
    QWidget* banner_ = nullptr;
    SidebarView* sidebar_ = nullptr;
    CollectorPanel* collectorPanel_ = nullptr;
    KeyCatcher* keyCatcher_ = nullptr;
    QPointer<SafetyReviewSheet> reviewSheet_;
    Chart chart_ = Chart::canvas;
    const void* chartSource_ = nullptr;
    std::optional<Page> page_;
    int crossFades_ = 0;
};

} // namespace zelvane
