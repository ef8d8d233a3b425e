/*
 * Supplies the colours the views share, helpers that derive further ones, and the palette and
 * style for the whole application. Each named colour is a function-local static, built on first
 * use, so the references handed out stay valid while the program runs. palette() draws on those
 * colours, and apply() installs its result together with the style.
 */
#include "Zelvane/UI/Theme.h"

#include "Zelvane/UI/FocusRing.h"

#include <QApplication>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>

namespace zelvane::Theme {

const QColor& background() {
    static const QColor colour = QColor::fromRgbF(0.055f, 0.063f, 0.09f, 1.0f);
    return colour;
}

const QColor& accent() {
    static const QColor colour = QColor::fromRgbF(1.0f, 0.72f, 0.3f, 1.0f);
    return colour;
}

const QColor& panelHover() {
    static const QColor colour = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.1f);
    return colour;
}

const QColor& panel() {
    static const QColor colour = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.055f);
    return colour;
}

const QColor& hairline() {
    static const QColor colour = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.09f);
    return colour;
}

const QColor& secondary() {
    static const QColor colour = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.58f);
    return colour;
}

const QColor& label() {
    static const QColor colour = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.85f);
    return colour;
}

const QColor& red() {
    static const QColor colour = QColor::fromRgbF(1.0f, 0.271f, 0.227f);
    return colour;
}

const QColor& green() {
    static const QColor colour = QColor::fromRgbF(0.196f, 0.843f, 0.294f);
    return colour;
}

const QColor& orange() {
    static const QColor colour = QColor::fromRgbF(1.0f, 0.624f, 0.039f);
    return colour;
}

// Red, green and blue are written as 0 to 255 but alpha as a fraction with three decimals: label()
// gives rgba(255, 255, 255, 0.850).
QString css(const QColor& colour) {
    return QString("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(QString::number(colour.alphaF(), 'f', 3));
}

// The opacity multiplies the alpha already there: secondary() at 0.5 ends at 0.29. Nothing is
// clamped here, so the product has to stay within 0 to 1.
QColor faded(const QColor& colour, double opacity) {
    QColor result = colour;
    result.setAlphaF(float(colour.alphaF() * opacity));
    return result;
}

QColor colour(const HSB& hsb, double opacity) {
    // Subtracting the floor wraps the hue in both directions: 1.25 becomes 0.25 and -0.1 becomes
    // 0.9.
    return QColor::fromHsvF(float(hsb.hue - std::floor(hsb.hue)), float(std::clamp(hsb.saturation, 0.0, 1.0)),
                            float(std::clamp(hsb.brightness, 0.0, 1.0)), float(std::clamp(opacity, 0.0, 1.0)));
}

QPalette palette() {
    const QColor text(235, 235, 240);
    // An opaque grey that hides the translucent Theme::secondary() inside this function.
    const QColor secondary(150, 152, 160);
    // Input fields and buttons sit one step above the backdrop. lighter(135) multiplies the HSV
    // value by 1.35, here from 0.09 to about 0.12, and the other shades are derived from this one.
    const QColor base = background().lighter(135);
    QPalette p;
    p.setColor(QPalette::Window, background());
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, base.lighter(115));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, secondary);
    p.setColor(QPalette::Button, base);
    // The bevel shades: the default light ones would draw disabled text as bright as enabled.
    p.setColor(QPalette::Light, base.lighter(160));
    p.setColor(QPalette::Midlight, base.lighter(130));
    p.setColor(QPalette::Mid, base.darker(130));
    p.setColor(QPalette::Dark, background().darker(150));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, accent());
    p.setColor(QPalette::HighlightedText, background());
    p.setColor(QPalette::Link, accent());
    p.setColor(QPalette::BrightText, accent());
    // Setting a role without a group writes it for all groups, so the disabled overrides must come
    // after the general colours or they would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, secondary.darker(130));
    p.setColor(QPalette::Disabled, QPalette::Light, background());
    return p;
}

// If Fusion cannot be created the current style stays, and the palette is still installed.
// QApplication takes ownership of the style it is given.
void apply() {
    // The native style would follow the desktop's light theme in places the palette does not reach.
    // Fusion's own focus frame is too faint to find on the dark window: the ring stands in for it.
    if (QStyle* style = QStyleFactory::create("Fusion")) QApplication::setStyle(new FocusRing::Style(style));
    QApplication::setPalette(palette());
}

} // namespace zelvane::Theme
