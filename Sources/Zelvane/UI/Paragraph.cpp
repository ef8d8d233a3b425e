/*
 * Takes a label from PlainLabel, which settles format, font and colour, and only adds word
 * wrapping to it.
 */
#include "Zelvane/UI/Paragraph.h"

#include "Zelvane/UI/PlainLabel.h"

#include <QLabel>

namespace zelvane::Paragraph {

QLabel* make(const QString& text, Typography::TextStyle style, const QColor& colour, QWidget* parent) {
    auto* label = PlainLabel::make(text, Typography::font(style), colour, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace zelvane::Paragraph
