// The whole content of the main window: the backdrop and its glow, the navigation rail, and
// beside it exactly one screen (the uninstaller, the report of an opened source, or the start
// screen), chosen from the application state. A folder dropped anywhere on it is scanned.
#pragma once

#include "Zelvane/State/AppState.h"

#include <QAction>
#include <QPointer>
#include <QWidget>

class QAction;
class QMimeData;

namespace zelvane {

class NavigationRail;

class RootView : public QWidget {
    Q_OBJECT
public:
    enum class Screen { start, report, apps };

    // `settings` is the "Settings…" command the rail's gear triggers.
    RootView(AppState& state, QAction* settings, QWidget* parent = nullptr);

    // The uninstaller wins; a report needs both an opened source and a folder to show.
    static Screen screenFor(bool showsApps, bool hasActive, bool hasCurrent);
    static Screen screenFor(const AppState& state);
    // The drag carries at least one local file: the one kind of drop the window takes.
    static bool carriesFiles(const QMimeData* data);

    Screen screen() const { return screen_; }
    QWidget* screenWidget() const { return screenWidget_; }
    NavigationRail* rail() const { return rail_; }
    bool showsDropOutline() const;

    // The glow behind everything: centred at 34 % of the width and half the height.
    static constexpr double glowRadius = 720;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void follow();
    QWidget* makeScreen(Screen screen);
    void setOutlineShown(bool shown);

    AppState& state_;
    QPointer<QAction> settings_;
    NavigationRail* rail_;
    QWidget* screenArea_;
    Screen screen_ = Screen::start;
    QPointer<QWidget> screenWidget_;
    QWidget* outline_;
};

} // namespace zelvane
