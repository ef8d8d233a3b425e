// A file written under a temporary name carries the number of the process writing it, so a
// later run can tell what a killed writer left behind from what a running one is still writing.
#pragma once

#include <string>
#include <string_view>

namespace zelvane::WriterProcess {

// This process's number, as it goes into a temporary name.
std::string own();

// Whether `digits`, a process number as `own` writes it, names no running process: its writer
// is gone and what it left can go. Text that is no such number, or a process still running
// (also another user's, which cannot be signalled), is not gone.
bool isGone(std::string_view digits);

} // namespace zelvane::WriterProcess
