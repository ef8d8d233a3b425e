#include "Zelvane/Platform/PointerTracker.h"

#include "Zelvane/UI/FrameClock.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDropEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWindow>

namespace zelvane {

PointerTracker& PointerTracker::shared() {
    static PointerTracker* tracker = new PointerTracker(QCoreApplication::instance());
    return *tracker;
}

PointerTracker::PointerTracker(QObject* parent) : QObject(parent), query([] { return QCursor::pos(); }) {
    // Every event reaches a window before any widget in it, so watching windows sees them all,
    // also the moves that no widget tracks.
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

PointerTracker::~PointerTracker() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

QPoint PointerTracker::position() {
    if (inside_ && known_) return *known_;
    const double now = FrameClock::shared().now();
    if (!known_ || !askedAt_ || now - *askedAt_ >= queryInterval || now < *askedAt_) {
        known_ = query();
        askedAt_ = now;
        ++queries_;
    }
    return *known_;
}

void PointerTracker::seen(QPoint global) {
    known_ = global;
    inside_ = true;
}

bool PointerTracker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Enter:
        // A plain enter event, sent by hand, carries no position.
        if (watched->isWindowType() && event->isSinglePointEvent())
            seen(static_cast<QSinglePointEvent*>(event)->globalPosition().toPoint());
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (watched->isWindowType()) {
            const auto* window = static_cast<QWindow*>(watched);
            seen(window->mapToGlobal(static_cast<QDropEvent*>(event)->position()).toPoint());
        }
        break;
    case QEvent::Leave:
    case QEvent::DragLeave:
        // Out of our windows no motion comes: from here on the position is asked for.
        if (watched->isWindowType()) {
            inside_ = false;
            askedAt_.reset();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zelvane
