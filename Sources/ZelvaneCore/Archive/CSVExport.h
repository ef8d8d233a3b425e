// A scanned tree as comma-separated text, one row per real folder and file, for spreadsheets
// and scripts. The text is UTF-8: a byte of a name that is not part of a UTF-8 character is
// written "\xe9", and so a backslash is written "\\", so no two names read alike.
#pragma once

#include "ZelvaneCore/Archive/ChunkedFileWriter.h"
#include "ZelvaneCore/DiskModel/FileNode.h"

#include <string>
#include <string_view>

namespace zelvane::CSVExport {

inline constexpr std::string_view header{"Path,Name,Kind,Size (bytes),Files\n"};

// Creates the file at `path`, replacing an existing one.
FileOutcome write(const FileNode& root, const std::string& path);
FileOutcome write(const FileNode& root, ChunkedFileWriter& writer);

// Puts a field between double quotes, its quotes doubled, when it holds a comma, a double
// quote or a line break (LF, VT, FF, CR, NEL, LS, PS); otherwise leaves it as it is.
std::string quote(std::string_view field);

} // namespace zelvane::CSVExport
