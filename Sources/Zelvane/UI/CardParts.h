// Small pieces the Cleanup page's cards and rows are built from: names as text, plural
// endings, wrapped and one-line texts, symbol buttons and where an item lies.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <string>

class QLabel;
class QPushButton;
class QWidget;

namespace zelvane {

class TextLine;

namespace CardParts {

// File names are bytes: a sequence that is not UTF-8 shows as U+FFFD, the node keeps its bytes.
QString text(const std::string& bytes);

// `singular` when the count is exactly 1, otherwise `plural` ("", "s"; "y", "ies").
QString ending(std::int64_t count, const QString& singular, const QString& plural);

QString bytes(std::int64_t byteCount);

// A text that wraps, shown as plain text whatever it holds.
QLabel* wrapped(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

TextLine* line(const QString& text, const QFont& font, const QColor& colour, Qt::TextElideMode mode = Qt::ElideRight,
               bool equalDigits = false, QWidget* parent = nullptr);

// A borderless button showing one symbol, with a tooltip.
QPushButton* symbolButton(const QString& symbol, const QString& tooltip, QWidget* parent = nullptr);

// The folder holding the node, the home folder written as "~"; empty without a parent or path.
QString location(const FileNode& node);

} // namespace CardParts

} // namespace zelvane
