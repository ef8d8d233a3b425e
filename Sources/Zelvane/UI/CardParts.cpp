/*
 * Builds small texts and icon buttons for cards, leaning on the shared button looks and path
 * formatting.
 */
#include "Zelvane/UI/CardParts.h"

#include "Zelvane/UI/Buttons.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Theme.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QPushButton>

namespace zelvane::CardParts {

QString ending(std::int64_t count, const QString& singular, const QString& plural) {
    return count == 1 ? singular : plural;
}

QPushButton* symbolButton(const QString& symbol, const QString& tooltip, QWidget* parent) {
    auto* button = Buttons::make({}, Buttons::Look::plain, parent, symbol, Buttons::Size::small);
    button->setToolTip(tooltip);
    // The button has no title, so the tooltip also serves as its name for screen readers.
    button->setAccessibleName(tooltip);
    return button;
}

QString location(const FileNode& node) {
    // The link to the parent is weak; locking it keeps the folder alive while its path is read.
    const auto parent = node.parent.lock();
    if (!parent) return {};
    const auto path = parent->path();
    if (!path) return {};
    return ScreenText::path(PathText::abbreviatingWithTilde(*path, PathText::homeFolder()));
}

} // namespace zelvane::CardParts
