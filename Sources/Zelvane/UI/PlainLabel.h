// A label of plain text in one font and colour: titles, figures and short notes.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace zelvane::PlainLabel {

// The text is never read as markup, so names and messages from outside show as they are.
QLabel* make(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

} // namespace zelvane::PlainLabel
