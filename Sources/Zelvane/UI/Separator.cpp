// The separator: a widget one point high filled with the hairline colour.
#include "Zelvane/UI/Separator.h"

#include "Zelvane/UI/Theme.h"

#include <QWidget>

namespace zelvane::Separator {

QWidget* horizontal(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::hairline());
    line->setPalette(palette);
    return line;
}

} // namespace zelvane::Separator
