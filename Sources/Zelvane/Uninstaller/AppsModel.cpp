// The desktop search index asked for application bundles; each answer is read as a bundle.
#include "Zelvane/Uninstaller/AppsModel.h"

#include "Zelvane/Platform/ToolProcess.h"
#include "ZelvaneCore/Cleanup/AppInfo.h"

#include <string_view>

namespace zelvane {

// Collects identifiers in a set, so two copies of one app count once; a path that AppInfo::read()
// gives nothing for is skipped.
std::unordered_set<std::string> AppsModel::spotlightAppIDs(const ToolRunner& run) {
    std::unordered_set<std::string> ids;
    auto output = run("/usr/bin/mdfind", {"kMDItemContentType == 'com.apple.application-bundle'"});
    if (!output) return ids;
    std::string_view text = *output;
    while (!text.empty()) {
        // The last line may lack a newline: for "A\nB" the second pass finds none, takes "B" whole
        // and empties the text, which ends the loop.
        auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (auto app = AppInfo::read(std::string(line))) ids.insert(app->bundleID);
    }
    return ids;
}

std::unordered_set<std::string> AppsModel::spotlightAppIDs() {
    return spotlightAppIDs(ToolProcess::standardOutput);
}

} // namespace zelvane
