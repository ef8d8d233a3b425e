/*
 * Sizes the panel, gathers the anchor's rectangle and the free area in global coordinates, and
 * passes both to placement(), which is arithmetic alone. Hiding emits closed().
 */
#include "Zelvane/UI/Popover.h"

#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/Theme.h"

#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace zelvane {

Popover::Popover(QWidget* parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setPalette(Theme::palette());
    setContentsMargins(1, 1, 1, 1);
}

QPoint Popover::placement(const QRect& anchor, const QSize& size, const QRect& screen) {
    int x = anchor.left();
    // QRect's bottom is top + height - 1, hence the 1: an anchor 20 high at y 100 puts the popover
    // at 126. With too little room on both sides it stays below.
    int y = anchor.bottom() + 1 + gap;
    if (y + size.height() > screen.bottom() + 1 && anchor.top() - gap - size.height() >= screen.top())
        y = anchor.top() - gap - size.height();
    // The inner max keeps the upper bound from dropping under the lower when the popover is wider
    // than the area; its left edge then wins.
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    return {x, y};
}

void Popover::popUp(QWidget* anchor) {
    // Must come first, since placement reads size().
    adjustSize();
    // Without an anchor this area and the null rectangle place the popover at (0, 6).
    QRect area = QRect(QPoint(), QSize(1 << 20, 1 << 20));
    QRect anchorRect;
    if (anchor) {
        anchorRect = QRect(anchor->mapToGlobal(QPoint()), anchor->size());
        if (const QScreen* screen = anchor->screen()) area = screen->availableGeometry();
        // It belongs to its window: a popover that ran past the window's edge would look torn off.
        const QWidget* window = anchor->window();
        const QRect inWindow = area & QRect(window->mapToGlobal(QPoint()), window->size());
        if (!inWindow.isEmpty()) area = inWindow;
    }
    move(placement(anchorRect, size(), area));
    show();
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Opaque: a popover floats over other windows, where translucent layers would show through.
    Paint::card(painter, rect(), 10, Theme::background().lighter(140), Theme::hairline());
}

void Popover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    emit closed();
}

} // namespace zelvane
