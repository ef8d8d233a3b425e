/*
 * Builds the text widgets and sets them up fully before handing them back; a given parent owns the
 * result, otherwise the caller does. paragraph goes through plain and adds word wrap, while
 * wrapping and line set up widget classes of their own.
 */
#include "Zelvane/UI/Label.h"

#include <QLabel>

namespace zelvane::Label {

QLabel* plain(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The format is set before the text, so QLabel never has to guess whether a string holding
    // tags is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    if (colour.isValid()) {
        // Only one role of the copied palette changes; the other colours stay as they were.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    // Inside a button a label would take the button's text role, not the colour set here.
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

QLabel* paragraph(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = plain(text, font, colour, parent);
    label->setWordWrap(true);
    return label;
}

WrappingText* wrapping(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* shown = new WrappingText(text, parent);
    shown->setFont(font);
    if (colour.isValid()) shown->setColour(colour);
    return shown;
}

TextLine* line(const QString& text, const QFont& font, const QColor& colour, Qt::TextElideMode mode, bool equalDigits,
               QWidget* parent) {
    auto* shown = new TextLine(text, parent);
    shown->setFont(font);
    if (colour.isValid()) shown->setColour(colour);
    shown->setElideMode(mode);
    shown->setEqualDigits(equalDigits);
    return shown;
}

} // namespace zelvane::Label
