/*
 * Makes a dialog that takes its parent window's title once, at construction, and hides rather than
 * destroys itself on close, so one object can be presented again.
 */
#include "Zelvane/UI/Sheet.h"

#include "Zelvane/UI/Theme.h"

#include <QApplication>
#include <QPainter>

namespace zelvane {

Sheet::Sheet(QWidget* owner) : QDialog(owner ? owner->window() : mainWindow()) {
    setWindowModality(Qt::WindowModal);
    setPalette(Theme::palette());
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (QWidget* window = parentWidget()) setWindowTitle(window->windowTitle());
}

void Sheet::present() {
    setWindowModality(Qt::WindowModal);
    show();
    raise();
    activateWindow();
}

QWidget* Sheet::mainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "main") return widget;
    }
    // Null when no window is active, which is why the constructor checks its parent before copying
    // the title.
    return QApplication::activeWindow();
}

void Sheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
    // Sheets lie on a slightly lighter layer, as the panels of the window do.
    painter.fillRect(rect(), Theme::panel());
}

} // namespace zelvane
