// The command-line modes that scan or check without a window. Each writes its results to
// standard output and gives the process's exit status; none creates an application object.
#pragma once

#include <string>
#include <vector>

namespace zelvane::CommandLineScan {

int run(const std::string& path);                                   // "--scan"
int safety(const std::vector<std::string>& paths);                  // "--safety"
int listApps();                                                     // "--apps"
// "--scan-archive"; `stopWhenInputCloses` only for the administrator scan, which cancels
// the scan by closing the child's standard input.
int archive(const std::string& path, const std::string& output, bool stopWhenInputCloses = false);
// The private mode behind a deletion as administrator: each word names one confirmed item.
int deleteVerified(const std::vector<std::string>& words);          // "--delete-verified"

} // namespace zelvane::CommandLineScan
