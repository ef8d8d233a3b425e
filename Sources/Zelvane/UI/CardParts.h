// Small pieces the Cleanup page's cards and rows are built from: plural endings, symbol
// buttons and where an item lies.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"

#include <QString>

#include <cstdint>

class QPushButton;
class QWidget;

namespace zelvane {

namespace CardParts {

// `singular` when the count is exactly 1, otherwise `plural` ("", "s"; "y", "ies").
QString ending(std::int64_t count, const QString& singular, const QString& plural);

// A borderless button showing one symbol, with a tooltip.
QPushButton* symbolButton(const QString& symbol, const QString& tooltip, QWidget* parent = nullptr);

// The folder holding the node, the home folder written as "~"; empty without a parent or path.
QString location(const FileNode& node);

} // namespace CardParts

} // namespace zelvane
