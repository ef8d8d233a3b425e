// "--apps": what is installed, what each app keeps in the Library, and what deleted apps left.
#include "Zelvane/CommandLine/CommandLineScan.h"
#include "Zelvane/CommandLine/AppList.h"

#include "Zelvane/Models/AppsModel.h"
#include "ZelvaneCore/Cleanup/AppInfo.h"
#include "ZelvaneCore/Cleanup/Leftovers.h"
#include "ZelvaneCore/Cleanup/LibraryIndex.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QString>

#include <algorithm>
#include <iostream>

namespace zelvane::CommandLineScan {

namespace {

// Going through QString lowers letters beyond ASCII too. The result serves only as a sort key; the
// listing prints the name as it was.
std::string lowercased(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

} // namespace

AppListSources AppListSources::forUser(std::string home) {
    // The folder is joined before home is moved into the result, because a moved string can't be
    // relied on to hold its text.
    std::string userApplications = BundlePath::join(home, "Applications");
    return AppListSources{std::move(home), {"/Applications", std::move(userApplications)},
                          [] { return AppsModel::spotlightAppIDs(); }};
}

void printAppList(const AppListSources& sources, std::ostream& out) {
    std::vector<AppInfo> apps = AppInfo::installed(sources.applicationFolders);
    LibraryIndex index(BundlePath::join(sources.home, "Library"));

    std::unordered_set<std::string> known;
    for (const AppInfo& app : apps) known.insert(app.bundleID);
    // The source may be unset, leaving only the installed apps. Merging skips identifiers already
    // present: 3 installed and 10 found, 2 of them shared, make 11. The set must be complete
    // before the index and the leftover search use it.
    if (sources.spotlightAppIDs) known.merge(sources.spotlightAppIDs());

    out << apps.size() << " apps in the Applications folders; " << known.size() << " app identifiers known in all\n";

    std::vector<std::pair<std::string, const AppInfo*>> byName;
    // The pairs point into apps, so that vector must not grow or be reordered until the listing is
    // done.
    for (const AppInfo& app : apps) byName.emplace_back(lowercased(app.name), &app);
    // Names that differ only in case get equal keys, and the stable sort keeps those apps in the
    // order they were found.
    std::stable_sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, app] : byName) {
        std::size_t count = index.items(*app, known).size();
        out << "  " << PathText::printable(app->name) << " [" << PathText::printable(app->bundleID) << "] — " << count << " Library item"
            << (count == 1 ? "" : "s") << "\n";
    }

    std::vector<LeftoverGroup> groups = Leftovers::find(index, known);
    out << groups.size() << " leftover group" << (groups.size() == 1 ? "" : "s") << ":\n";
    for (const LeftoverGroup& group : groups) {
        out << "  " << PathText::printable(group.identifier) << " — ";
        for (std::size_t i = 0; i < group.items.size(); ++i) {
            const RelatedItem& item = group.items[i];
            // The separator goes before each item but the first, and only the last part of the
            // item's path is printed, after its location.
            out << (i ? ", " : "") << rawValue(item.location) << "/" << PathText::printable(BundlePath::lastComponent(item.url));
        }
        out << "\n";
    }
}

int listApps() {
    printAppList(AppListSources::forUser(PathText::homeFolder()), std::cout);
    return 0;
}

} // namespace zelvane::CommandLineScan
