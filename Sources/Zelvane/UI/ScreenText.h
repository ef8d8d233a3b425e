// Names, paths and byte counts as the screen shows them. Names and paths stay the raw bytes the
// file system gave; only here do they become text, a sequence that is not UTF-8 showing as U+FFFD.
#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

namespace zelvane::ScreenText {

// A file's, folder's or app's name.
QString name(std::string_view bytes);
// A whole path, as stored.
QString path(std::string_view bytes);
// A byte count in decimal units: "1.2 GB".
QString bytes(std::int64_t count);
// A text the program composed (a reason, a title, a count in words): UTF-8 by construction.
QString text(std::string_view utf8);
// A text for a menu entry or a button, where "&" would otherwise mark the next letter as a
// keyboard mnemonic and vanish: a folder called "R&D" reads "R&D".
QString literal(const QString& text);

} // namespace zelvane::ScreenText
