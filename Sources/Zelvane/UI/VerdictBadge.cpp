/*
 * Paints a small capsule holding a verdict's word, either as a widget or straight onto another
 * view's painter. The static functions do all the work from the verdict alone; the widget adds a
 * size hint and a paint handler that call them, so both uses look alike.
 */
#include "Zelvane/UI/VerdictBadge.h"

#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace zelvane {
namespace {

QFont badgeFont() { return Typography::system(9, QFont::Bold); }

} // namespace

VerdictBadge::VerdictBadge(Rulebook::Verdict verdict, QWidget* parent) : QWidget(parent), verdict_(verdict) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Set once, which is enough because the verdict does not change after construction.
    setAccessibleName(text(verdict));
}

// Any verdict other than `safe` reads CHECK, and fill() splits the same way, so word and colour
// agree.
QString VerdictBadge::text(Rulebook::Verdict verdict) { return verdict == Rulebook::Verdict::safe ? "SAFE" : "CHECK"; }

QColor VerdictBadge::fill(Rulebook::Verdict verdict) {
    return Theme::faded(verdict == Rulebook::Verdict::safe ? Theme::green() : Theme::accent(), 0.25);
}

QSizeF VerdictBadge::size(Rulebook::Verdict verdict) {
    const QFontMetricsF metrics(badgeFont());
    return {metrics.horizontalAdvance(text(verdict)) + 10, metrics.height() + 3};
}

void VerdictBadge::paint(QPainter& painter, QPointF origin, Rulebook::Verdict verdict, const QColor& textColour) {
    const QRectF rect(origin, size(verdict));
    Paint::capsule(painter, rect, fill(verdict));
    Paint::line(painter, rect, text(verdict), badgeFont(), textColour, Qt::AlignCenter);
}

QSize VerdictBadge::sizeHint() const {
    const QSizeF s = size(verdict_);
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void VerdictBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the capsule vertically: in a widget 20 high, a badge 14 high starts at y 3.
    paint(painter, {0, (height() - size(verdict_).height()) / 2}, verdict_, palette().color(QPalette::WindowText));
}

} // namespace zelvane
