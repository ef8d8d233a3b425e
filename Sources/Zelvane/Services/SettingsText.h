// The settings file's text, in the toolkit's own INI form (what QSettings writes and reads on
// Linux), so files written by earlier versions read the same and files written now read back in
// them. Only the general section's keys are read; a change rewrites only the lines of its key and
// leaves every other line of the file as it was.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace zelvane::SettingsText {

// The values of `keys` in the general section as the toolkit gives them back: a string, a list
// of strings for a comma-separated value, an invalid value for "@Invalid()", or what an "@" form
// holds. A key given twice reads as its last value; a key not there is not in the answer. The
// values of other keys are never decoded: they stay in the text as written. A value stored in
// the toolkit's binary form ("@Variant(...)", "@DateTime(...)") is decoded only when it is of a
// type a setting can be and holds what it claims; any other reads as no value.
QHash<QString, QVariant> read(const QByteArray& text, const QStringList& keys);

// `text` with `key` (a name of letters and digits) set to `value`: a bool, a number, a string or
// a list of strings.
QByteArray withValue(const QByteArray& text, const QString& key, const QVariant& value);

} // namespace zelvane::SettingsText
