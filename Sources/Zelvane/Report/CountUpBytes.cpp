/*
 * Animates a byte count by deriving it from the clock at each paint, so no running count is
 * stored. The text given to the base line is only the widest sample, while paintedText supplies
 * the current one. Both go through value, so they follow the same curve.
 */
#include "Zelvane/Report/CountUpBytes.h"

#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Typography.h"

#include <QEvent>
#include <QFontMetricsF>

#include <algorithm>

namespace zelvane {

namespace {

// Room for the widest count on the way to the target, so the row does not shift while it grows.
QString room(std::int64_t target, const QFont& font) {
    const QFontMetricsF metrics(font);
    QString widest;
    double widestWidth = -1;
    for (int step = 0; step <= 40; ++step) {
        const QString text = ScreenText::bytes(CountUpBytes::value(target, CountUpBytes::seconds * step / 40));
        const double width = Typography::equalDigitsWidth(text, metrics);
        if (width > widestWidth) {
            widest = text;
            widestWidth = width;
        }
    }
    return widest;
}

} // namespace

CountUpBytes::CountUpBytes(std::int64_t target, QWidget* parent) : TextLine({}, parent), target_(target) {
    setEqualDigits(true);
    setText(room(target_, font()));
    start();
}

void CountUpBytes::setTarget(std::int64_t target) {
    // Setting the same target again must not restart the count.
    if (target == target_) return;
    target_ = target;
    setText(room(target_, font()));
    start();
}

std::int64_t CountUpBytes::value(std::int64_t target, double elapsed) {
    const double s = std::clamp(elapsed / seconds, 0.0, 1.0);
    // Halfway, at 0.55 s, s is 0.5 and eased 0.875, so a target of 1000 gives 875.
    const double eased = 1 - (1 - s) * (1 - s) * (1 - s);
    return std::int64_t(double(target) * eased);
}

std::int64_t CountUpBytes::shown() const { return value(target_, FrameClock::shared().now() - start_); }

void CountUpBytes::start() {
    FrameClock& clock = FrameClock::shared();
    start_ = clock.now();
    clock.join(this, [this, &clock] {
        update();
        // The update comes before leaving, so a last paint shows the clamped, full target.
        if (clock.now() - start_ >= seconds) clock.leave(this);
    });
    update();
}

void CountUpBytes::changeEvent(QEvent* event) {
    TextLine::changeEvent(event);
    // Widths depend on the font; start_ stays, so the count goes on.
    if (event->type() == QEvent::FontChange) setText(room(target_, font()));
}

QString CountUpBytes::paintedText() const { return ScreenText::bytes(shown()); }

} // namespace zelvane
