// Text in the uninstaller's panes: plain labels, never read as markup, and one-line texts cut
// to their width.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace zelvane {
class TextLine;
}

namespace zelvane::PaneText {

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
TextLine* line(const QString& text, const QFont& font, const QColor& colour, Qt::TextElideMode mode, QWidget* parent);

} // namespace zelvane::PaneText
