#include "Zelvane/Report/RailCat.h"

#include "Zelvane/Platform/DirectFrames.h"
#include "Zelvane/Platform/PointerTracker.h"
#include "Zelvane/Platform/ReducedMotion.h"
#include "Zelvane/Report/CatPainter.h"
#include "Zelvane/Report/BannerView.h"
#include "Zelvane/Report/SpeechBubble.h"
#include "Zelvane/UI/FrameClock.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zelvane {

namespace {

// A frame due within a few milliseconds is drawn on the tick at hand rather than one late.
constexpr double frameTolerance = FrameClock::dueTolerance;

double clockNow() { return FrameClock::shared().now(); }

} // namespace

const QStringList& RailCat::Lines::happy() {
    static const QStringList lines{"Purrrr…", "Best human ever ♥", "Full tummy, happy cat", "Mrrrow ♥", "*kneads happily*"};
    return lines;
}

const QStringList& RailCat::Lines::petted() {
    static const QStringList lines{"Purrrrrr ♥", "More pets please", "Mrrrow ♥"};
    return lines;
}

const QStringList& RailCat::Lines::hoverHappy() {
    static const QStringList lines{"Mrrp? ♥", "Pet me!", "Hello, human"};
    return lines;
}

RailCat::RailCat(QWidget* parent)
    : QWidget(parent), cursor([] { return PointerTracker::shared().position(); }), random_(CatBrain::systemRandom()),
      direct_(new DirectFrames(this)) {
    PointerTracker::shared(); // listening from now, so the first frames already know where the pointer is
    setFixedSize(frameSize);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName("Happy cat");
    delayed_.setSingleShot(true);
    delayed_.setTimerType(Qt::CoarseTimer);
    connect(&delayed_, &QTimer::timeout, this, &RailCat::settle);
    replace_.setSingleShot(true);
    replace_.setInterval(0);
    connect(&replace_, &QTimer::timeout, this, [this] {
        if (speech_ && bubble_) placeBubble();
    });
    connect(&ReducedMotion::shared(), &ReducedMotion::changed, this, &RailCat::followMotionSetting);
}

RailCat::~RailCat() {
    followScreen(false);
    // The bubble floats in the window, which outlives the cat.
    delete speech_.data();
}

void RailCat::setRandom(CatBrain::Random random) {
    random_ = std::move(random);
}

double RailCat::minimumInterval() const {
    return isActiveWindow() ? 1.0 / 30 : 1.0 / 8;
}

bool RailCat::isAnimating() const {
    return FrameClock::shared().hasJoined(this);
}

void RailCat::followMotionSetting() {
    if (isVisible() && !ReducedMotion::shared().isOn()) {
        // The clock wakes only for the cat's own frames, on the beat the window's state allows.
        joinedInterval_ = minimumInterval();
        FrameClock::shared().join(this, [this] { frame(); }, joinedInterval_);
        return;
    }
    FrameClock::shared().leave(this);
    nextFrame_.reset();
    if (ReducedMotion::shared().isOn() && pose_ != CatPose::resting()) {
        pose_ = CatPose::resting();
        update();
    }
}

void RailCat::frame() {
    settle();
    const double now = clockNow();
    const double interval = minimumInterval();
    if (interval != joinedInterval_) followMotionSetting(); // the window came to the front or left it
    if (nextFrame_ && now < *nextFrame_ - frameTolerance) return;
    // Keep the frames on their beat; after a long gap start a new one from here.
    nextFrame_ = nextFrame_ && now - *nextFrame_ < interval ? *nextFrame_ + interval : now + interval;
    frameTime_ = now;
    pose_ = brain_.pose(now, pointer());
    ++framesDrawn_;
    // Painted here and now: a posted update would cost the event loop another round per frame.
    // The short way to the screen where it shows the same; through the window's repaint otherwise.
    if (!direct_->present([this](QPainter& painter) { paintCat(painter); })) repaint();
}

std::optional<QPointF> RailCat::pointer() const {
    // The window found last time is asked first: listing every top-level widget on each frame
    // costs more than the rest of this.
    QWidget* window = mainWindow_ && mainWindow_->isVisible() && mainWindow_->objectName() == "main" ? mainWindow_.data() : nullptr;
    for (QWidget* candidate : window ? QWidgetList() : QApplication::topLevelWidgets()) {
        if (candidate->isVisible() && candidate->objectName() == "main") {
            window = mainWindow_ = candidate;
            break;
        }
    }
    if (!window) window = QApplication::activeWindow();
    if (!window) return std::nullopt;
    const QPointF m = window->mapFromGlobal(QPointF(cursor()));
    const QRectF rect(window->mapFromGlobal(mapToGlobal(QPointF(0, 0))), QSizeF(size()));
    return QPointF(m.x() - rect.center().x(), m.y() - (rect.top() + 0.45 * rect.height()));
}

void RailCat::say(const QString& text) {
    bubble_ = text;
    followScreen(true);
    clearings_.push_back({clockNow() + bubbleSeconds, text});
    placeBubble();
    if (speech_) speech_->setText(bubble_);
    // Placed again at the size of its new text.
    placeBubble();
    scheduleDelayedWork();
}

void RailCat::settle() {
    const double now = clockNow();
    // An older line never clears a newer one: only its own text, if still shown.
    std::erase_if(clearings_, [&](const Clearing& clearing) {
        if (clearing.at > now) return false;
        if (bubble_ == clearing.text) {
            bubble_.reset();
            followScreen(false);
            if (speech_) speech_->setText(std::nullopt);
        }
        return true;
    });
    if (nextChatter_ && now >= *nextChatter_) {
        if (!isHovered_) say(pickLine(Lines::happy()));
        nextChatter_ = now + 40 + 35 * std::clamp(random_(), 0.0, 1.0);
    }
    scheduleDelayedWork();
}

void RailCat::scheduleDelayedWork() {
    std::optional<double> earliest = nextChatter_;
    for (const Clearing& clearing : clearings_) earliest = std::min(earliest.value_or(clearing.at), clearing.at);
    // Every frame settles: the timer is set again only when the work due first has changed.
    if (earliest == delayedFor_ && delayed_.isActive()) return;
    delayedFor_ = earliest;
    if (!earliest) {
        delayed_.stop();
        return;
    }
    const double wait = std::max(0.0, *earliest - clockNow());
    delayed_.start(int(std::ceil(wait * 1000)));
}

QString RailCat::pickLine(const QStringList& lines) {
    const auto count = lines.size();
    const auto index = std::min<qsizetype>(count - 1, qsizetype(std::clamp(random_(), 0.0, 1.0) * double(count)));
    return lines.at(index);
}

void RailCat::placeBubble() {
    QWidget* host = window();
    if (!speech_) speech_ = new SpeechBubble(host);
    if (speech_->parentWidget() != host) speech_->setParent(host);
    const QPoint preferred = host == this ? bubbleOffset : mapTo(host, bubbleOffset);
    // Beside the cat lie the window's first controls (Back, Forward, the path) and the banner
    // below them: the bubble moves down past any it would cover rather than hide them every
    // few seconds, and where no place is clear it is not shown.
    // The column the cat sits in is not in the way: the bubble floats beside it, its tail over
    // the blank edge of that column's items.
    std::vector<QRect> keepClear;
    const QWidget* column = parentWidget() != host ? parentWidget() : nullptr;
    if (host != this) {
        for (QWidget* widget : host->findChildren<QWidget*>()) {
            if (widget == speech_ || widget->window() != host || !widget->isVisible() || !keepsClear(widget)) continue;
            if (column && column->isAncestorOf(widget)) continue;
            keepClear.emplace_back(widget->mapTo(host, QPoint(0, 0)), widget->size());
        }
    }
    speech_->placeAt(SpeechBubble::clearOf(preferred, speech_->frameSize(), keepClear, host->height()));
    speech_->raise();
}

void RailCat::followScreen(bool follow) {
    if (follow == followsScreen_) return;
    followsScreen_ = follow;
    if (follow) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
}

bool RailCat::eventFilter(QObject* watched, QEvent* event) {
    // While the bubble shows, a control or banner that comes, goes, moves or grows in the
    // window moves it too: the screen under it may have changed.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && speech_ && widget != speech_.data() &&
                                                              !speech_->isAncestorOf(widget) && widget->window() == window()) {
            if (!replace_.isActive()) replace_.start();
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

bool RailCat::keepsClear(const QWidget* widget) {
    return isControl(widget) || qobject_cast<const BannerView*>(widget);
}

bool RailCat::isControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTabBar*>(widget);
}

void RailCat::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    direct_->keepUnderlay(painter, event->region());
    paintCat(painter);
}

void RailCat::paintCat(QPainter& painter) {
    pictures_.draw(painter, CatPainter(CatPictures::snapped(pose_), frameTime_), size(), devicePixelRatioF());
}

void RailCat::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followMotionSetting();
    // Like a task started when the view appears: the first line after 20 s.
    nextChatter_ = clockNow() + firstChatter;
    if (speech_) placeBubble();
    scheduleDelayedWork();
}

void RailCat::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    followMotionSetting();
    nextChatter_.reset();
    scheduleDelayedWork();
}

void RailCat::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isAnimating()) followMotionSetting();
}

void RailCat::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (speech_) placeBubble();
}

void RailCat::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    isHovered_ = true;
    say(pickLine(Lines::hoverHappy()));
}

void RailCat::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    isHovered_ = false;
}

void RailCat::mousePressEvent(QMouseEvent* event) {
    // Taking the press is what brings the release here.
    event->accept();
}

void RailCat::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    brain_.pending = CatBrain::Act::purr; // started by the next frame, whatever runs now
    say(pickLine(Lines::petted()));
}

} // namespace zelvane
