// Symbol names as the views use them ("chevron.left"), drawn with the Material icon font:
// the one table that maps a name to its glyph.
#pragma once

#include <QFont>
#include <QString>

namespace zelvane::Symbols {

// The glyph that stands for the named symbol; empty for a name the table does not know.
QString glyph(const QString& name);

// The icon font at the size of text of `points`: the font's glyphs sit in a square a third
// taller than the text they stand beside, so the pixel size is scaled to match.
QFont font(double points, bool bold = false);

} // namespace zelvane::Symbols
