/*
 * Makes the text widgets with font and colour already set; each belongs to the parent passed in.
 */
#include "Zelvane/Uninstaller/PaneText.h"

#include "Zelvane/UI/TextLine.h"

#include <QLabel>

namespace zelvane::PaneText {

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* shown = new QLabel(parent);
    // Without this, Qt guesses the format, and a file name that looks like markup would be
    // rendered as rich text.
    shown->setTextFormat(Qt::PlainText);
    shown->setText(text);
    shown->setFont(font);
    QPalette palette = shown->palette();
    palette.setColor(QPalette::WindowText, colour);
    shown->setPalette(palette);
    return shown;
}

TextLine* line(const QString& text, const QFont& font, const QColor& colour, Qt::TextElideMode mode, QWidget* parent) {
    auto* shown = new TextLine(text, parent);
    shown->setFont(font);
    shown->setColour(colour);
    shown->setElideMode(mode);
    return shown;
}

} // namespace zelvane::PaneText
