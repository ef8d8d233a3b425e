// A file written under a temporary name carries the number of the process writing it, so a
// later run can tell what a killed writer left behind from what a running one is still writing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelvane::WriterProcess {

// This process's number, as it goes into a temporary name.
std::string own();

// Whether `digits`, a process number as `own` writes it, names no running process: its writer
// is gone and what it left can go. Text that is no such number, or a process still running
// (also another user's, which cannot be signalled), is not gone.
bool isGone(std::string_view digits);

// Removes the regular files in `folder` (a descriptor) whose name `writerOf` reads a process
// number from, where that process is gone; names it reads none from are left alone.
void removeAbandoned(int folder, const std::function<std::optional<std::string_view>(std::string_view name)>& writerOf);

} // namespace zelvane::WriterProcess
