/*
 * Runs Leftovers::find over library listings and checks which groups of leftover entries come out,
 * under which identifier and in what order. Two tests hand LibraryIndex plain maps, so no folder
 * has to exist; another builds a home on disk and lets the index read it. Groups are flattened to
 * text before they are compared in the map tests, which makes the order of groups and of their
 * items part of the expectation. The last two tests pin the text rules for identifiers, vendors
 * and display names.
 */
#include "ZelvaneCore/Cleanup/Leftovers.h"

#include "Fixtures/BundleHome.h"

#include <gtest/gtest.h>

using namespace zelvane;
using fixtures::BundleHome;
using Location = LibraryLocation;
using Names = std::map<Location, std::vector<std::string>>;

namespace {

// Each group as "identifier: Folder/entry, Folder/entry".
std::vector<std::string> describe(const std::vector<LeftoverGroup>& groups, const std::string& library) {
    std::vector<std::string> lines;
    for (const LeftoverGroup& group : groups) {
        std::string line = group.identifier + ":";
        // Cuts the library path and the slash after it: with library "/L", "/L/Caches/x" is read
        // from position 3 and gives "Caches/x". Items must lie below the library, since substr
        // throws when the start is past the end of the text.
        for (const RelatedItem& item : group.items) line += " " + item.url.substr(library.size() + 1);
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// A group is kept when its entries come from two different evidence locations, or when it has
// saved window state; a second entry in the same location adds nothing. Caches, preferences,
// cookies, containers, WebKit and HTTP storages count as evidence in these rows, while logs,
// scripts, launch agents and group containers do not. The latter two still appear in a group that
// other entries have kept.
TEST(Leftovers, KeepsAGroupOnlyWithEnoughEvidenceThatAnAppRan) {
    const struct {
        const char* why;
        Names names;
        std::vector<std::string> groups;
    } cases[] = {
        {"one evidence location", {{Location::caches, {"com.example.Gone"}}}, {}},
        {"two entries in one evidence location",
         {{Location::caches, {"com.example.Gone", "com.example.Gone.helper"}}}, {}},
        {"two evidence locations, sorted by path",
         {{Location::preferences, {"com.example.Gone.plist"}}, {Location::caches, {"com.example.Gone"}}},
         {"com.example.Gone: Caches/com.example.Gone Preferences/com.example.Gone.plist"}},
        {"saved window state alone", {{Location::savedState, {"com.example.Gone.savedState"}}},
         {"com.example.Gone: Saved Application State/com.example.Gone.savedState"}},
        {"no evidence anywhere",
         {{Location::logs, {"com.example.Gone"}}, {Location::launchAgents, {"com.example.Gone.plist"}},
          {Location::scripts, {"com.example.Gone"}}, {Location::groupContainers, {"group.com.example.Gone"}}},
         {}},
        {"a launch agent is no evidence",
         {{Location::caches, {"com.example.Gone"}}, {Location::launchAgents, {"com.example.Gone.plist"}}}, {}},
        {"but rides along in a kept group",
         {{Location::caches, {"com.example.Gone"}}, {Location::cookies, {"com.example.Gone.binarycookies"}},
          {Location::launchAgents, {"com.example.Gone.updater.plist"}}, {Location::groupContainers, {"group.com.example.Gone"}}},
         {"com.example.Gone: Caches/com.example.Gone Cookies/com.example.Gone.binarycookies "
          "Group Containers/group.com.example.Gone LaunchAgents/com.example.Gone.updater.plist"}},
        {"host preferences are never read",
         {{Location::caches, {"com.example.Gone"}}, {Location::hostPreferences, {"com.example.Gone.0F3A.plist"}}}, {}},
        {"longer identifiers join the group of their first three components",
         {{Location::preferences, {"com.example.Gone.agent.plist"}}, {Location::caches, {"com.example.Gone"}}},
         {"com.example.Gone: Caches/com.example.Gone Preferences/com.example.Gone.agent.plist"}},
        {"team prefixes and suffixes come off first",
         {{Location::containers, {"ABCDE12345.com.example.Gone"}}, {Location::webKit, {"com.example.Gone"}}},
         {"com.example.Gone: Containers/ABCDE12345.com.example.Gone WebKit/com.example.Gone"}},
        {"groups sort by their identifiers in lower case",
         {{Location::caches, {"com.example.b", "com.Example.a"}},
          {Location::httpStorages, {"com.example.b", "com.Example.a"}}},
         {"com.Example.a: Caches/com.Example.a HTTPStorages/com.Example.a",
          "com.example.b: Caches/com.example.b HTTPStorages/com.example.b"}},
        {"the system's own vendors, in any case",
         {{Location::caches, {"com.apple.Safari", "Com.Apple.x.y", "is.workflow.my"}},
          {Location::preferences, {"com.apple.Safari.plist", "Com.Apple.x.y.plist", "is.workflow.my.plist"}}},
         {}},
        {"names without reverse-DNS shape",
         {{Location::caches, {"Notes", "com.example", "x.example.app", "toolong.example.app", "com..app", "com.exa mple.app",
                              "c0m.example.app", ".com.example.app"}},
          {Location::preferences, {"Notes", "com.example", "x.example.app", "toolong.example.app", "com..app",
                                   "com.exa mple.app", "c0m.example.app", ".com.example.app"}}},
         {}},
        {"an empty index", {}, {}},
    };
    for (const auto& c : cases) {
        // The installed set is empty here, so no vendor is hidden by an installed app and the rows
        // show the evidence and name rules alone.
        const LibraryIndex index("/Users/al/Library", c.names);
        EXPECT_EQ(describe(Leftovers::find(index, {}), index.library), c.groups) << c.why;
    }
}

TEST(Leftovers, AnInstalledAppHidesItsWholeVendor) {
    const LibraryIndex index("/L", {
        {Location::caches, {"com.example.Other", "Org.Sample.Tool", "net.gone.App"}},
        {Location::preferences, {"com.example.Other.plist", "org.sample.tool.plist", "net.gone.App.plist"}},
    });
    const struct {
        std::unordered_set<std::string> installed;
        std::vector<std::string> groups;
    } cases[] = {
        {{}, {"com.example.Other: Caches/com.example.Other Preferences/com.example.Other.plist",
              "net.gone.App: Caches/net.gone.App Preferences/net.gone.App.plist"}},
        {{"com.example.Editor"}, {"net.gone.App: Caches/net.gone.App Preferences/net.gone.App.plist"}},
        {{"COM.EXAMPLE.editor", "NET.Gone"}, {}},
        {{"com.examples.Editor", "net"}, {"com.example.Other: Caches/com.example.Other Preferences/com.example.Other.plist",
                                          "net.gone.App: Caches/net.gone.App Preferences/net.gone.App.plist"}},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(Leftovers::find(index, c.installed), "/L"), c.groups);
}

TEST(Leftovers, FindsGroupsInARealLibrary) {
    BundleHome home;
    home.libraryEntry("Caches", "com.example.Gone", true);
    home.libraryEntry("Preferences", "com.example.Gone.plist");
    home.libraryEntry("Application Support", "com.example.Gone", true);
    home.libraryEntry("Caches", "org.sample.Kept", true);
    const LibraryIndex index(home.library());
    auto groups = Leftovers::find(index, {"org.sample.Kept"});
    // Stops the test unless there is exactly one group, because the lines below index groups[0].
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].displayName(), "Gone");
    // Items are ordered by path, so Application Support comes first although it was created after
    // the other two. Comparing whole items also checks the location stored beside each path.
    EXPECT_EQ(groups[0].items,
              (std::vector<RelatedItem>{{home.library() + "/Application Support/com.example.Gone", Location::applicationSupport},
                                        {home.library() + "/Caches/com.example.Gone", Location::caches},
                                        {home.library() + "/Preferences/com.example.Gone.plist", Location::preferences}}));
}

// Reverse-DNS shape asks for at least three components, none empty, the first of two to six
// letters: abcdef passes, abcdefg and c are out of range, and c0 holds a digit. The vendor is
// worked out even for text without that shape. It joins the first two non-empty components in
// lower case, so com..app gives com.app, and the lower-casing reaches beyond ASCII.
TEST(Leftovers, ReverseDnsShapeAndVendor) {
    const struct {
        const char* text;
        bool reverseDNS;
        const char* vendor;
    } cases[] = {
        {"com.example.Gone", true, "com.example"},
        {"Com.Example.Editor", true, "com.example"},
        {"io.ex-ample.my_app.v2", true, "io.ex-ample"},
        {"co.x.3", true, "co.x"},
        {"abcdef.x.y", true, "abcdef.x"},
        {"abcdefg.x.y", false, "abcdefg.x"},
        {"c.x.y", false, "c.x"},
        {"c0.x.y", false, "c0.x"},
        {"com.example", false, "com.example"},
        {"com..app", false, "com.app"},
        {"com.example.", false, "com.example"},
        {"com.exa mple.app", false, "com.exa mple"},
        {"été.exemple.app", true, "été.exemple"},
        {"ÉTÉ.Exemple.App", true, "été.exemple"},
        {"Editor", false, "editor"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Leftovers::isReverseDNS(c.text), c.reverseDNS) << c.text;
        EXPECT_EQ(Leftovers::vendor(c.text), c.vendor) << c.text;
    }
}

// The name is the last non-empty component, so a trailing dot is passed over and com.example.
// gives example. Text without any component, such as three dots, comes back whole.
TEST(Leftovers, DisplayNameIsTheLastComponent) {
    const struct {
        const char* identifier;
        const char* displayName;
    } cases[] = {{"com.example.Gone", "Gone"}, {"com.example.", "example"}, {"solo", "solo"}, {"...", "..."}, {"", ""}};
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    for (const auto& c : cases) EXPECT_EQ((LeftoverGroup{c.identifier, {}}.displayName()), c.displayName);
}
