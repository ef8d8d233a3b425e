// Symbol names as the views use them ("chevron.left"), drawn with the Material icon font:
// the one table that maps a name to its glyph.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace zelvane::Symbols {

// The glyph that stands for the named symbol; empty for a name the table does not know.
QString glyph(const QString& name);

// Every name the table knows.
QStringList names();

// The icon font at the size of text of `points`: the font's glyphs sit in a square a third
// taller than the text they stand beside, so the pixel size is scaled to match.
QFont font(double points, bool bold = false);

// The symbol as an icon for buttons and menus, drawn in `colour` at the size of text of
// `points`, sharp at one and two device pixels per point.
QIcon icon(const QString& name, const QColor& colour, double points = 13);
// How much of its colour a disabled symbol keeps.
inline constexpr double disabledOpacity = 0.35;

} // namespace zelvane::Symbols
