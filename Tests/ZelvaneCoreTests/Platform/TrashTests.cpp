#include "ZelvaneCore/Platform/Trash.h"
#include "ZelvaneCore/Platform/ItemRemoval.h"
#include "Fixtures/PrivateMounts.h"
#include "Fixtures/TempFolder.h"
#include "Fixtures/VerifiedDeletion.h"
#include "ZelvaneCore/Text/PathText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

using namespace zelvane;
namespace fs = std::filesystem;

namespace {
void touch(const std::string& path, const std::string& text = "x") {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}
} // namespace

TEST(Trash, MovesItemsWithTheirRecords) {
    const fixtures::TempFolder temp;
    const std::string trash = temp / "data/Trash";
    const std::string file = temp / "home/report 2024.txt";
    const std::string folder = temp / "home/project";
    touch(file, "hello");
    touch(folder + "/src/main.c");
    const double when = 1'700'000'000;

    const auto first = Trash::move(file, trash, when);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.trashedPath, trash + "/files/report 2024.txt");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(fixtures::fileContents(first.trashedPath), "hello");
    const std::string record = fixtures::fileContents(trash + "/info/report 2024.txt.trashinfo");
    EXPECT_EQ(record.substr(0, 13 + 5), "[Trash Info]\nPath=");
    EXPECT_NE(record.find("Path=" + Trash::encodedPath(file) + "\n"), std::string::npos);
    EXPECT_NE(record.find("%20"), std::string::npos);
    EXPECT_NE(record.find("\nDeletionDate=2023-11-1"), std::string::npos);

    const auto whole = Trash::move(folder, trash, when);
    ASSERT_TRUE(whole.ok);
    EXPECT_TRUE(fs::exists(trash + "/files/project/src/main.c"));

    // The same name again gets a name of its own; its record says where it came from.
    touch(file, "second");
    const auto again = Trash::move(file, trash, when);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.trashedPath, trash + "/files/report 2024.txt.2");
    EXPECT_TRUE(fs::exists(trash + "/info/report 2024.txt.2.trashinfo"));
    EXPECT_EQ(fixtures::fileContents(first.trashedPath), "hello");

    // Items another program left in the trash without a record keep their names: a file, and
    // an empty folder, which a plain move of a folder would have replaced.
    touch(trash + "/files/orphan.txt", "theirs");
    fs::create_directories(trash + "/files/drafts");
    touch(temp / "home/orphan.txt", "mine");
    touch(temp / "home/drafts/new.txt", "mine");
    for (const char* name : {"orphan.txt", "drafts"}) {
        SCOPED_TRACE(name);
        const auto moved = Trash::move(temp / "home/" + name, trash, when);
        ASSERT_TRUE(moved.ok) << moved.error;
        EXPECT_EQ(moved.trashedPath, trash + "/files/" + name + ".2");
        EXPECT_FALSE(fs::exists(trash + "/info/" + name + ".trashinfo"));
        EXPECT_TRUE(fs::exists(trash + "/info/" + name + ".2.trashinfo"));
    }
    EXPECT_EQ(fixtures::fileContents(trash + "/files/orphan.txt"), "theirs");
    EXPECT_TRUE(fs::is_empty(trash + "/files/drafts"));
    EXPECT_EQ(fixtures::fileContents(trash + "/files/drafts.2/new.txt"), "mine");
}

TEST(Trash, ATrashThatCannotBeMadeLeavesTheItemWhereItWas) {
    const fixtures::TempFolder temp;
    const std::string blocked = temp / "data/Trash";
    touch(blocked, "not a folder");
    const std::string file = temp / "home/keep.txt";
    touch(file, "still here");
    const auto result = Trash::move(file, blocked, 0);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(fixtures::fileContents(file), "still here");

    const auto missing = Trash::move(temp / "home/never", temp / "data2/Trash", 0);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(Trash::move("relative/path", temp / "data2/Trash", 0).ok);
}

// The Trash cannot go into itself: neither it, nor a folder on its way, nor a folder inside it
// moves, no record is left behind, and the failure says so rather than "Invalid argument".
TEST(Trash, TheTrashAndWhatHoldsItStayWhereTheyAre) {
    const fixtures::TempFolder temp;
    const std::string trash = temp / "data/share/Trash";
    touch(trash + "/files/old.txt", "trashed before");
    touch(trash + "/info/old.txt.trashinfo", "[Trash Info]\n");
    for (const std::string item : {trash, temp / "data/share", temp / "data", trash + "/files"}) {
        SCOPED_TRACE(item);
        const auto result = Trash::move(item, trash, 0);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.holdsTrash);
        EXPECT_EQ(fixtures::fileContents(trash + "/files/old.txt"), "trashed before");
        std::vector<std::string> records;
        for (const auto& entry : fs::directory_iterator(trash + "/info")) records.push_back(entry.path().filename());
        EXPECT_EQ(records, std::vector<std::string>{"old.txt.trashinfo"});
    }
    // A neighbour of the Trash goes as any item does.
    touch(temp / "data/share/notes.txt");
    const auto neighbour = Trash::move(temp / "data/share/notes.txt", trash, 0);
    EXPECT_TRUE(neighbour.ok);
    EXPECT_FALSE(neighbour.holdsTrash);
}

// Nothing that lies in the Trash goes into it again: the records folder would take every record
// with it, and a trashed item would lose its record to a new one. Deleting it for good works.
TEST(Trash, NothingInTheTrashGoesIntoItAgain) {
    const fixtures::TempFolder temp;
    const std::string trash = temp / "data/share/Trash";
    touch(trash + "/files/old.txt", "trashed before");
    touch(trash + "/files/folder/inner.txt", "inside a trashed folder");
    touch(trash + "/info/old.txt.trashinfo", "[Trash Info]\n");
    touch(trash + "/info/folder.trashinfo", "[Trash Info]\n");
    const auto listing = [&](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing(trash);
    for (const std::string item : {trash + "/info", trash + "/files/old.txt", trash + "/info/old.txt.trashinfo",
                                   trash + "/files/folder/inner.txt"}) {
        SCOPED_TRACE(item);
        const auto result = Trash::move(item, trash, 0);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.inTrash);
        EXPECT_FALSE(result.holdsTrash);
        EXPECT_EQ(listing(trash), before);
        EXPECT_EQ(ItemRemoval::toTrash(item, trash, 0, {}).reason(), "Already in the Trash");
    }
    const auto forGood = ItemRemoval::permanently(trash + "/files/old.txt", {});
    EXPECT_TRUE(forGood.ok) << forGood.reason();
    EXPECT_FALSE(fs::exists(trash + "/files/old.txt"));
    // A folder beside the Trash, with a name like its own, is no part of it.
    touch(temp / "data/share/Trash-notes/a.txt");
    EXPECT_TRUE(Trash::move(temp / "data/share/Trash-notes/a.txt", trash, 0).ok);
}

TEST(Trash, EncodesEveryByteButThePlainOnes) {
    EXPECT_EQ(Trash::encodedPath("/a b/c%d"), "/a%20b/c%25d");
    EXPECT_EQ(Trash::encodedPath("/r\xe9sum\xe9\n"), "/r%E9sum%E9%0A");
    EXPECT_EQ(Trash::encodedPath("/A-z_0.9~"), "/A-z_0.9~");
}

namespace {

// The process's home for one test, as a root shell that kept a user's home sets it.
class ScopedHome {
public:
    explicit ScopedHome(const std::string& home) {
        if (const char* now = std::getenv("HOME")) before_ = now;
        ::setenv("HOME", home.c_str(), 1);
    }
    ~ScopedHome() {
        if (before_) ::setenv("HOME", before_->c_str(), 1);
        else ::unsetenv("HOME");
    }

private:
    std::optional<std::string> before_;
};

} // namespace

// The home trash is written as every file below the home: a link at any level from the home
// down is refused, with nothing written where it leads and the item kept where it was; a home
// that does not exist is not made. The data folder the user chose elsewhere is taken as given.
TEST(Trash, TheHomeTrashIsReachedWithoutFollowingLinks) {
    const struct {
        const char* what;
        std::string planted; // below the home, a link to "outside" (or to nothing)
        bool dangling;
        std::string refused; // below the temporary folder; empty: the move succeeds
    } cases[] = {
        {"the data folder's parent", ".local", false, "home/.local is a symbolic link"},
        {"the data folder", ".local/share", false, "home/.local/share is a symbolic link"},
        {"the trash", ".local/share/Trash", false, "home/.local/share/Trash is a symbolic link"},
        {"a dangling trash", ".local/share/Trash", true, "home/.local/share/Trash is a symbolic link"},
        {"its files", ".local/share/Trash/files", false, "home/.local/share/Trash/files is a symbolic link"},
        {"its records", ".local/share/Trash/info", false, "home/.local/share/Trash/info is a symbolic link"},
        {"a record's name", ".local/share/Trash/info/notes.txt.trashinfo", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fixtures::TempFolder temp;
        const ScopedHome home(temp / "home");
        const std::string planted = temp / ("home/" + c.planted);
        fs::create_directories(fs::path(planted).parent_path());
        fs::create_directories(temp / "outside");
        fs::create_symlink(c.dangling ? temp / "outside/nothing" : temp / "outside", planted);
        const std::string file = temp / "home/notes.txt";
        touch(file, "kept");
        const auto result = Trash::move(file, temp / "home/.local/share/Trash", 0);
        EXPECT_TRUE(fs::is_empty(temp / "outside"));
        if (c.refused.empty()) {
            ASSERT_TRUE(result.ok) << result.error;
            EXPECT_EQ(result.trashedPath, temp / "home/.local/share/Trash/files/notes.txt.2");
            EXPECT_TRUE(fs::is_symlink(planted));
            continue;
        }
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.trashRefusal, temp / c.refused);
        EXPECT_EQ(fixtures::fileContents(file), "kept");
    }

    // A home that does not exist is not made, and the item is kept with the reason; the
    // reason is not taken for the item being gone.
    const fixtures::TempFolder temp;
    const std::string file = temp / "elsewhere/notes.txt";
    touch(file, "kept");
    {
        const ScopedHome home(temp / "gone/home");
        const auto outcome = ItemRemoval::toTrash(file, temp / "gone/home/.local/share/Trash", 0, {});
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(outcome.vanished());
        EXPECT_EQ(outcome.reason(), "The Trash cannot be used: " + (temp / "gone/home") + " does not exist");
    }
    EXPECT_FALSE(fs::exists(temp / "gone"));
    EXPECT_EQ(fixtures::fileContents(file), "kept");

    // A data folder chosen outside the home is taken as given, also through a link; below it
    // nothing is followed.
    fs::create_directories(temp / "real");
    fs::create_directory_symlink(temp / "real", temp / "data");
    const auto linked = Trash::move(file, temp / "data/Trash", 0);
    ASSERT_TRUE(linked.ok) << linked.error;
    EXPECT_TRUE(fs::exists(temp / "real/Trash/files/notes.txt"));
    EXPECT_TRUE(fs::exists(temp / "real/Trash/info/notes.txt.trashinfo"));
    fs::create_directories(temp / "outside");
    fs::create_directories(temp / "data2");
    fs::create_directory_symlink(temp / "outside", temp / "data2/Trash");
    touch(file);
    const auto trashLink = Trash::move(file, temp / "data2/Trash", 0);
    EXPECT_FALSE(trashLink.ok);
    EXPECT_EQ(trashLink.trashRefusal, (temp / "data2/Trash") + " is a symbolic link");
    EXPECT_TRUE(fs::is_empty(temp / "outside"));
}

// A root shell that kept a user's home: the trash it makes there is the user's, its folders of
// the usual modes, so the user can still reach and empty it.
TEST(Trash, AsRootTheHomeTrashMadeIsTheHomesOwners) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
    const fixtures::TempFolder temp;
    fs::create_directories(temp / "home");
    ASSERT_EQ(::chown((temp / "home").c_str(), 65534, 65534), 0);
    const ScopedHome home(temp / "home");
    const mode_t mask = ::umask(022);
    touch(temp / "home/notes.txt");
    const auto result = Trash::move(temp / "home/notes.txt", temp / "home/.local/share/Trash", 0);
    ::umask(mask);
    ASSERT_TRUE(result.ok) << result.error;
    const struct {
        const char* path;
        mode_t mode;
    } made[] = {
        {"home/.local", 0755}, {"home/.local/share", 0755}, {"home/.local/share/Trash", 0700},
        {"home/.local/share/Trash/files", 0700}, {"home/.local/share/Trash/info", 0700},
        {"home/.local/share/Trash/info/notes.txt.trashinfo", 0600},
    };
    for (const auto& m : made) {
        struct stat status {};
        ASSERT_EQ(::lstat((temp / m.path).c_str(), &status), 0) << m.path;
        EXPECT_EQ(status.st_uid, 65534u) << m.path;
        EXPECT_EQ(status.st_gid, 65534u) << m.path;
        EXPECT_EQ(status.st_mode & 07777, m.mode) << m.path;
    }
}

TEST(Trash, NamesTooLongForTheirRecordAreShortened) {
    const fixtures::TempFolder temp;
    const std::string trash = temp / "data/Trash";
    const std::string wide = std::string(240, 'a') + ".txt";
    std::string accented;
    for (int i = 0; i < 127; ++i) accented += "\xc3\xa9"; // 254 bytes of "é"
    for (const std::string& name : {wide, accented, wide}) {
        const std::string file = temp / ("home/" + name);
        touch(file, name);
        const auto result = Trash::move(file, trash, 0);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_FALSE(fs::exists(file));
        const std::string kept(PathText::lastPathComponent(result.trashedPath));
        EXPECT_LE(kept.size() + std::string(".trashinfo").size(), 255u);
        EXPECT_EQ(fixtures::fileContents(result.trashedPath), name);
        const std::string record = fixtures::fileContents(trash + "/info/" + kept + ".trashinfo");
        EXPECT_NE(record.find("Path=" + Trash::encodedPath(file) + "\n"), std::string::npos);
        // A character is never cut in half.
        if (name == accented) {
            EXPECT_EQ(kept.size() % 2, 0u) << kept;
        }
    }
}

namespace {
std::string mountVolume(const std::string& where) { return fixtures::mountScratchVolume(where); }

std::string expect(bool condition, const std::string& what) { return condition ? "" : what + "\n"; }

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}
} // namespace

TEST(Trash, ItemsOnAnotherVolumeGoToThatVolumesTrash) {
    const fixtures::TempFolder temp;
    const std::string home = temp / "data/Trash";
    // Someone else's folder: one of ours given away when we may, else a system folder.
    std::string theirs = "/usr";
    if (::getuid() == 0) {
        theirs = temp / "theirs";
        fs::create_directories(theirs);
        ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
    }
    const auto answer = fixtures::inPrivateMounts([&] {
        const std::string uid = std::to_string(::getuid());
        std::string failures;
        // No shared trash: a trash of our own at the top of the volume, with relative records.
        const std::string plain = temp / "plain";
        if (auto error = mountVolume(plain); !error.empty()) return error;
        const std::string odd = "-n\nam%e \xff";
        touch(plain + "/docs/" + odd, "odd");
        touch(plain + "/docs/folder/inner.txt");
        const auto first = Trash::move(plain + "/docs/" + odd, home, 0);
        const auto folder = Trash::move(plain + "/docs/folder", home, 0);
        const std::string own = plain + "/.Trash-" + uid;
        failures += expect(first.ok && first.trashedPath == own + "/files/" + odd, "own trash: " + first.trashedPath);
        failures += expect(folder.ok && fs::exists(own + "/files/folder/inner.txt"), "folder into own trash");
        failures += expect((modeOf(own) & 07777) == 0700, "own trash mode");
        const std::string record = fixtures::fileContents(own + "/info/" + odd + ".trashinfo");
        failures += expect(record.rfind("[Trash Info]\nPath=docs/-n%0Aam%25e%20%FF\nDeletionDate=", 0) == 0, record);
        failures += expect(!fs::exists(home), "home trash untouched");

        // A shared trash with the sticky bit: our own folder in it.
        const std::string shared = temp / "shared";
        if (auto error = mountVolume(shared); !error.empty()) return error;
        fs::create_directories(shared + "/.Trash");
        ::chmod((shared + "/.Trash").c_str(), 01777);
        touch(shared + "/two.txt");
        const auto second = Trash::move(shared + "/two.txt", home, 0);
        failures += expect(second.ok && second.trashedPath == shared + "/.Trash/" + uid + "/files/two.txt",
                           "shared trash: " + second.trashedPath);
        failures += expect((modeOf(shared + "/.Trash/" + uid) & 07777) == 0700, "shared trash mode");
        failures += expect(fixtures::fileContents(shared + "/.Trash/" + uid + "/info/two.txt.trashinfo")
                               .find("\nPath=two.txt\n") != std::string::npos,
                           "shared trash record");

        // A shared trash without the sticky bit, a link posing as one, or a folder in it that
        // is not ours: our own trash beside it instead.
        const std::string loose = temp / "loose";
        const std::string linked = temp / "linked";
        const std::string foreign = temp / "foreign";
        for (const auto& volume : {loose, linked, foreign})
            if (auto error = mountVolume(volume); !error.empty()) return error;
        fs::create_directories(loose + "/.Trash");
        ::chmod((loose + "/.Trash").c_str(), 0777);
        fs::create_directories(linked + "/real");
        ::chmod((linked + "/real").c_str(), 01777);
        fs::create_directory_symlink(linked + "/real", linked + "/.Trash");
        fs::create_directories(foreign + "/.Trash/" + uid);
        ::chmod((foreign + "/.Trash").c_str(), 01777);
        // A folder another user made there first, shown read-only.
        const std::string claimed = foreign + "/.Trash/" + uid;
        const bool bound = ::mount(theirs.c_str(), claimed.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
                           ::mount(nullptr, claimed.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        for (const auto& volume : {loose, linked, foreign}) {
            if (volume == foreign && !bound) continue;
            touch(volume + "/three.txt");
            const auto result = Trash::move(volume + "/three.txt", home, 0);
            failures += expect(result.ok && result.trashedPath == volume + "/.Trash-" + uid + "/files/three.txt",
                               volume + ": " + result.trashedPath);
        }

        // Our own trash's name taken by a link: refused, and the item stays where it was.
        const std::string taken = temp / "taken";
        if (auto error = mountVolume(taken); !error.empty()) return error;
        fs::create_directories(taken + "/decoy");
        fs::create_directory_symlink(taken + "/decoy", taken + "/.Trash-" + uid);
        touch(taken + "/four.txt", "four");
        const auto refused = Trash::move(taken + "/four.txt", home, 0);
        failures += expect(!refused.ok && fixtures::fileContents(taken + "/four.txt") == "four", "link refused");
        failures += expect(fs::is_empty(taken + "/decoy"), "nothing written through the link");
        // A refusal gives the system's reason why the volume has no trash for us.
        failures += expect(refused.error == ENOTDIR, "link refused for " + std::string(std::strerror(refused.error)));
        const std::string readOnly = temp / "read-only";
        if (auto error = mountVolume(readOnly); !error.empty()) return error;
        touch(readOnly + "/five.txt", "five");
        if (::mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return std::string("remount");
        const auto unwritable = Trash::move(readOnly + "/five.txt", home, 0);
        failures += expect(!unwritable.ok && unwritable.error == EROFS,
                           "read-only volume refused for " + std::string(std::strerror(unwritable.error)));
        failures += expect(fixtures::fileContents(readOnly + "/five.txt") == "five", "the read-only item stays");
        return failures;
    });
    if (!answer) GTEST_SKIP() << "no user namespaces to mount a second volume in";
    EXPECT_EQ(*answer, "");
}

namespace {
// Every path below `folder`, the volumes mounted there included, sorted.
std::vector<std::string> everythingBelow(const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool isAtOrBelow(const std::string& path, const std::string& item) {
    return path == item || path.starts_with(item + "/");
}

// The record of an item right in a trash's `files`; empty for any other item.
std::string recordOf(const std::string& item) {
    const fs::path path(item);
    if (path.parent_path().filename() != "files") return {};
    return (path.parent_path().parent_path() / "info" / (path.filename().string() + ".trashinfo")).string();
}

} // namespace

// None of the user's trashes, no folder in one, nothing in one goes into a Trash, whichever trash
// the volume's next item would go into: the home trash, and `.Trash-UID` and `.Trash/UID` at the
// top of every volume, the home's own included. Each is still deleted for good, and an item right
// in a trash's `files` takes its record with it, also when root's own deletion mode deletes it.
TEST(Trash, NothingInAnyOfTheUsersTrashesGoesIntoATrash) {
    const fixtures::TempFolder temp;
    const auto answer = fixtures::inPrivateMounts([&] {
        const std::string plain = temp / "plain", shared = temp / "shared", homeVolume = temp / "home-volume";
        for (const auto& volume : {plain, shared, homeVolume})
            if (auto error = mountVolume(volume); !error.empty()) return error;
        ::setenv("HOME", (homeVolume + "/home").c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        const std::string home = Trash::homeTrash();
        const std::string own = "/.Trash-" + std::to_string(::getuid());
        const std::string inShared = "/.Trash/" + std::to_string(::getuid());
        // On every volume the user's own trash with a trashed file and folder; beside it, but on
        // the plain volume, a shared trash with the user's folder in it.
        const auto plant = [&] {
            for (const auto& volume : {plain, shared, homeVolume}) {
                for (const auto& entry : fs::directory_iterator(volume)) fs::remove_all(entry.path());
                for (const char* item : {"/files/old.txt", "/files/album/photo.jpg", "/info/old.txt.trashinfo",
                                         "/info/album.trashinfo"})
                    touch(volume + own + item);
                if (volume == plain) continue;
                fs::create_directories(volume + "/.Trash");
                ::chmod((volume + "/.Trash").c_str(), 01777);
                touch(volume + inShared + "/files/kept.txt");
                touch(volume + inShared + "/info/kept.txt.trashinfo");
            }
            touch(home + "/files/notes.txt");
            touch(home + "/info/notes.txt.trashinfo");
        };
        const std::string itself = "The Trash cannot be moved into itself";
        const std::string another = "A Trash cannot be moved into another Trash";
        const std::string already = "Already in the Trash";
        const struct {
            std::string item;
            std::string reason;
        } cases[] = {
            // No shared trash: the user's own trash is the one the volume's items go into.
            {plain + own, itself},
            {plain + own + "/files", itself},
            {plain + own + "/info", already},
            {plain + own + "/files/old.txt", already},
            {plain + own + "/info/old.txt.trashinfo", already},
            // The shared trash takes the volume's items; the user's own trash stays theirs.
            {shared + own, another},
            {shared + own + "/files", already},
            {shared + own + "/info", already},
            {shared + own + "/files/old.txt", already},
            {shared + own + "/files/album", already},
            {shared + own + "/files/album/photo.jpg", already},
            {shared + own + "/info/old.txt.trashinfo", already},
            {shared + inShared, itself},
            {shared + inShared + "/info", already},
            {shared + inShared + "/files/kept.txt", already},
            // The home's volume: its items go into the home trash, and its top's trashes are the
            // user's too.
            {homeVolume + own, another},
            {homeVolume + own + "/files/old.txt", already},
            {homeVolume + inShared, another},
            {homeVolume + inShared + "/files/kept.txt", already},
            {home, itself},
            {home + "/info", already},
            {home + "/files/notes.txt", already},
        };
        std::string failures;
        for (const auto& c : cases) {
            plant();
            const auto before = everythingBelow(temp.path());
            const auto refused = ItemRemoval::toTrash(c.item, home, 0, {});
            failures += expect(!refused.ok && refused.reason() == c.reason,
                               c.item + ": " + (refused.ok ? "moved" : refused.reason()));
            failures += expect(everythingBelow(temp.path()) == before, c.item + ": the trashes changed");

            const auto forGood = ItemRemoval::permanently(c.item, {});
            const std::string record = recordOf(c.item);
            std::vector<std::string> left;
            std::copy_if(before.begin(), before.end(), std::back_inserter(left),
                         [&](const std::string& path) { return !isAtOrBelow(path, c.item) && path != record; });
            failures += expect(forGood.ok, c.item + ": not deleted for good: " + forGood.reason());
            failures += expect(everythingBelow(temp.path()) == left,
                               c.item + ": deleted for good, " + (record.empty() ? "something else went" : "its record stayed"));
        }

        // Root's own deletion mode takes the record as well.
        plant();
        const std::string item = shared + own + "/files/album";
        const auto identity = ItemRemoval::identify(item);
        const std::string said = identity ? fixtures::verifiedDeletionAnswer({item, *identity}) : "not found";
        failures += expect(said.starts_with("1\tdeleted"), "root: " + said);
        failures += expect(!fs::exists(item) && !fs::exists(recordOf(item)), "root left the record");
        failures += expect(fs::exists(shared + own + "/info/old.txt.trashinfo"), "root took another record");

        // A folder that only bears a trash's names is none: its items go into the Trash, and one
        // deleted for good leaves the file named like its record alone.
        for (const char* name : {"a.txt", "b.txt"}) {
            touch(plain + "/project/files/" + name);
            touch(plain + "/project/info/" + name + ".trashinfo");
        }
        failures += expect(ItemRemoval::toTrash(plain + "/project/files/a.txt", home, 0, {}).ok, "look-alike refused");
        failures += expect(ItemRemoval::permanently(plain + "/project/files/b.txt", {}).ok &&
                               fs::exists(plain + "/project/info/b.txt.trashinfo"),
                           "a look-alike's file went with the item");
        return failures;
    });
    if (!answer) GTEST_SKIP() << "no user namespaces to mount a second volume in";
    EXPECT_EQ(*answer, "");
}
