// The mark of the control that holds the keyboard: a ring in the accent with a line of the
// backdrop inside it, so it reads on the dark window and on a filled button alike, the red and
// the accent ones too. Painted inside the control's own rectangle, so it never changes a size.
#pragma once

#include <QProxyStyle>
#include <QRectF>

class QPainter;
class QWidget;

namespace zelvane::FocusRing {

constexpr double width = 2;

// Paints the ring just inside `rect`, its corners rounded by `radius`.
void paint(QPainter& painter, const QRectF& rect, double radius);

// Whether `widget` holds the keyboard and its window was last reached by keys, when the ring
// shows; a click gives the keyboard too, without a ring.
bool shows(const QWidget& widget);

// The application's style: Fusion, with its faint focus frame replaced by the ring, around the
// whole of a button rather than around its title.
class Style : public QProxyStyle {
public:
    explicit Style(QStyle* base);
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace zelvane::FocusRing
