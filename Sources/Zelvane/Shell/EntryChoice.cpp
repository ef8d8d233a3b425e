// Which mode the arguments ask for, and the modes that need nothing more than the core. Plain C++:
// the executable decides this before it loads anything of the window's.
#include "Zelvane/Shell/Entry.h"
#include "Zelvane/CommandLine/CommandLineScan.h"

#include <algorithm>

namespace zelvane::Entry {

Choice choose(const std::vector<std::string>& arguments) {
    // Position of an option's first occurrence (the program path at 0 is never one).
    const auto find = [&](const char* option) -> std::ptrdiff_t {
        const auto begin = arguments.size() > 1 ? arguments.begin() + 1 : arguments.end();
        const auto hit = std::find(begin, arguments.end(), option);
        return hit == arguments.end() ? -1 : hit - arguments.begin();
    };
    const auto after = [&](std::ptrdiff_t at, std::size_t count) {
        return std::vector<std::string>(arguments.begin() + at + 1, arguments.begin() + at + 1 + count);
    };
    const auto remaining = [&](std::ptrdiff_t at) { return arguments.size() - static_cast<std::size_t>(at) - 1; };

    if (const auto at = find("--scan"); at >= 0 && remaining(at) >= 1) return {Mode::scan, after(at, 1)};
    if (const auto at = find("--auto-scan"); at >= 0) {
        return {Mode::autoScan, remaining(at) >= 1 ? after(at, 1) : std::vector<std::string>{"/"}};
    }
    if (const auto at = find("--safety"); at >= 0 && remaining(at) >= 1) return {Mode::safety, after(at, remaining(at))};
    if (find("--apps") >= 0) return {Mode::apps, {}};
    if (const auto at = find("--scan-archive"); at >= 0 && remaining(at) >= 2) {
        // The administrator scan asks, in the word after the two, to be stopped through its input.
        const bool asked = remaining(at) >= 3 && arguments[static_cast<std::size_t>(at) + 3] == CommandLineScan::stopWhenInputCloses;
        return {Mode::scanArchive, after(at, asked ? 3 : 2)};
    }
    if (const auto at = find("--render"); at >= 0 && remaining(at) >= 2) return {Mode::render, after(at, 2)};
    if (const auto at = find("--delete-verified"); at >= 0 && remaining(at) >= 1) {
        return {Mode::deleteVerified, after(at, remaining(at))};
    }
    return {Mode::window, {}};
}

std::optional<int> runWithoutToolkit(const Choice& choice) {
    if (choice.mode == Mode::scan) return CommandLineScan::run(choice.arguments[0]);
    if (choice.mode == Mode::scanArchive) {
        return CommandLineScan::archive(choice.arguments[0], choice.arguments[1], choice.arguments.size() > 2);
    }
    return std::nullopt;
}

} // namespace zelvane::Entry
