#include "Zelvane/UI/Paragraph.h"

#include <QLabel>

namespace zelvane::Paragraph {

QLabel* make(const QString& text, Typography::TextStyle style, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Typography::font(style));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace zelvane::Paragraph
