// The command-line modes that scan or check without a window. Each writes its results to
// standard output and gives the process's exit status; none creates an application object.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvane::CommandLineScan {

int run(const std::string& path);                                   // "--scan"
int safety(const std::vector<std::string>& paths);                  // "--safety"
int listApps();                                                     // "--apps"
// Follows the folder and the file of "--scan-archive" when the administrator scan runs it: the
// scan stops when its standard input closes. Without it, standard input is never touched.
inline constexpr std::string_view stopWhenInputCloses = "--stop-when-input-closes";

// "--scan-archive"; `stopWhenInputCloses` only for the administrator scan, which cancels
// the scan by closing the child's standard input.
int archive(const std::string& path, const std::string& output, bool stopWhenInputCloses = false);
// The private mode behind a deletion as administrator: each word names one confirmed item.
int deleteVerified(const std::vector<std::string>& words);          // "--delete-verified"

} // namespace zelvane::CommandLineScan
