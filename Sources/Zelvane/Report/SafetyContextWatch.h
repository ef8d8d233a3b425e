// Tells a view that shows verdicts when what the safety check weighs besides the item may have
// changed: the duplicate sets (a search ended or was dropped), or the running apps, which
// nothing announces and which are looked at again every few seconds while the view shows.
#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

namespace zelvane {

class AppState;

class SafetyContextWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int pollMilliseconds = 3000;

    // Watches for as long as `view` is shown; `view` owns the watch.
    SafetyContextWatch(AppState& state, QWidget* view);

signals:
    void mayHaveChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* view_;
    QTimer poll_;
    QTimer coalesce_; // a search reports many steps: the verdicts are read once after them
};

} // namespace zelvane
