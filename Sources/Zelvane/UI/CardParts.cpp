#include "Zelvane/UI/CardParts.h"

#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QLabel>
#include <QPushButton>

namespace zelvane::CardParts {

QString text(const std::string& bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

QString ending(std::int64_t count, const QString& singular, const QString& plural) {
    return count == 1 ? singular : plural;
}

QString bytes(std::int64_t byteCount) { return QString::fromStdString(Format::bytes(byteCount)); }

QLabel* wrapped(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // Inside a button a label would take the button's text role, not the colour set here.
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

TextLine* line(const QString& text, const QFont& font, const QColor& colour, Qt::TextElideMode mode, bool equalDigits,
               QWidget* parent) {
    auto* line = new TextLine(text, parent);
    line->setFont(font);
    line->setColour(colour);
    line->setElideMode(mode);
    line->setEqualDigits(equalDigits);
    return line;
}

QPushButton* symbolButton(const QString& symbol, const QString& tooltip, QWidget* parent) {
    auto* button = Buttons::make({}, Buttons::Look::plain, parent, symbol, Buttons::Size::small);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

QString location(const FileNode& node) {
    const auto parent = node.parent.lock();
    if (!parent) return {};
    const auto path = parent->path();
    if (!path) return {};
    return text(PathText::abbreviatingWithTilde(*path, PathText::homeFolder()));
}

} // namespace zelvane::CardParts
