// Runs a system tool to its end and hands back what it printed. Works without an application
// object or event loop, so the command-line modes can use it as well as the window.
#pragma once

#include <functional>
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

// What most callers want of a tool: its standard output, or none when it cannot be started.
std::optional<std::string> standardOutput(const std::string& program, const std::vector<std::string>& arguments);

// The form in which callers take a tool, so tests can give its output instead of running it.
using Runner = std::function<std::optional<std::string>(const std::string& program,
                                                        const std::vector<std::string>& arguments)>;

} // namespace zelvane::ToolProcess
