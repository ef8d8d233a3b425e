// Text that wraps onto as many lines as it needs: explanations in sheets, notes and cards.
#pragma once

#include "Zelvane/UI/Typography.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace zelvane::Paragraph {

// Plain text (never read as markup) in a text style and colour, wrapping at word boundaries.
QLabel* make(const QString& text, Typography::TextStyle style, const QColor& colour, QWidget* parent = nullptr);

} // namespace zelvane::Paragraph
