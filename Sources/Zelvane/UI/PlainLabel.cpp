/*
 * Builds a QLabel owned by `parent`, or by the caller when that is null.
 */
#include "Zelvane/UI/PlainLabel.h"

#include <QLabel>

namespace zelvane::PlainLabel {

QLabel* make(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // QLabel's default format detects markup by itself.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace zelvane::PlainLabel
