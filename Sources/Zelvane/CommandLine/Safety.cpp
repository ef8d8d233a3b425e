// "--safety": the verdict of the safety check for each given path, so the rules can be tried on
// real paths without the window. A missing path is reported on standard output and skipped.
#include "Zelvane/CommandLine/CommandLineScan.h"

#include "Zelvane/Platform/RunningApps.h"
#include "ZelvaneCore/Cleanup/AppInfo.h"
#include "ZelvaneCore/Text/PathText.h"
#include "ZelvaneCore/Cleanup/SafetyCheck.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvane::CommandLineScan {
namespace {

// A leading "~" means the home folder; a relative path is taken from the current folder. None
// when that folder was removed: the path then names nothing, never some other folder.
std::optional<std::string> absolutePath(const std::string& given, const std::string& home) {
    std::string path = given;
    if (path == "~" || path.starts_with("~/")) path = home + path.substr(1);
    const auto absolute = PathText::absolute(path);
    if (!absolute) return std::nullopt;
    return BundlePath::standardized(*absolute);
}

enum class Found { no, folder, file };

// What the name is, links followed as for any other look at a path: a symbolic link that leads
// nowhere (dangling, or in a loop) names nothing that is there. A name whose folder cannot be
// looked into may well exist and is judged by its path. Only a name that is not there is not found.
Found look(const std::string& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) == 0) return S_ISDIR(facts.st_mode) ? Found::folder : Found::file;
    const int error = errno;
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG ? Found::no : Found::file;
}

// ASCII letters only: the titles' typographic apostrophe must pass through whatever the locale.
std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

} // namespace

int safety(const std::vector<std::string>& paths) {
    const std::string home = PathText::homeFolder();
    SafetyContext context(home);
    context.installedApps = AppInfo::installed({"/Applications", home + "/Applications"});
    context.runningBundleIDs = RunningApps::bundleIDs(context.installedApps);

    for (const auto& given : paths) {
        const auto absolute = absolutePath(given, home);
        const Found found = absolute ? look(*absolute) : Found::no;
        if (found == Found::no) {
            std::cout << PathText::printable(absolute.value_or(given)) << ": not found\n";
            continue;
        }
        const std::string& path = *absolute;
        const auto nodes = SafetyCheck::chain(path, found == Found::folder ? FileNode::Kind::folder : FileNode::Kind::file);
        const SafetyReport report = SafetyCheck::evaluate(nodes.back(), context);
        std::cout << upperCase(SafetyReport::title(report.verdict)) << "  "
                  << PathText::printable(PathText::abbreviatingWithTilde(path, home)) << "\n";
        for (const auto& reason : report.reasons) std::cout << "    " << PathText::printable(reason) << "\n";
    }
    return 0;
}

} // namespace zelvane::CommandLineScan
