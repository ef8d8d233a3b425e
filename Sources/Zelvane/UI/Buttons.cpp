/*
 * Turns a look, a size and a tint into a font, a cursor and one style sheet on the button. `make`
 * creates a push button, sends it through `style` and then adds the icon, while `style` can also
 * dress other kinds of button. Both read the same size table, so the icon follows the size of the
 * title's text.
 */
#include "Zelvane/UI/Buttons.h"

#include "Zelvane/UI/Symbols.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QPushButton>

namespace zelvane::Buttons {

namespace {

struct Metrics {
    int verticalPadding;
    int horizontalPadding;
    int radius;
    Typography::TextStyle text;
};

Metrics metrics(Size size) {
    switch (size) {
    case Size::small: return {2, 8, 5, Typography::TextStyle::callout};
    case Size::regular: return {4, 11, 6, Typography::TextStyle::body};
    case Size::large: return {7, 14, 7, Typography::TextStyle::body};
    }
    // Reached only by a value outside the enum, which then gets the regular measures.
    return {4, 11, 6, Typography::TextStyle::body};
}

} // namespace

void style(QAbstractButton* button, Look look, Size size, const QColor& tint) {
    const Metrics m = metrics(size);
    button->setFont(Typography::font(m.text, look == Look::prominent ? QFont::DemiBold : QFont::Normal));
    // Set for every look before a link changes it, so a link restyled as something else loses its
    // pointing hand.
    button->setCursor(Qt::ArrowCursor);
    const QColor white(255, 255, 255);
    QString sheet;
    if (look == Look::plain || look == Look::link) {
        // A tint left out is an invalid colour, so a link falls back to the accent and plain to
        // the label colour. The size changes only the font here, as the padding is 0.
        const QColor ink = tint.isValid() ? tint : look == Look::link ? Theme::accent() : Theme::label();
        sheet = QString("QAbstractButton { background: transparent; border: none; padding: 0; color: %1; }"
                        "QAbstractButton:disabled { color: %2; }")
                    .arg(Theme::css(ink), Theme::css(Theme::faded(white, 0.3)));
        if (look == Look::link) {
            sheet += QString("QAbstractButton:pressed { color: %1; }")
                         .arg(Theme::css(ink.darker(125)));
            button->setCursor(Qt::PointingHandCursor);
        }
        if (auto* push = qobject_cast<QPushButton*>(button)) push->setFlat(true);
    } else if (look == Look::prominent) {
        const QColor fill = tint.isValid() ? tint : Theme::accent();
        // Each `arg` call fills the lowest numbers still open, so the chain must keep the order of
        // the placeholders: a small button gets 5 for %3, 2 for %4 and 8 for %5.
        sheet = QString("QAbstractButton { background: %1; color: %2; border: none; border-radius: %3px;"
                        " padding: %4px %5px; }"
                        "QAbstractButton:hover { background: %6; }"
                        "QAbstractButton:pressed { background: %7; }"
                        "QAbstractButton:disabled { background: %8; color: %9; }")
                    .arg(Theme::css(fill), Theme::css(QColor::fromRgbF(0.08f, 0.08f, 0.1f)))
                    .arg(m.radius)
                    .arg(m.verticalPadding)
                    .arg(m.horizontalPadding)
                    .arg(Theme::css(fill.lighter(110)), Theme::css(fill.darker(115)), Theme::css(Theme::faded(fill, 0.35)),
                         Theme::css(Theme::faded(white, 0.4)));
    } else {
        // The tint plays no part in this look. The last rule names two states, so it outranks the
        // plain disabled rule and sets only the background; the dimmed text colour still applies.
        sheet = QString("QAbstractButton { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
                        " padding: %5px %6px; }"
                        "QAbstractButton:hover { background: %7; }"
                        "QAbstractButton:pressed, QAbstractButton:checked { background: %8; }"
                        "QAbstractButton:disabled { background: %9; color: %10; }"
                        // A disabled toggle still says whether it is on: dimmed, but above the off look.
                        "QAbstractButton:checked:disabled { background: %11; }")
                    .arg(Theme::css(Theme::faded(white, 0.12)), Theme::css(Theme::label()), Theme::css(Theme::faded(white, 0.08)))
                    .arg(m.radius)
                    .arg(m.verticalPadding)
                    .arg(m.horizontalPadding)
                    .arg(Theme::css(Theme::faded(white, 0.17)), Theme::css(Theme::faded(white, 0.26)),
                         Theme::css(Theme::faded(white, 0.06)), Theme::css(Theme::faded(white, 0.3)),
                         Theme::css(Theme::faded(white, 0.2)));
    }
    button->setStyleSheet(sheet);
}

QPushButton* make(const QString& title, Look look, QWidget* parent, const QString& symbol, Size size) {
    auto* button = new QPushButton(title, parent);
    style(button, look, size);
    if (!symbol.isEmpty()) {
        // The sheet's `color` reaches only the text, so the icon is drawn in a matching colour of
        // its own.
        const QColor colour = look == Look::prominent ? QColor::fromRgbF(0.08f, 0.08f, 0.1f) : Theme::label();
        const double points = Typography::spec(metrics(size).text).points;
        button->setIcon(Symbols::icon(symbol, colour, points));
        // Four thirds of the point size, cut to whole pixels: 12 gives 16 and 13 gives 17.
        button->setIconSize(QSize(int(points * 4 / 3), int(points * 4 / 3)));
    }
    return button;
}

} // namespace zelvane::Buttons
