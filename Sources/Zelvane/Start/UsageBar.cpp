/*
 * Paints a rounded track and, over it, a fill whose width and colour both come from one stored
 * fraction.
 */
#include "Zelvane/Start/UsageBar.h"

#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/Theme.h"
#include "ZelvaneCore/DiskModel/Volumes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zelvane {

UsageBar::UsageBar(double fraction, QWidget* parent) : QWidget(parent), fraction_(fraction) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMaximumWidth(int(widest));
    setFixedHeight(int(height));
}

void UsageBar::setFraction(double fraction) {
    if (fraction == fraction_) return;
    fraction_ = fraction;
    update();
}

double UsageBar::usedShare(const VolumeInfo& volume) {
    return volume.usedFraction();
}

// A fraction that is not finite counts as 0. The minimum equals the bar's height, so the rounded
// ends keep their shape: at 380 wide, 0.5 gives 190, while 0.01 gives 3.8 and is raised to 5.
double UsageBar::fillWidth(double offered, double fraction) {
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    return std::max(offered * clamped, height);
}

// The limits are exclusive: exactly 0.75 is still green and exactly 0.9 still the accent.
QColor UsageBar::fillColour(double fraction) {
    if (fraction > 0.9) return QColor::fromRgbF(0.96f, 0.36f, 0.33f);
    if (fraction > 0.75) return Theme::accent();
    return QColor::fromRgbF(0.36f, 0.8f, 0.56f);
}

QSize UsageBar::sizeHint() const { return {int(widest), int(height)}; }

void UsageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double offered = std::min<double>(width(), widest);
    Paint::capsule(painter, QRectF(0, 0, offered, height), QColor::fromRgbF(1, 1, 1, 0.1f));
    Paint::capsule(painter, QRectF(0, 0, fillWidth(offered, fraction_), height), fillColour(fraction_));
}

} // namespace zelvane
