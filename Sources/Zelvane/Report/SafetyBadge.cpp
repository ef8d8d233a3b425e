// The safety badge: its word, tint and capsule.
#include "Zelvane/Report/SafetyBadge.h"

#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace zelvane {
namespace {
constexpr double horizontalPadding = 5;
constexpr double verticalPadding = 1.5;
constexpr double tintOpacity = 0.28;
} // namespace

// Callers have to test the result before adding it to a layout, as SidebarView::refresh() does,
// because null is the ordinary answer for an unknown verdict.
SafetyBadge* SafetyBadge::make(Verdict verdict, QWidget* parent) {
    if (verdict == Verdict::unknown) return nullptr;
    return new SafetyBadge(verdict, parent);
}

SafetyBadge::SafetyBadge(Verdict verdict, QWidget* parent) : QWidget(parent), verdict_(verdict) {
    // paintEvent() draws the capsule at its exact size from the top left corner, so a widget
    // stretched by its layout would leave empty space beside it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text(verdict));
}

QString SafetyBadge::text(Verdict verdict) {
    switch (verdict) {
    case Verdict::safe: return "SAFE";
    case Verdict::check: return "CHECK";
    case Verdict::blocked: return QString::fromUtf8("DON\u2019T DELETE");
    case Verdict::unknown: break;
    }
    return {};
}

QColor SafetyBadge::tint(Verdict verdict) {
    switch (verdict) {
    case Verdict::safe: return Theme::green();
    case Verdict::check: return Theme::accent();
    case Verdict::blocked: return Theme::red();
    case Verdict::unknown: break;
    }
    return {};
}

QFont SafetyBadge::font() { return Typography::system(9, QFont::Bold); }

// The height comes from the font alone, so every known verdict gives the same one. SidebarView
// relies on this when it reserves room for a badge by measuring `check`.
QSizeF SafetyBadge::size(Verdict verdict) {
    if (verdict == Verdict::unknown) return {};
    const QFontMetricsF metrics(font());
    return {metrics.horizontalAdvance(text(verdict)) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

// The capsule is measured with size(), the same source sizeHint() uses, so the painted shape and
// the widget agree. The painter's font, pen and render hint are put back before returning.
void SafetyBadge::paint(QPainter& painter, QPointF origin, Verdict verdict, const QColor& textColour) {
    if (verdict == Verdict::unknown) return;
    const QRectF rect(origin, size(verdict));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::capsule(painter, rect, Theme::faded(tint(verdict), tintOpacity));
    painter.setFont(font());
    painter.setPen(textColour);
    painter.drawText(rect, Qt::AlignCenter, text(verdict));
    painter.restore();
}

// Fractions round up, so 40.2 by 14.5 becomes 41 by 15 and the edge of the capsule is not cut off.
QSize SafetyBadge::sizeHint() const {
    const QSizeF exact = size(verdict_);
    return {int(std::ceil(exact.width())), int(std::ceil(exact.height()))};
}

void SafetyBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The word takes the colour of the row around it: the badge sets none of its own.
    paint(painter, {0, 0}, verdict_, palette().color(foregroundRole()));
}

} // namespace zelvane
