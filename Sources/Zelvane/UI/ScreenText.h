// Names, paths and byte counts as the screen shows them. Names and paths stay the raw bytes the
// file system gave; only here do they become text, each byte that is not UTF-8 showing as its
// value in angle brackets ("⟨E9⟩") and every character that could hide in a name shown visibly:
// a C0 control as its control picture ("␊" for a newline), DEL as "␡", and a C1 control, a
// format character (a bidirectional control, a zero-width space, a tag) or a line or paragraph
// separator as its code point in angle brackets ("⟨U+202E⟩"). The characters those forms are
// made of are written out the same way when a name holds them, so two names never read alike.
// What these give is for the eyes only: never a path to open or delete.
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
// A text the program composed (a title, a count in words, a message): UTF-8 by construction.
QString text(std::string_view utf8);
// A line the program composed around a name it quotes (a safety reason, a finding's
// description): shown as a name is, since the name in it is.
QString quoting(std::string_view utf8);
// A text for a menu entry or a button, where "&" would otherwise mark the next letter as a
// keyboard mnemonic and vanish: a folder called "R&D" reads "R&D".
QString literal(const QString& text);

} // namespace zelvane::ScreenText
