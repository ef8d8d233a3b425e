#include "Zelvane/UI/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace zelvane::WindowPlacement {

void centreOver(QWidget& window, const QWidget& over) {
    const QRect target = over.frameGeometry();
    const QSize size = window.frameGeometry().size();
    QPoint corner = target.center() - QPoint(size.width() / 2, size.height() / 2);
    // A window taller or wider than what it opens over still opens whole on the screen.
    if (const QScreen* screen = over.screen()) {
        const QRect room = screen->availableGeometry();
        corner.setX(std::clamp(corner.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
        corner.setY(std::clamp(corner.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    }
    window.move(corner);
}

} // namespace zelvane::WindowPlacement
