// The looks of push buttons across the views, so a "default", "prominent" or "plain" button
// is the same everywhere.
#pragma once

#include <QColor>
#include <QString>

class QAbstractButton;
class QPushButton;
class QWidget;

namespace zelvane::Buttons {

enum class Look {
    standard,  // the platform's default button: a light layer with a rounded outline
    prominent, // filled with a tint, dark text
    plain,     // text or symbol only
    link,      // text only, in the accent, under a pointing hand
};

enum class Size { small, regular, large };

// Gives the button its look; a checkable standard button shows a pressed look while on, also
// while disabled. A link takes the tint, or the accent without one.
void style(QAbstractButton* button, Look look, Size size = Size::regular, const QColor& tint = {});

// A push button with that look; with `symbol` the symbol stands before the title.
QPushButton* make(const QString& title, Look look = Look::standard, QWidget* parent = nullptr,
                  const QString& symbol = {}, Size size = Size::regular);

} // namespace zelvane::Buttons
