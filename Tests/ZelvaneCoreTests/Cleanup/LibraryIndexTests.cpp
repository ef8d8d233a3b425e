/*
 * Checks how library entries are listed, reduced to identifiers and matched to an app. An index is
 * built either from a map of names, which fixes the entries and their order, or from a folder on
 * disk, which it reads. Its items call then takes an app and the set of installed identifiers and
 * returns the entries that belong to that app, by identifier or by name. The location names, which
 * tie a listing to its folder, are tested at the end.
 */
#include "ZelvaneCore/Cleanup/LibraryIndex.h"

#include "Fixtures/BundleHome.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zelvane;
using fixtures::BundleHome;
using Location = LibraryLocation;

namespace {

// "Location folder/entry name" of each item, as a user would read it.
std::vector<std::string> shortNames(const LibraryIndex& index, const std::vector<RelatedItem>& items) {
    std::vector<std::string> result;
    for (const RelatedItem& item : items) {
        // Checks the prefix before it is cut off, so an item from outside the library is reported
        // here and not just as an odd name in the comparison.
        EXPECT_EQ(item.url.substr(0, index.library.size() + 1), index.library + "/");
        result.push_back(item.url.substr(index.library.size() + 1));
    }
    return result;
}

} // namespace

// The .plist suffix is tried before the others and comes off once: a.b.c.savedState.plist loses
// both suffixes, but a.b.c.plist.savedState keeps its .plist. Group and team prefixes can follow
// one another in either order. A team prefix is ten capital ASCII letters or digits with more text
// after it, so ABCD1234 is too short and ABCDE12345 alone stays. ABCDÉ1234 is ten bytes long in
// UTF-8 but has nine characters, one of them not ASCII, and stays too.
TEST(LibraryIndex, ReducesEntryNamesToTheIdentifierTheyWereNamedAfter) {
    const struct {
        const char* name;
        const char* identifier;
    } cases[] = {
        {"com.example.Editor.plist", "com.example.Editor"},
        {"com.example.Editor.binarycookies", "com.example.Editor"},
        {"com.example.Editor.savedState", "com.example.Editor"},
        {"a.b.c.savedState.plist", "a.b.c"},
        {"a.b.c.plist.savedState", "a.b.c.plist"},
        {"a.b.c.plist.plist", "a.b.c.plist"},
        {".plist", ""},
        {"group.ABCDE12345.com.example.shared", "com.example.shared"},
        {"ABCDE12345.group.com.example", "com.example"},
        {"groups.com.example", "com.example"},
        {"group.groups.com.example", "com.example"},
        {"groups.group.com.example", "com.example"}, // another pass takes the second prefix
        {"ABCDE12345.FGHIJ67890.com.example", "com.example"},
        {"..ABCDE12345..com.x", ".com.x"},
        {"abcde12345.com.example", "abcde12345.com.example"},
        {"ABCD1234.com.example", "ABCD1234.com.example"},
        {"ABCDE12345", "ABCDE12345"},
        {"ABCDE12345.", "ABCDE12345."},
        {"Group.com.example", "Group.com.example"},
        {"ABCDÉ1234.com.example", "ABCDÉ1234.com.example"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Both locations must give the same answer: lying in Group Containers does not change how
        // these names are reduced.
        for (Location location : {Location::preferences, Location::groupContainers}) {
            EXPECT_EQ(LibraryIndex::identifier(c.name, location), c.identifier) << c.name;
        }
    }
}

// An entry belongs to an app when its reduced identifier equals the bundle ID or continues it
// after a dot, so com.example.EditorPro is no entry of com.example.Editor. A longer installed
// identifier takes its own entries away from the shorter one. In Application Support, Caches and
// Logs an entry can also match by the app's name, ignoring case; an entry called Editor in
// Containers or Preferences is therefore not listed.
TEST(LibraryIndex, FindsAnAppsItemsByIdentifierAndInThreeLocationsByName) {
    const LibraryIndex index("/Users/al/Library", {
        {Location::applicationSupport, {"editor", "Editor Pro", "com.example.Editor"}},
        {Location::caches, {"com.example.Editor", "com.example.EditorPro", "EDITOR", "Go", "com.example.Editor.Agent"}},
        {Location::preferences, {"com.example.Editor.Agent.plist", "ByHost", "com.example.Editor.plist", "Editor"}},
        {Location::hostPreferences, {"com.example.Editor.0F3A2C.plist", "com.example.EditorX.0F3A2C.plist"}},
        {Location::logs, {"Editor", "Go"}},
        {Location::containers, {"Editor", "com.example.Editor.Agent"}},
        {Location::groupContainers, {"ABCDE12345.com.example.Editor", "group.com.example.Editor.Agent.shared"}},
        {Location::cookies, {"com.example.Editor.binarycookies"}},
    });
    // The app's own identifier is in this set too, as it would be for an installed app, and must
    // not hide the app's items from it.
    const std::unordered_set<std::string> others{"com.example.Editor", "com.example.Editor.Agent", "org.other"};
    const struct {
        AppInfo app;
        std::unordered_set<std::string> others;
        std::vector<std::string> items;
    } cases[] = {
        {{"/Applications/Editor.app", "com.example.Editor", "Editor", "1"},
         others,
         {"Application Support/editor", "Application Support/com.example.Editor", "Caches/com.example.Editor",
          "Caches/EDITOR", "Preferences/com.example.Editor.plist", "Preferences/ByHost/com.example.Editor.0F3A2C.plist",
          "Logs/Editor", "Group Containers/ABCDE12345.com.example.Editor", "Cookies/com.example.Editor.binarycookies"}},
        // Without the agent installed, its entries fall to the main app.
        {{"/Applications/Editor.app", "com.example.Editor", "Editor", "1"},
         {},
         {"Application Support/editor", "Application Support/com.example.Editor", "Caches/com.example.Editor",
          "Caches/EDITOR", "Caches/com.example.Editor.Agent", "Preferences/com.example.Editor.Agent.plist",
          "Preferences/com.example.Editor.plist",
          "Preferences/ByHost/com.example.Editor.0F3A2C.plist", "Logs/Editor", "Containers/com.example.Editor.Agent",
          "Group Containers/ABCDE12345.com.example.Editor", "Group Containers/group.com.example.Editor.Agent.shared",
          "Cookies/com.example.Editor.binarycookies"}},
        {{"/Applications/Agent.app", "com.example.Editor.Agent", "Agent", ""},
         others,
         {"Caches/com.example.Editor.Agent", "Preferences/com.example.Editor.Agent.plist",
          "Containers/com.example.Editor.Agent",
          "Group Containers/group.com.example.Editor.Agent.shared"}},
        // A child that claims an entry by identifier leaves it open to the by-name rule.
        {{"/Applications/E.app", "com.example.Editor", "com.example.editor.agent", ""}, others,
         {"Application Support/com.example.Editor", "Caches/com.example.Editor", "Caches/com.example.Editor.Agent",
          "Preferences/com.example.Editor.plist",
          "Preferences/ByHost/com.example.Editor.0F3A2C.plist", "Group Containers/ABCDE12345.com.example.Editor",
          "Cookies/com.example.Editor.binarycookies"}},
        // Two characters are too few to match by name.
        {{"/Applications/Go.app", "dev.go", "Go", ""}, others, {}},
        {{"/Applications/ByHost.app", "ByHost", "By", ""}, others, {"Preferences/ByHost"}},
        {{"/Applications/Pro.app", "com.example.EditorPro", "Editor Pro", ""}, others,
         {"Application Support/Editor Pro", "Caches/com.example.EditorPro"}},
    };
    for (const auto& c : cases) {
        // Names the row in failures raised inside shortNames as well, which knows nothing of the
        // table.
        SCOPED_TRACE(c.app.bundleID + " named " + c.app.name);
        // The comparison depends on order: locations come in a fixed sequence, and within one
        // location the entries keep the order of the listing above.
        EXPECT_EQ(shortNames(index, index.items(c.app, c.others)), c.items);
    }
}

TEST(LibraryIndex, MatchesNamesIgnoringCaseBeyondAscii) {
    // The literals are split after \x81 and \xfe because a hex escape takes in every hex digit
    // that follows it, and d and a are hex digits.
    const LibraryIndex index("/L", {{Location::caches, {"ÉDITEUR", "Éditeur", "E\xcc\x81" "diteur", "Editeur"}},
                                     {Location::logs, {"\xff\xfe" "ab"}}});
    // The bundle ID matches no entry, so the three hits come from the name. E followed by a
    // combining accent equals the composed letter; Editeur without an accent is a different name.
    auto items = index.items({"/A/Éditeur.app", "fr.exemple.editeur", "éditeur", ""}, {});
    EXPECT_EQ(shortNames(index, items),
              (std::vector<std::string>{"Caches/ÉDITEUR", "Caches/Éditeur", "Caches/E\xcc\x81" "diteur"}));
    // A name that is not UTF-8 compares as bytes.
    EXPECT_EQ(shortNames(index, index.items({"/A/x.app", "x", "\xff\xfe" "ab", ""}, {})),
              std::vector<std::string>{"Logs/\xff\xfe" "ab"});
    EXPECT_TRUE(index.items({"/A/x.app", "x", "\xff\xfe" "AB", ""}, {}).empty());
    // Three characters, however many bytes: the by-name rule applies.
    const LibraryIndex accents("/L", {{Location::caches, {"éèê"}}});
    EXPECT_EQ(accents.items({"/A/x.app", "x", "ÉÈÊ", ""}, {}).size(), 1u);
}

TEST(LibraryIndex, ListsTheThirteenFoldersOfTheLibrary) {
    BundleHome home;
    home.libraryEntry("Caches", "com.example.Editor", true);
    home.libraryEntry("Caches", ".hidden");
    home.libraryEntry("Preferences", "com.example.Editor.plist");
    home.libraryEntry("Preferences/ByHost", "com.example.Editor.0F3A2C.plist");
    home.libraryEntry("Saved Application State", "com.example.Editor.savedState", true);
    // This folder stays apart from Caches on a file system that distinguishes case, and its entry
    // must not turn up in the caches list below.
    home.libraryEntry("caches", "lower-case folder is no location");
    const LibraryIndex index(home.library());

    EXPECT_EQ(index.library, home.library());
    ASSERT_EQ(index.names.size(), 13u);
    auto caches = index.names.at(Location::caches);
    // A directory listing has no promised order, so the lists read from disk are sorted before
    // they are compared.
    std::sort(caches.begin(), caches.end());
    EXPECT_EQ(caches, (std::vector<std::string>{".hidden", "com.example.Editor"}));
    // ByHost shows up as an entry of Preferences, while the file inside it is kept under
    // hostPreferences.
    auto preferences = index.names.at(Location::preferences);
    std::sort(preferences.begin(), preferences.end());
    EXPECT_EQ(preferences, (std::vector<std::string>{"ByHost", "com.example.Editor.plist"}));
    // No Logs folder was added above, yet the location keeps its key with an empty list, so at
    // does not throw.
    EXPECT_EQ(index.names.at(Location::logs), std::vector<std::string>{});

    auto items = index.items({"/Applications/Editor.app", "com.example.Editor", "Editor", ""}, {"com.example.Editor"});
    // One item each from Caches, Preferences, Preferences/ByHost and Saved Application State, in
    // that order, which puts the host preference at index 2.
    EXPECT_EQ(items.size(), 4u);
    EXPECT_EQ(items[2], (RelatedItem{home.library() + "/Preferences/ByHost/com.example.Editor.0F3A2C.plist",
                                     Location::hostPreferences}));

    // No Library at all: thirteen empty lists, and nothing found.
    const LibraryIndex missing(home.path("Nowhere"));
    EXPECT_EQ(missing.names.size(), 13u);
    EXPECT_TRUE(missing.items({"/A/Editor.app", "com.example.Editor", "Editor", ""}, {}).empty());
}

TEST(LibraryLocation, RoundTripsExactlyTheThirteenFolderNames) {
    for (Location location : allLibraryLocations) EXPECT_EQ(libraryLocationFromRaw(rawValue(location)), location);
    EXPECT_EQ(libraryLocationFromRaw("Caches"), Location::caches);
    // Matching is exact, including case and slashes. ByHost alone is refused, so the raw name of
    // the host preferences is not the bare folder name.
    for (const char* raw : {"caches", "ByHost", "Preferences/", "", "Library/Caches"}) {
        EXPECT_FALSE(libraryLocationFromRaw(raw)) << raw;
    }
}
