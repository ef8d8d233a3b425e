#include "Zelvane/Shell/RootView.h"

#include "Zelvane/Shell/AppDelegate.h"

#include "Zelvane/Report/NavigationRail.h"
#include "Zelvane/Report/ReportView.h"
#include "Zelvane/Uninstaller/AppsView.h"
#include "Zelvane/Start/SourcesView.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPainterPath>
#include <QRadialGradient>
#include <QUrl>
#include <QVBoxLayout>

namespace zelvane {

namespace {

// The dashed frame that shows while files are dragged over the window. It takes no clicks
// and no drops: those go to the window beneath it.
class DropOutline : public QWidget {
public:
    explicit DropOutline(QWidget* parent) : QWidget(parent) {
        setObjectName("dropOutline");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Theme::faded(Theme::accent(), 0.06));
        // Stroked inside the edge: the 2-point line's middle runs 1 point in.
        QPainterPath border;
        border.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 13, 13);
        QPen pen(Theme::accent(), 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({4, 3}); // 8 on, 6 off, in line widths
        pen.setMiterLimit(10);
        painter.strokePath(border, pen);
        Paint::line(painter, rect(), "drop the folder here to scan it", Typography::font(Typography::TextStyle::title2),
                    Theme::accent(), Qt::AlignCenter);
    }
};

// A page standing in for a screen that is not built yet: its name, quietly.

} // namespace

RootView::RootView(AppState& state, QAction* settings, QWidget* parent)
    : QWidget(parent), state_(state), settings_(settings), rail_(new NavigationRail(state, settings, this)), screenArea_(new QWidget(this)),
      outline_(new DropOutline(this)) {
    setAcceptDrops(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(rail_);
    row->addWidget(screenArea_, 1);
    auto* area = new QVBoxLayout(screenArea_);
    area->setContentsMargins(0, 0, 0, 0);
    // The rail lies above its neighbour.
    rail_->raise();

    screen_ = screenFor(state_);
    screenWidget_ = makeScreen(screen_);
    area->addWidget(screenWidget_);
    connect(&state_.navigation(), &NavigationState::changed, this, &RootView::follow);
    connect(&state_.sourceList(), &SourcesState::sessionsChanged, this, &RootView::follow);
}

RootView::Screen RootView::screenFor(bool showsApps, bool hasActive, bool hasCurrent) {
    if (showsApps) return Screen::apps;
    if (hasActive && hasCurrent) return Screen::report;
    return Screen::start;
}

RootView::Screen RootView::screenFor(const AppState& state) {
    return screenFor(state.showsApps(), state.active() != nullptr, state.current() != nullptr);
}

bool RootView::carriesFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

bool RootView::showsDropOutline() const {
    return !outline_->isHidden();
}

void RootView::follow() {
    const Screen wanted = screenFor(state_);
    if (wanted == screen_ && screenWidget_) return;
    // Each switch makes the screen anew; the old one goes with its own state.
    screen_ = wanted;
    delete screenWidget_.data();
    screenWidget_ = makeScreen(screen_);
    screenArea_->layout()->addWidget(screenWidget_);
    outline_->raise();
}

QWidget* RootView::makeScreen(Screen screen) {
    switch (screen) {
    case Screen::apps: return new AppsView(state_.apps());
    case Screen::report: {
        QPointer<QAction> settings(settings_);
        return new ReportView(state_, [settings] {
            if (settings) settings->trigger();
        });
    }
    case Screen::start: return new SourcesView(state_);
    }
    return nullptr;
}

void RootView::setOutlineShown(bool shown) {
    outline_->setGeometry(rect().adjusted(12, 12, -12, -12));
    outline_->setVisible(shown);
    if (shown) outline_->raise();
}

void RootView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
    QRadialGradient glow(QPointF(0.34 * width(), 0.5 * height()), glowRadius);
    glow.setColorAt(0, QColor::fromRgbF(0.16f, 0.13f, 0.22f, 0.75f));
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(rect(), glow);
}

void RootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    outline_->setGeometry(rect().adjusted(12, 12, -12, -12));
}

void RootView::dragEnterEvent(QDragEnterEvent* event) {
    if (!carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setOutlineShown(true);
}

void RootView::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesFiles(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void RootView::dragLeaveEvent(QDragLeaveEvent* event) {
    setOutlineShown(false);
    event->accept();
}

void RootView::dropEvent(QDropEvent* event) {
    setOutlineShown(false);
    if (!carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Only the first item counts; whether it is a folder is for the state to decide.
    const QUrl first = event->mimeData()->urls().constFirst();
    if (!first.isLocalFile()) return;
    const std::string path = AppDelegate::localPath(first);
    // Queued with the view as context: a call that arrives after the window is gone is dropped.
    QMetaObject::invokeMethod(this, [this, path] { state_.scanFolder(path); }, Qt::QueuedConnection);
}

} // namespace zelvane
