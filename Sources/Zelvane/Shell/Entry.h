// Process entry: picks one command-line mode from the arguments, or the window. The executable
// chooses once; the modes that need the toolkit run in the application module, handed the choice.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelvane::Entry {

// `deleteVerified` is the private mode the program runs as root for a deletion as administrator.
enum class Mode { scan, autoScan, safety, apps, scanArchive, render, deleteVerified, window };

struct Choice {
    Mode mode = Mode::window;
    std::vector<std::string> arguments; // the words the chosen option takes
};

// The options are tried in a fixed order whatever their positions; each counts at its first
// occurrence, takes the words right after it, and counts as absent when they are missing.
Choice choose(const std::vector<std::string>& arguments);

// Runs a mode that needs nothing but the core, as the executable does before it would load the
// toolkit; none for the other modes.
std::optional<int> runWithoutToolkit(const Choice& choice);

// Runs a chosen mode to its end and gives the process's exit status; `argc` and `argv` are the
// process's, which the window and the screenshot tour also read.
int run(const Choice& choice, int argc, char* argv[]);

} // namespace zelvane::Entry
