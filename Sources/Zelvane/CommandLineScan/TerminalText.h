// Names and paths on the command line: one entry stays one line, and nothing in a name can
// drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace zelvane::CommandLineScan {

// Each control character (C0, DEL, C1) becomes \x and two lowercase hex digits per byte; a C1
// character in UTF-8 thus shows both of its bytes. Every other byte stays as it is.
std::string printable(std::string_view text);

} // namespace zelvane::CommandLineScan
