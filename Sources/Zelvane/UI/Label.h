// Every piece of text a view shows as a widget of its own comes from here. Pick by what the text
// does when room is short:
//   plain      as given, on the lines it has: titles, figures, short notes;
//   paragraph  wraps at spaces to the width it gets: explanations in sheets, cards and notes;
//   wrapping   wraps inside a word too, so a long path in a sentence never widens its column;
//   line       one line, cut to its width at the end, in the middle or at the start.
// All four show plain text, never markup, so names and messages from outside show as they are.
// An invalid colour leaves the text in the palette's colour.
#pragma once

#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/WrappingText.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace zelvane::Label {

QLabel* plain(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
QLabel* paragraph(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
WrappingText* wrapping(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
// `equalDigits` gives every digit the same width, for numbers that change while shown.
TextLine* line(const QString& text, const QFont& font, const QColor& colour, Qt::TextElideMode mode = Qt::ElideRight,
               bool equalDigits = false, QWidget* parent = nullptr);

} // namespace zelvane::Label
