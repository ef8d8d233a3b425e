// Runs a system tool to its end and hands back what it printed. Works without an application
// object or event loop, so the command-line modes can use it as well as the window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelvane::ToolProcess {

struct Output {
    std::string standardOutput;
    std::string standardError;
    int exitStatus = 0; // the exit code, or 128 + the signal that ended the tool
};

// Blocks until the tool has exited. Empty when it cannot be started (missing, not executable).
// The arguments go to the tool as they are; no shell reads them.
std::optional<Output> run(const std::string& program, const std::vector<std::string>& arguments);

} // namespace zelvane::ToolProcess
