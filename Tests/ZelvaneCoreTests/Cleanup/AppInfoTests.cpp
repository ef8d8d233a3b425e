/*
 * Checks how apps are recognised from their Info.plist and listed from a set of folders. The tests
 * lay out bundles in a BundleHome, read one with AppInfo::read or list folders with installed or
 * listed, and compare names, versions and paths. A bundle counts as an app only with the extension
 * .app and a non-empty text identifier; folders are searched one level down, and a bundle that
 * several paths lead to is listed once. Helpers in the middle build property lists piece by piece,
 * to try nesting too deep for a recursive parser. BundlePath's path rules are tested separately.
 */
#include "ZelvaneCore/Cleanup/AppInfo.h"

#include "Fixtures/BundleHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

using namespace zelvane;
using fixtures::BundleHome;

namespace {

std::vector<std::string> names(const std::vector<AppInfo>& apps) {
    std::vector<std::string> result;
    for (const AppInfo& app : apps) result.push_back(app.name);
    return result;
}

} // namespace

TEST(AppInfo, ReadsNameAndVersionWithTheirFallbacksFromXmlAndBinaryPlists) {
    // The display name goes before CFBundleName, and the short version before CFBundleVersion. An
    // empty text still ends the search: an empty display name leads to the file name Beta and not
    // to Alpha, and an empty short version stays empty although 12 is there. A value of another
    // type, such as 7L, is passed over as if it were absent.
    const struct {
        const char* bundle;
        BundleHome::Entries entries;
        const char* name;    // nullptr: not an app
        const char* version;
    } cases[] = {
        {"Notes Pro.app", {{"CFBundleIdentifier", "com.example.notes"}}, "Notes Pro", ""},
        {"Beta.app", {{"CFBundleIdentifier", "b"}, {"CFBundleDisplayName", ""}, {"CFBundleName", "Alpha"}}, "Beta", ""},
        {"Beta.app", {{"CFBundleIdentifier", "b"}, {"CFBundleName", "Alpha"}}, "Alpha", ""},
        {"Beta.app", {{"CFBundleIdentifier", "b"}, {"CFBundleDisplayName", "Shown"}, {"CFBundleName", "Alpha"}}, "Shown", ""},
        {"Beta.app", {{"CFBundleIdentifier", "b"}, {"CFBundleDisplayName", 7L}, {"CFBundleName", "Alpha"}}, "Alpha", ""},
        {"V.app", {{"CFBundleIdentifier", "v"}, {"CFBundleShortVersionString", ""}, {"CFBundleVersion", "12"}}, "V", ""},
        {"V.app", {{"CFBundleIdentifier", "v"}, {"CFBundleVersion", "12"}}, "V", "12"},
        {"V.app", {{"CFBundleIdentifier", "v"}, {"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "12"}}, "V", "2.1"},
        {"V.app", {{"CFBundleIdentifier", "v"}, {"CFBundleShortVersionString", 3L}, {"CFBundleVersion", "12"}}, "V", "12"},
        {"V.app", {{"CFBundleName", "V"}}, nullptr, nullptr},
        {"V.app", {{"CFBundleIdentifier", ""}}, nullptr, nullptr},
        {"V.app", {{"CFBundleIdentifier", 42L}}, nullptr, nullptr},
        {"Tool.APP", {{"CFBundleIdentifier", "t"}}, nullptr, nullptr},
        {"Tool.App", {{"CFBundleIdentifier", "t"}}, nullptr, nullptr},
    };
    for (BundleHome::Format format : {BundleHome::Format::xml, BundleHome::Format::binary}) {
        for (const auto& c : cases) {
            // Each case gets a new home because the cases reuse bundle names, and one must not
            // find the Info.plist of another.
            BundleHome home;
            std::string url = home.bundle(c.bundle, c.entries, format);
            auto app = AppInfo::read(url);
            SCOPED_TRACE(std::string(c.bundle) + (format == BundleHome::Format::xml ? " xml" : " binary"));
            // These bundles must not read as apps: the identifier is missing, empty or a number,
            // or the extension is not .app in lower case.
            if (!c.name) {
                EXPECT_FALSE(app);
                continue;
            }
            ASSERT_TRUE(app);
            EXPECT_EQ(app->url, url);
            EXPECT_EQ(app->name, c.name);
            EXPECT_EQ(app->version, c.version);
        }
    }
}

TEST(AppInfo, BundlesWithoutAReadableDictionaryAreNoApps) {
    BundleHome home;
    const struct {
        const char* info; // Info.plist contents; nullptr: no Info.plist at all
        const char* why;
    } cases[] = {
        {nullptr, "missing"},
        {"", "empty"},
        {"not a property list \x01\x02", "corrupt"},
        {"bplist00\xd1\x01\x02", "truncated binary"},
        {"<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>", "an array"},
        {"<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>", "cut short"},
    };
    for (const auto& c : cases) {
        std::string bundle = home.folder(std::string(c.why) + ".app");
        // A null pointer leaves the bundle without an Info.plist, while an empty string creates a
        // file of no bytes; the two are separate cases.
        if (c.info) home.file(std::string(c.why) + ".app/Contents/Info.plist", c.info);
        EXPECT_FALSE(AppInfo::read(bundle)) << c.why;
    }
    // A plain file carrying the extension has no Info.plist inside.
    EXPECT_FALSE(AppInfo::read(home.file("Notes.app", "x")));
    // Neither does a bundle whose Info.plist is a folder.
    home.folder("Odd.app/Contents/Info.plist");
    EXPECT_FALSE(AppInfo::read(home.path("Odd.app")));
}

namespace {

std::string repeated(const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

// Gives the lowest `width` bytes of the value, highest first: bigEndian(258, 4) is 00 00 01 02.
// The width must not exceed 8, as the shift would then pass the 64 bits of the value.
std::string bigEndian(std::uint64_t value, int width) {
    std::string bytes;
    for (int i = width - 1; i >= 0; --i) bytes += char(value >> (8 * i) & 0xFF);
    return bytes;
}

// A binary property list whose root is {"CFBundleIdentifier": "com.example.x", "k": object 4},
// followed by `rest` (objects 4 onwards), with 4-byte offsets and references.
std::string binaryInfo(const std::vector<std::string>& rest) {
    // Object 0 is the dictionary: its keys are objects 1 and 2 and its values objects 3 and 4, so
    // the first entry of `rest` becomes the value of k. Two literals are split before a C or c
    // because that letter is a hex digit and would be taken into the escape.
    std::vector<std::string> objects{"\xD2" + bigEndian(1, 4) + bigEndian(2, 4) + bigEndian(3, 4) + bigEndian(4, 4),
                                     "\x5F\x10\x12" "CFBundleIdentifier", "\x51k", "\x5D" "com.example.x"};
    objects.insert(objects.end(), rest.begin(), rest.end());
    std::string data = "bplist00", table;
    for (const std::string& object : objects) {
        // The offset is taken before the object is appended and counts from the start of the file,
        // so object 0 is at 8, right behind the header.
        table += bigEndian(data.size(), 4);
        data += object;
    }
    const std::size_t tableAt = data.size();
    // The file ends in a 32-byte trailer: six zero bytes, the widths of an offset and of a
    // reference, then the object count, the number of the root object and the start of the offset
    // table, each in 8 bytes.
    return data + table + std::string(6, '\0') + "\x04\x04" + bigEndian(objects.size(), 8) + bigEndian(0, 8) +
           bigEndian(tableAt, 8);
}

// Arrays from object 4 on, each naming the next one `width` times, the last one empty.
std::string nestedBinaryInfo(std::size_t depth, int width) {
    // Array i is object 4 + i and names object 4 + i + 1. Repeated references let a small file
    // describe a huge tree: 40 arrays of width 2 take 39 * 9 + 1 = 352 bytes, yet unfolding them
    // reaches the last one 2^39 times.
    std::vector<std::string> arrays;
    for (std::size_t i = 0; i + 1 < depth; ++i) {
        // The low four bits hold the number of elements, so width has to stay below 15; the value
        // 15 announces a separate length instead.
        std::string array(1, char(0xA0 | width));
        for (int j = 0; j < width; ++j) array += bigEndian(4 + i + 1, 4);
        arrays.push_back(std::move(array));
    }
    arrays.push_back("\xA0");
    return binaryInfo(arrays);
}

// Closes each array it opens, so the XML is well formed and the depth is the one thing that can
// make it unacceptable.
std::string nestedXmlInfo(std::size_t depth) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
           "<string>com.example.x</string><key>k</key>" + repeated("<array>", depth) + repeated("</array>", depth) +
           "</dict></plist>";
}

} // namespace

// Planted Info.plist files that would overflow the stack of the property-list library or make
// it expand shared objects without end are no apps; ordinary nesting still reads.
TEST(AppInfo, PropertyListsNestedBeyondReasonAreNoApps) {
    BundleHome home;
    // An identifier is present in each case, so the outcome depends on the value of k alone. The
    // first three show that a depth of 100 or a shared array is in itself no reason to refuse.
    const struct {
        const char* why;
        std::string info;
        bool isApp;
    } cases[] = {
        {"xml nested 100 deep", nestedXmlInfo(100), true},
        {"binary nested 100 deep", nestedBinaryInfo(100, 1), true},
        {"binary sharing one array", nestedBinaryInfo(3, 2), true},
        {"xml nested 200000 deep", nestedXmlInfo(200'000), false},
        {"xml left open 200000 deep",
         "<plist><dict><key>CFBundleIdentifier</key><string>x</string><key>k</key>" + repeated("<array>", 200'000), false},
        {"binary nested 200000 deep", nestedBinaryInfo(200'000, 1), false},
        {"binary of 40 arrays naming the next twice", nestedBinaryInfo(40, 2), false},
        {"binary array holding itself", binaryInfo({"\xA1" + bigEndian(4, 4)}), false},
    };
    // The array holding itself is object 4 naming object 4, so following its references never
    // comes to an end, however small the file.
    for (const auto& c : cases) {
        home.file(std::string(c.why) + ".app/Contents/Info.plist", c.info);
        const auto app = AppInfo::read(home.path(std::string(c.why) + ".app"));
        EXPECT_EQ(app.has_value(), c.isApp) << c.why;
        if (app) {
            EXPECT_EQ(app->bundleID, "com.example.x") << c.why;
        }
    }
}

TEST(AppInfo, ListsBundlesAndThoseOneFolderDownOnceEach) {
    BundleHome home;
    auto app = [&](const std::string& relative, const char* id) {
        home.bundle("Applications/" + relative, {{"CFBundleIdentifier", id}});
    };
    app("Editor.app", "com.example.editor");
    app("Utilities/Mover.app", "com.example.mover");
    app("Suite/Tools/Deep.app", "com.example.deep");          // two levels down: not looked for
    app(".Hidden.app", "com.example.hidden");
    app(".hidden/Tucked.app", "com.example.tucked");
    app("Tool.APP", "com.example.tool");
    app("Editor.app/Contents/Helper.app", "com.example.helper"); // inside a bundle: not looked at
    // The empty identifier makes this a bundle that is found in the folder but dropped when it is
    // read.
    app("Broken.app", "");
    home.file("Applications/Notes.app", "plain file");
    home.file("Applications/readme.txt", "text");
    home.folder("Empty");

    const std::string apps = home.path("Applications");
    auto listed = AppInfo::installed({apps});
    auto found = names(listed);
    // Sorted first, so the comparison does not depend on the order inside a folder.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Editor", "Mover"}));

    // The same folder again, under another spelling, adds nothing; a missing one neither.
    auto again = AppInfo::installed({apps, home.path("Applications/../Applications"), home.path("Empty"),
                                     home.path("Missing"), apps + "/readme.txt"});
    // Whole values are compared, in order, so the second spelling of the folder must not change
    // the paths in the list either.
    EXPECT_EQ(again, listed);
    EXPECT_TRUE(AppInfo::installed({}).empty());
}

TEST(AppInfo, ABundleReachedThroughALinkedFolderIsListedOnce) {
    BundleHome home;
    home.bundle("Applications/Editor.app", {{"CFBundleIdentifier", "com.example.editor"}});
    home.bundle("Applications/Utilities/Mover.app", {{"CFBundleIdentifier", "com.example.mover"}});
    home.folder("More");
    // A folder that links to itself, and one that links to the other application folder.
    ASSERT_EQ(::symlink(".", home.path("Applications/Loop").c_str()), 0);
    ASSERT_EQ(::symlink(home.path("Applications").c_str(), home.path("More/Everything").c_str()), 0);

    // Editor can be reached directly, through Loop and through More/Everything, so comparing paths
    // as plain text would list it three times.
    const auto listed = AppInfo::installed({home.path("Applications"), home.path("More")});
    auto found = names(listed);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Editor", "Mover"}));
}

TEST(AppInfo, ListsFoldersInTheOrderGiven) {
    BundleHome home;
    home.bundle("Applications/Zed.app", {{"CFBundleIdentifier", "z"}});
    home.bundle("More/Abc.app", {{"CFBundleIdentifier", "a"}});
    // The same bundle identifier in two places is two apps: only paths are de-duplicated.
    home.bundle("More/Zed Copy.app", {{"CFBundleIdentifier", "z"}});
    // More is given first although Applications was filled first and precedes it in the alphabet,
    // so the Zed of Applications has to come last.
    auto listed = AppInfo::installed({home.path("More"), home.path("Applications")});
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.back(), (AppInfo{home.path("Applications") + "/Zed.app", "z", "Zed", ""}));
}

TEST(AppInfo, BundlesReadSideBySideAreListedAsWhenReadInTurn) {
    BundleHome home;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "App" + std::to_string(i);
        home.bundle("Applications/" + name + ".app", {{"CFBundleIdentifier", "com.example." + name}, {"CFBundleExecutable", name}});
    }
    home.bundle("Applications/Utilities/Mover.app", {{"CFBundleIdentifier", "com.example.mover"}});
    home.bundle("Applications/Broken.app", {{"CFBundleIdentifier", ""}});
    home.file("Applications/readme.txt", "text");
    home.bundle("More/Last.app", {{"CFBundleIdentifier", "com.example.last"}, {"CFBundleExecutable", "Last"}});
    // Met after the real folder, but read first below: the path met first must still win.
    ASSERT_EQ(::symlink(home.path("Applications").c_str(), home.path("More/Everything").c_str()), 0);
    const std::vector<std::string> folders{home.path("Applications"), home.path("More")};

    // Last candidate first, on four threads at once.
    std::mutex lock;
    std::set<std::thread::id> readers;
    std::size_t asked = 0;
    // A loop has to call body once for each index below count and return only when all calls are
    // done. The second part comes from the jthreads, which join as the vector is destroyed at the
    // end of the lambda. The calls overlap, so body has to bear being run on several threads at
    // once.
    const AppInfo::Loop sideBySide = [&](std::size_t count, const std::function<void(std::size_t)>& body) {
        asked = count;
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                {
                    const std::lock_guard guard(lock);
                    // The threads stay joinable until the vector goes away, so no id can be reused
                    // in the meantime and the set has to reach four.
                    readers.insert(std::this_thread::get_id());
                }
                // Thread t takes every fourth index, counted from the end: with a count of 33,
                // thread 0 reads 32, 28, 24 and so on down to 0.
                for (std::size_t i = t; i < count; i += 4) body(count - 1 - i);
            });
        }
    };
    const auto together = AppInfo::listed(folders, sideBySide);
    const auto inTurn = AppInfo::listed(folders);

    EXPECT_EQ(readers.size(), 4u);
    EXPECT_GE(asked, 33u); // every bundle of both folders, the linked ones included
    // 30 numbered apps, Mover and Last. Broken is handed to the loop too, which is why at least 33
    // are asked for, but it has no identifier; the copies behind the link are duplicates.
    ASSERT_EQ(together.size(), 32u);
    ASSERT_EQ(together.size(), inTurn.size());
    std::vector<AppInfo> apps;
    for (std::size_t i = 0; i < together.size(); ++i) {
        // Compared position by position, so the order must not depend on which read finished
        // first.
        EXPECT_EQ(together[i].app, inTurn[i].app) << i;
        EXPECT_EQ(together[i].program, AppInfo::executablePath(together[i].app.url)) << together[i].app.url;
        // The linked copies are handed out before the real ones, so a list that kept whichever
        // came in first would hold paths under More/Everything.
        EXPECT_FALSE(together[i].app.url.starts_with(home.path("More/Everything"))) << together[i].app.url;
        apps.push_back(together[i].app);
    }
    EXPECT_EQ(apps, AppInfo::installed(folders));
    EXPECT_EQ(together.back().app.name, "Last");
    EXPECT_EQ(together.back().program, home.path("More/Last.app/Contents/MacOS/Last"));
}

TEST(BundlePath, TakesPathsApartLikeFileUrls) {
    // Extension and stem part at the last dot, so Tool.tar.gz gives gz and Tool.tar, while .app,
    // whose one dot comes first, has no extension. Standardizing drops single dots, doubled
    // slashes and a closing slash, and lets .. remove the part before it, but not climb above /. A
    // relative path stays relative.
    const struct {
        const char* path;
        const char* extension;
        const char* stem;
        const char* standardized;
    } cases[] = {
        {"/Applications/Notes Pro.app", "app", "Notes Pro", "/Applications/Notes Pro.app"},
        {"/Applications/Notes.app/", "app", "Notes", "/Applications/Notes.app"},
        {"/a/./b/../Tool.tar.gz", "gz", "Tool.tar", "/a/Tool.tar.gz"},
        {"/a/.app", "", ".app", "/a/.app"},
        {"/../x", "", "x", "/x"},
        {"a//b/../c", "", "c", "a/c"},
        {"/", "", "/", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BundlePath::extension(c.path), c.extension) << c.path;
        EXPECT_EQ(BundlePath::stem(c.path), c.stem) << c.path;
        EXPECT_EQ(BundlePath::standardized(c.path), c.standardized) << c.path;
    }
}

TEST(AppInfo, NamesItsProgramAndIconInsideTheBundleOnly) {
    // The program and icon values must be plain file names: one with a slash, or .. itself, gives
    // no path, as it could lead out of the bundle. An icon name without an extension gets .icns,
    // so AppIcon becomes AppIcon.icns, while Icon.png stays as it is.
    const struct {
        BundleHome::Entries entries;
        std::optional<std::string> executable; // relative to the bundle
        std::optional<std::string> icon;
    } cases[] = {
        {{{"CFBundleExecutable", "Editor"}, {"CFBundleIconFile", "AppIcon"}}, "Contents/MacOS/Editor", "Contents/Resources/AppIcon.icns"},
        {{{"CFBundleExecutable", "Editor Pro"}, {"CFBundleIconFile", "Icon.icns"}}, "Contents/MacOS/Editor Pro", "Contents/Resources/Icon.icns"},
        {{{"CFBundleIconFile", "Icon.png"}}, std::nullopt, "Contents/Resources/Icon.png"},
        {{{"CFBundleExecutable", "../../../bin/sh"}, {"CFBundleIconFile", "/etc/passwd"}}, std::nullopt, std::nullopt},
        {{{"CFBundleExecutable", ".."}, {"CFBundleIconFile", ""}}, std::nullopt, std::nullopt},
        {{{"CFBundleExecutable", 5L}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        BundleHome home;
        const std::string url = home.bundle("Editor.app", c.entries);
        // Cuts off the bundle's path and the slash behind it, and passes a missing path through as
        // missing, so either can be compared with the table.
        const auto relative = [&](const std::optional<std::string>& path) -> std::optional<std::string> {
            if (!path) return std::nullopt;
            return path->substr(url.size() + 1);
        };
        EXPECT_EQ(relative(AppInfo::executablePath(url)), c.executable);
        EXPECT_EQ(relative(AppInfo::iconPath(url)), c.icon);
    }
    BundleHome home;
    // Without a bundle there is no Info.plist to name a program, and the answer is an empty
    // optional.
    EXPECT_EQ(AppInfo::executablePath(home.path("Missing.app")), std::nullopt);
}
