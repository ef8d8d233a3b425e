#include "Zelvane/UI/Symbols.h"

#include <QHash>

#include <cmath>

namespace zelvane::Symbols {

QString glyph(const QString& name) {
    static const QHash<QString, char16_t> table = {
        {"chevron.left", 0xe5cb},  // chevron_left
        {"chevron.right", 0xe5cc}, // chevron_right
    };
    const auto found = table.constFind(name);
    return found == table.constEnd() ? QString() : QString(QChar(*found));
}

QFont font(double points, bool bold) {
    QFont font("Material Icons");
    font.setPixelSize(int(std::lround(points * 4.0 / 3.0)));
    font.setBold(bold);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

} // namespace zelvane::Symbols
