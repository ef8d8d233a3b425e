/*
 * Turns two kinds of change into one signal: a coarse repeating timer that runs from the view's
 * show event to its hide event, and a zero-delay single shot that each duplicate search step
 * restarts, so several steps in a row give one signal.
 */
#include "Zelvane/Report/SafetyContextWatch.h"

#include "Zelvane/Models/DuplicateSearch.h"
#include "Zelvane/State/AppState.h"

#include <QEvent>
#include <QWidget>

namespace zelvane {

SafetyContextWatch::SafetyContextWatch(AppState& state, QWidget* view) : QObject(view), view_(view) {
    poll_.setInterval(pollMilliseconds);
    poll_.setTimerType(Qt::VeryCoarseTimer);
    connect(&poll_, &QTimer::timeout, this, &SafetyContextWatch::mayHaveChanged);
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(0);
    connect(&coalesce_, &QTimer::timeout, this, &SafetyContextWatch::mayHaveChanged);
    connect(&state.duplicates(), &DuplicateSearch::changed, &coalesce_, qOverload<>(&QTimer::start));
    view_->installEventFilter(this);
    // A view already on screen sends no show event, so polling has to start here.
    if (view_->isVisible()) poll_.start();
}

bool SafetyContextWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_) {
        if (event->type() == QEvent::Show) {
            poll_.start();
            // What changed while it was hidden shows at once.
            coalesce_.start();
        } else if (event->type() == QEvent::Hide) {
            poll_.stop();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zelvane
