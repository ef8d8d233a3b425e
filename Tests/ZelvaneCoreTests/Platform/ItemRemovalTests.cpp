#include "ZelvaneCore/Platform/ItemRemoval.h"
#include "ZelvaneCore/Platform/DeletionRequest.h"
#include "ZelvaneCore/Platform/Trash.h"
#include "Fixtures/DeepFolders.h"
#include "Fixtures/DiskFixture.h"
#include "Fixtures/PinnedFolder.h"
#include "Fixtures/PrivateMounts.h"
#include "Fixtures/VerifiedDeletion.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace zelvane;
using namespace zelvane::fixtures;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

std::string expect(bool condition, const std::string& what) { return condition ? "" : what + "\n"; }

ItemRemoval::Identity identityOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace

TEST(ItemRemoval, FindsAMountAtOrBelowAnItem) {
    const std::vector<std::string> points{"/", "/proc", "/srv/data/usb", "/srv/database", "/srv/dat a/x"};
    const struct {
        const char* path;
        std::optional<std::string> held;
    } cases[] = {
        {"/srv/data", "/srv/data/usb"},     // below it
        {"/srv/data/usb", "/srv/data/usb"}, // the item is the mount point itself
        {"/srv/dat", std::nullopt},         // a name that merely starts the same
        {"/srv/data/usb2", std::nullopt},
        {"/srv/dat a", "/srv/dat a/x"},
        {"/home/someone", std::nullopt},    // "/" holds everything and counts for nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ItemRemoval::mountWithin(c.path, points), c.held);
    }
}

TEST(ItemRemoval, MountsAreMatchedWhereLinksReallyLead) {
    const ScratchTree tree;
    tree.write("real/disk/file", "x");
    tree.symlink("through", tree.at("real"));
    const std::vector<std::string> points{tree.at("real/disk")};
    EXPECT_EQ(ItemRemoval::mountWithin(tree.at("through"), points), std::nullopt); // the link alone is a file
    tree.write("real/inner/keep", "x");
    const std::vector<std::string> nested{tree.at("real/inner/disk")};
    EXPECT_EQ(ItemRemoval::mountWithin(tree.at("through/inner"), nested), tree.at("real/inner/disk"));
}

TEST(ItemRemoval, RemovesForGoodWithoutFollowingLinks) {
    const ScratchTree tree;
    const std::string outside = tree.write("outside/precious", "keep me");
    tree.write("item/a/b/c.txt", "c");
    tree.write("item/top.txt", "t");
    tree.symlink("item/a/to-outside", tree.at("outside"));
    tree.symlink("item/dangling", tree.at("nowhere"));
    const auto removed = ItemRemoval::permanently(tree.at("item"), {});
    ASSERT_TRUE(removed.ok) << removed.reason();
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree.at("item"))));
    EXPECT_EQ(fileContents(outside), "keep me");

    // A folder on the way swapped for a link: the path no longer leads where it did.
    tree.write("real/victim.txt", "v");
    tree.symlink("swapped", tree.at("real"));
    const auto through = ItemRemoval::permanently(tree.at("swapped/victim.txt"), {});
    EXPECT_FALSE(through.ok);
    EXPECT_EQ(fileContents(tree.at("real/victim.txt")), "v");

    // Paths that do not say plainly where they go are refused.
    for (const auto& odd : {"relative/x"s, tree.at("real/../real/victim.txt"), tree.at("real/./victim.txt"),
                            tree.at("real//victim.txt"), tree.at("real/"), "/"s}) {
        SCOPED_TRACE(odd);
        EXPECT_FALSE(ItemRemoval::permanently(odd, {}).ok);
    }
    EXPECT_TRUE(fs::exists(tree.at("real/victim.txt")));
}

TEST(ItemRemoval, RemovesOnlyTheFileThatWasConfirmed) {
    const ScratchTree tree;
    const std::string path = tree.write("item.txt", "first");
    const auto confirmed = ItemRemoval::identify(path);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(*confirmed, identityOf(path));
    // Made while the first still exists, so it cannot get the first one's inode.
    tree.write("replacement", "second");
    fs::rename(tree.at("replacement"), path);
    const auto refused = ItemRemoval::permanently(path, {}, *confirmed);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, ESTALE);
    EXPECT_EQ(fileContents(path), "second");
    EXPECT_TRUE(ItemRemoval::permanently(path, {}, identityOf(path)).ok);

    tree.write("real/x", "x");
    tree.symlink("link", tree.at("real"));
    EXPECT_EQ(ItemRemoval::identify(tree.at("link/x")), std::nullopt);
    EXPECT_EQ(ItemRemoval::identify(tree.at("link")), identityOf(tree.at("link"))); // the link itself
}

TEST(ItemRemoval, RemovesAFolderOfAnyDepthWithAFewDescriptors) {
    // Once by this process, once by root's own deletion mode of the program, which inherits the
    // lowered limit.
    const ScratchTree tree;
    nest(tree.at("deep"), 3000);
    nest(tree.at("deep for root"), 3000);
    const DeletionRequest::Target target{tree.at("deep for root"), identityOf(tree.at("deep for root"))};
    ItemRemoval::Outcome removed;
    std::string answer;
    {
        const FewDescriptors few(20);
        removed = ItemRemoval::permanently(tree.at("deep"), {});
        answer = verifiedDeletionAnswer(target);
    }
    EXPECT_TRUE(removed.ok) << removed.reason();
    EXPECT_FALSE(removed.partly);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree.at("deep"))));
    EXPECT_EQ(answer, "1\tdeleted\tfreed=0\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree.at("deep for root"))));
    // Tidied up with the usual limit when the test failed.
    for (const char* left : {"deep", "deep for root"}) ItemRemoval::permanently(tree.at(left), {});
}

TEST(ItemRemoval, AFolderThatCannotBeEmptiedIsPartlyRemoved) {
    const ScratchTree tree;
    tree.write("item/a.txt", "a");
    tree.write("item/b/c.txt", "c");
    tree.write("item/pinned/kept.txt", "kept");
    PinnedFolder pin(tree.at("item/pinned"));
    if (!pin.holds()) GTEST_SKIP() << "no way to keep a file from being removed here";
    const auto outcome = ItemRemoval::permanently(tree.at("item"), {});
    pin.release();
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.partly);
    EXPECT_TRUE(outcome.error == EPERM || outcome.error == EACCES) << outcome.reason();
    EXPECT_EQ(fileContents(tree.at("item/pinned/kept.txt")), "kept");

    // Nothing removed before it stopped is not "partly".
    const auto again = [&] {
        PinnedFolder stillPinned(tree.at("item/pinned"));
        return ItemRemoval::permanently(tree.at("item/pinned"), {});
    }();
    EXPECT_FALSE(again.ok);
    EXPECT_FALSE(again.partly);
}

TEST(ItemRemoval, OnlyTheChosenItemGoesToTheTrash) {
    const ScratchTree tree;
    const std::string trash = tree.at("data/Trash");
    const std::string chosen = tree.write("home/docs/report.txt", "mine");
    const std::string outside = tree.write("outside/report.txt", "not mine");
    const auto identity = ItemRemoval::identify(chosen);
    ASSERT_TRUE(identity);

    // A folder on the way swapped for a link to a folder holding a file of the same name.
    fs::rename(tree.at("home/docs"), tree.at("home/docs.moved"));
    tree.symlink("home/docs", tree.at("outside"));
    for (const auto& expected : {std::optional<ItemRemoval::Identity>(), identity}) {
        const auto refused = ItemRemoval::toTrash(chosen, trash, 0, {}, expected);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.reason(), "Changed since it was chosen");
    }
    EXPECT_FALSE(Trash::move(chosen, trash, 0).ok);
    EXPECT_EQ(fileContents(outside), "not mine");
    EXPECT_FALSE(fs::exists(trash + "/files/report.txt"));

    // Another file moved over the chosen one, at the very path.
    fs::remove(tree.at("home/docs"));
    fs::rename(tree.at("home/docs.moved"), tree.at("home/docs"));
    tree.write("home/newer", "newer");
    fs::rename(tree.at("home/newer"), chosen);
    const auto replaced = ItemRemoval::toTrash(chosen, trash, 0, {}, identity);
    EXPECT_FALSE(replaced.ok);
    EXPECT_EQ(fileContents(chosen), "newer");

    // The file itself goes, with its record written first.
    const auto moved = ItemRemoval::toTrash(chosen, trash, 0, {}, ItemRemoval::identify(chosen));
    ASSERT_TRUE(moved.ok) << moved.reason();
    EXPECT_EQ(fileContents(trash + "/files/report.txt"), "newer");
    EXPECT_TRUE(fs::exists(trash + "/info/report.txt.trashinfo"));
}

TEST(ItemRemoval, NothingOnAnotherFileSystemBelowAnItemIsTouched) {
    const ScratchTree tree;
    const auto answer = inPrivateMounts([&] {
        std::string failures;
        // A scratch disk and a bind mount of a folder of this very disk, under a folder.
        const std::string item = tree.at("item");
        tree.write("item/own.txt", "own");
        if (auto error = mountScratchVolume(item + "/usb"); !error.empty()) return error;
        tree.write("item/usb/big.bin", std::string(5'000'000, 'u'));
        tree.write("elsewhere/kept.txt", "kept");
        if (auto error = bindMount(tree.at("elsewhere"), tree.at("other/bound")); !error.empty()) return error;
        tree.write("other/own.txt", "own");

        // The mount table names the mount: nothing is removed, and the reason says why.
        const auto mounts = ItemRemoval::mountPoints();
        const auto held = ItemRemoval::permanently(item, mounts);
        failures += expect(!held.ok && held.heldMount == item + "/usb", "held: " + held.heldMount);
        failures += expect(held.reason() == "Holds another disk: " + item + "/usb", held.reason());
        failures += expect(fs::exists(item + "/own.txt") && fs::file_size(item + "/usb/big.bin") == 5'000'000,
                           "files of a held item were removed");
        const auto trashed = ItemRemoval::toTrash(tree.at("other"), tree.at("Trash"), 0, mounts);
        failures += expect(!trashed.ok && trashed.heldMount == tree.at("other/bound"), "trash: " + trashed.heldMount);
        failures += expect(fs::exists(tree.at("other/bound/kept.txt")) && !fs::exists(tree.at("Trash/files")),
                           "a bind mount was carried into the Trash");

        // Even where the table says nothing, the walk stops at the other file system.
        for (const auto& folder : {item, tree.at("other")}) {
            const auto walked = ItemRemoval::permanently(folder, {});
            failures += expect(!walked.ok && !walked.heldMount.empty(), "walked into a mount below " + folder);
        }
        failures += expect(fs::file_size(item + "/usb/big.bin") == 5'000'000, "the scratch disk lost its file");
        failures += expect(fileContents(tree.at("elsewhere/kept.txt")) == "kept", "the bound folder lost its file");
        return failures;
    });
    if (!answer) GTEST_SKIP() << "no user namespaces to mount a second volume in";
    EXPECT_EQ(*answer, "");
}

TEST(DeletionRequest, CarriesAnyPathAsOnePlainWord) {
    const DeletionRequest::Target odd{"/home/al/it's \"odd\" $(x) \n\t\xff%20", {2049, 1234567}};
    const std::string word = DeletionRequest::word(odd);
    EXPECT_EQ(word.find_first_not_of("0123456789:/%ABCDEFabcdefghijklmnopqrstuvwxyzGHIJKLMNOPQRSTUVWXYZ-_.~"),
              std::string::npos)
        << word;
    EXPECT_EQ(DeletionRequest::parse(word), odd);
    for (const char* bad : {"", "1:2", "1:2:relative", "x:2:/a", "1:-2:/a", "01:2:/a", "1:2:/a%2", "1:2:/a%zz",
                            "1:2:/a b", "1:2:/a%2f", "1:2:/a%00/b", "1:2:/a%00"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DeletionRequest::parse(bad), std::nullopt);
    }
}

TEST(DeletionRequest, CarriesWhatTheSearchReadOfACopyAndOfTheCopiesThatStay) {
    // Times before 1970 are negative; names may hold the word's own separators.
    const DeletionRequest::Target spare{"/home/al/a,b:c copy.mp3", {2049, 77}, ItemRemoval::Content{1'200'000, -5, 999'999'999, 1'700'000'000, 0},
                                        {{"/home/al/a,b:c.mp3", {2049, 78}, {1'200'000, 1, 2, 3, 4}},
                                         {"/media/x/b.mp3", {2065, 9}, {1'200'000, 5, 6, 7, 8}}}};
    const std::string word = DeletionRequest::word(spare);
    EXPECT_EQ(word.find_first_not_of("0123456789:,-/%ABCDEFabcdefghijklmnopqrstuvwxyzGHIJKLMNOPQRSTUVWXYZ_.~"),
              std::string::npos)
        << word;
    EXPECT_EQ(DeletionRequest::parse(word), spare);
    EXPECT_EQ(DeletionRequest::parse(word)->expected().keptCopies.size(), 2u);
    // A plain item's word stays as it was.
    EXPECT_EQ(DeletionRequest::word({"/a", {1, 2}}), "1:2:/a");
    for (const char* bad : {"1:2:3:4:5:6:7:/a,1:2:/b",          // a copy that stays without its figures
                            "1:2:/a,1:2:3:4:5:6:7:/b",          // copies that stay for a plain item
                            "1:2:3:4:5:6:/a",                   // a figure missing
                            "1:2:-3:4:5:6:7:/a",                // a negative length
                            "1:2:3:4:1000000000:6:7:/a",        // nanoseconds past a second
                            "1:2:3:4:-5:6:7:/a",                // negative nanoseconds
                            "1:2:3:-0:5:6:7:/a", "1:2:3:+4:5:6:7:/a", "1:2:3:04:5:6:7:/a",
                            "1:2:3:4:5:6:7:/a,", "1:2:3:4:5:6:7:/a,,1:2:3:4:5:6:7:/b",
                            "1:2:3:4:5:6:7:/a,1:2:3:4:5:6:7:relative"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DeletionRequest::parse(bad), std::nullopt);
    }
}

TEST(DeletionRequest, ReadsOneResultPerItemAndIgnoresTheRest) {
    const std::string output = "Error executing command as another user\n" +
                               DeletionRequest::line(2, {false, 0, "/srv/usb"}) +
                               DeletionRequest::line(1, {true, 0, {}}) + "4\tdeleted\n0\tdeleted\n3\tdeleted extra\n";
    const auto results = DeletionRequest::results(output, 3);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], (DeletionRequest::Result{true, ""}));
    EXPECT_EQ(results[1], (DeletionRequest::Result{false, "Holds another disk: /srv/usb"}));
    EXPECT_EQ(results[2], std::nullopt);

    const auto partly = DeletionRequest::results(DeletionRequest::line(1, {false, EPERM, {}, true}), 1);
    EXPECT_EQ(partly[0], (DeletionRequest::Result{false, std::strerror(EPERM), true}));

    // Each item's fields are named: read in any order, and one the reader does not know is
    // passed over, so an answer can carry more of an item.
    const auto more = DeletionRequest::results("1\tfailed\towner=root\treason=Read-only file system\n"
                                               "2\tdeleted\towner=root\n3\tgone\tnote\n",
                                               3);
    EXPECT_EQ(more[0], (DeletionRequest::Result{false, "Read-only file system"}));
    EXPECT_EQ(more[1], (DeletionRequest::Result{true, ""}));
    EXPECT_EQ(more[2], (DeletionRequest::Result{false, "", false, true}));
}

// What root's removal freed travels as a field of the item's answer; a count that is no number
// is passed over.
TEST(DeletionRequest, CarriesTheBytesEachRemovalFreed) {
    ItemRemoval::Outcome deleted{true, 0, {}};
    deleted.freed = 4096;
    ItemRemoval::Outcome partly{false, EPERM, {}, true};
    partly.freed = 0;
    const std::string output = DeletionRequest::line(1, deleted) + DeletionRequest::line(2, partly) +
                               DeletionRequest::line(3, {true, 0, {}}) + "4\tdeleted\tfreed=-5\n";
    EXPECT_TRUE(output.starts_with("1\tdeleted\tfreed=4096\n2\tpartly\treason=")) << output;
    const auto results = DeletionRequest::results(output, 4);
    EXPECT_EQ(results[0], (DeletionRequest::Result{true, "", false, false, 4096}));
    EXPECT_EQ(results[1], (DeletionRequest::Result{false, std::strerror(EPERM), true, false, 0}));
    EXPECT_EQ(results[2], (DeletionRequest::Result{true, ""}));
    EXPECT_EQ(results[3], (DeletionRequest::Result{true, ""}));
}

// Root's run tells an item that was no longer there from one it could not remove: the first
// leaves the tree, the second stays and is reported.
TEST(DeletionRequest, AnItemNoLongerThereIsGoneNotFailed) {
    const ScratchTree tree;
    const std::string kept = tree.write("folder/kept.txt", "kept");
    const auto identity = ItemRemoval::identify(kept);
    ASSERT_TRUE(identity);
    const std::vector<std::string> mounts;
    const auto missing = ItemRemoval::permanently(tree.at("folder/missing.txt"), mounts, identity);
    const auto missingFolder = ItemRemoval::permanently(tree.at("gone/inner.txt"), mounts, identity);
    const auto changed = ItemRemoval::permanently(tree.at("folder"), mounts, identity);
    EXPECT_TRUE(missing.vanished());
    EXPECT_TRUE(missingFolder.vanished());
    EXPECT_FALSE(changed.vanished());
    const std::string output =
        DeletionRequest::line(1, missing) + DeletionRequest::line(2, missingFolder) + DeletionRequest::line(3, changed);
    const auto results = DeletionRequest::results(output, 3);
    EXPECT_EQ(results[0], (DeletionRequest::Result{false, "", false, true}));
    EXPECT_EQ(results[1], (DeletionRequest::Result{false, "", false, true}));
    EXPECT_EQ(results[2], (DeletionRequest::Result{false, "Changed since it was chosen"}));
    EXPECT_EQ(fileContents(kept), "kept");
}

TEST(DeletionRequest, APathCutShortByANulReachesNothing) {
    // The system reads a path only up to a NUL: "/T/a\0/b" would name "/T/a/b".
    const ScratchTree tree;
    const std::string real = tree.write("a/b", "b");
    const std::string cut = tree.at("a") + std::string(1, '\0') + "/b";
    const DeletionRequest::Target target{cut, identityOf(real)};
    EXPECT_EQ(DeletionRequest::parse(DeletionRequest::word(target)), std::nullopt);
    const std::string answer = verifiedDeletionAnswer(target);
    EXPECT_TRUE(answer.starts_with("1\tfailed\t")) << answer;
    EXPECT_FALSE(ItemRemoval::permanently(cut, {}, identityOf(real)).ok);
    EXPECT_FALSE(ItemRemoval::toTrash(cut, tree.at("Trash"), 0, {}).ok);
    EXPECT_EQ(fileContents(real), "b");
}

// A file as a look at it now reads it, for what a search read.
ItemRemoval::ReadFile readNow(const std::string& path) {
    int error = 0;
    const auto place = ItemPlace::reach(path, error);
    EXPECT_TRUE(place) << path << ": " << std::strerror(error);
    return {path, place ? place->item().identity : ItemRemoval::Identity{}, place ? place->item().content : ItemRemoval::Content{}};
}

void writeInPlace(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, "NEW", 3, 0), 3);
    ::close(fd);
}

void putTimesBack(const std::string& path, const struct stat& before) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ItemRemoval, ACopyGoesOnlyWhileItAndACopyThatStaysAreAsRead) {
    // A copy chosen because its content matched another is removed only while it is still the
    // file that was read (device and inode, length, modification and change time): written in
    // place since, it may hold the only copy of its new bytes. And only while one of the copies
    // that stay still is the file that was read: otherwise the content would live on nowhere.
    struct Case {
        const char* name;
        void (*change)(const ScratchTree& tree);
        const char* reason; // none: removed
    };
    static const std::string contents = "contents of a database";
    const char* const itemChanged = "Changed since the search";
    const char* const keptGone = "The copy kept is gone or changed since the search";
    const std::vector<Case> cases = {
        {"unchanged", [](const ScratchTree&) {}, nullptr},
        {"written in place", [](const ScratchTree& tree) { writeInPlace(tree.at("copy.db")); }, itemChanged},
        {"grown, its time put back", [](const ScratchTree& tree) {
             struct stat before {};
             ASSERT_EQ(::stat(tree.at("copy.db").c_str(), &before), 0);
             const int fd = ::open(tree.at("copy.db").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(::write(fd, "more", 4), 4);
             ::close(fd);
             putTimesBack(tree.at("copy.db"), before);
         }, itemChanged},
        {"written in place, its time put back", [](const ScratchTree& tree) {
             struct stat before {};
             ASSERT_EQ(::stat(tree.at("copy.db").c_str(), &before), 0);
             writeInPlace(tree.at("copy.db"));
             putTimesBack(tree.at("copy.db"), before);
         }, itemChanged},
        {"a file of the same length and time moved over it", [](const ScratchTree& tree) {
             struct stat before {};
             ASSERT_EQ(::stat(tree.at("copy.db").c_str(), &before), 0);
             const std::string other = tree.write("other.db", std::string(contents.size(), 'o'));
             putTimesBack(other, before);
             ASSERT_EQ(::rename(other.c_str(), tree.at("copy.db").c_str()), 0);
         }, itemChanged},
        {"one kept copy gone, the other as read", [](const ScratchTree& tree) { tree.remove("kept.db"); }, nullptr},
        {"both kept copies gone", [](const ScratchTree& tree) {
             tree.remove("kept.db");
             tree.remove("second/kept.db");
         }, keptGone},
        {"kept copies written in place, their times put back", [](const ScratchTree& tree) {
             for (const char* name : {"kept.db", "second/kept.db"}) {
                 struct stat before {};
                 ASSERT_EQ(::stat(tree.at(name).c_str(), &before), 0);
                 writeInPlace(tree.at(name));
                 putTimesBack(tree.at(name), before);
             }
         }, keptGone},
        {"kept copies replaced by links to it", [](const ScratchTree& tree) {
             tree.remove("kept.db");
             tree.remove("second/kept.db");
             tree.symlink("kept.db", tree.at("copy.db"));
             tree.symlink("second/kept.db", "../copy.db");
         }, keptGone},
        // A second name of the item changes the item's own change time too.
        {"a kept copy replaced by another name of it", [](const ScratchTree& tree) {
             tree.remove("kept.db");
             tree.remove("second/kept.db");
             tree.hardLink("kept.db", "copy.db");
         }, itemChanged},
        {"a kept copy's folder replaced by a link to one that holds it", [](const ScratchTree& tree) {
             tree.remove("kept.db");
             ASSERT_EQ(::rename(tree.at("second").c_str(), tree.at("moved").c_str()), 0);
             tree.symlink("second", tree.at("moved"));
         }, keptGone},
    };
    for (const bool permanently : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (permanently ? ", for good" : ", to the Trash"));
            const ScratchTree tree;
            const std::string path = tree.write("copy.db", contents);
            tree.write("kept.db", contents);
            tree.write("second/kept.db", contents);
            // An old modification time, so that a write now surely gives another.
            for (const char* name : {"copy.db", "kept.db", "second/kept.db"}) {
                const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 123}};
                ASSERT_EQ(::utimensat(AT_FDCWD, tree.at(name).c_str(), old, 0), 0);
            }
            const auto read = readNow(path);
            const ItemRemoval::Expected chosen(read.identity, read.content,
                                               {readNow(tree.at("kept.db")), readNow(tree.at("second/kept.db"))});
            c.change(tree);
            const std::string before = fileContents(path);
            const auto outcome = permanently ? ItemRemoval::permanently(path, {}, chosen)
                                             : ItemRemoval::toTrash(path, tree.at("Trash"), 0, {}, chosen);
            EXPECT_EQ(outcome.ok, !c.reason) << outcome.reason();
            EXPECT_EQ(fs::exists(path), bool(c.reason));
            if (!c.reason) continue;
            EXPECT_EQ(outcome.reason(), c.reason);
            EXPECT_EQ(fileContents(path), before);
            EXPECT_FALSE(fs::exists(tree.at("Trash/files/copy.db")));
        }
    }
    // With no copy left to stay, a copy chosen for its content is not removed at all.
    const ScratchTree tree;
    const std::string path = tree.write("copy.db", contents);
    const auto read = readNow(path);
    const auto alone = ItemRemoval::permanently(path, {}, ItemRemoval::Expected(read.identity, read.content));
    EXPECT_FALSE(alone.ok);
    EXPECT_EQ(alone.reason(), keptGone);
    EXPECT_TRUE(fs::exists(path));
}

// Each figure of a reading counts on its own. A real change to a file moves its change time
// along with whatever else it changed, so the table above cannot tell whether the removal
// compares the other figures at all: here the expected reading, of the copy chosen or of the one
// copy that stays, differs from the file in one figure alone, and the file is kept.
TEST(ItemRemoval, EachFigureOfAReadingAloneKeepsTheCopy) {
    struct Figure {
        const char* name;
        void (*alter)(ItemRemoval::ReadFile& read);
    };
    const std::vector<Figure> figures = {
        {"device", [](ItemRemoval::ReadFile& read) { read.identity.device += 1; }},
        {"inode", [](ItemRemoval::ReadFile& read) { read.identity.inode += 1; }},
        {"length", [](ItemRemoval::ReadFile& read) { read.content.length += 1; }},
        {"modification seconds", [](ItemRemoval::ReadFile& read) { read.content.modifiedSeconds += 1; }},
        {"modification nanoseconds", [](ItemRemoval::ReadFile& read) { read.content.modifiedNanoseconds += 1; }},
        {"change seconds", [](ItemRemoval::ReadFile& read) { read.content.changedSeconds += 1; }},
        {"change nanoseconds", [](ItemRemoval::ReadFile& read) { read.content.changedNanoseconds += 1; }},
    };
    static const std::string contents = "contents of a database";
    for (const bool permanently : {true, false}) {
        for (const bool ofTheCopyKept : {false, true}) {
            for (const auto& figure : figures) {
                SCOPED_TRACE(std::string(figure.name) + (ofTheCopyKept ? " of the copy kept" : " of the copy chosen") +
                             (permanently ? ", for good" : ", to the Trash"));
                const ScratchTree tree;
                const std::string path = tree.write("copy.db", contents);
                tree.write("kept.db", contents);
                auto chosen = readNow(path);
                auto kept = readNow(tree.at("kept.db"));
                figure.alter(ofTheCopyKept ? kept : chosen);
                const ItemRemoval::Expected expected(chosen.identity, chosen.content, {kept});
                const auto outcome = permanently ? ItemRemoval::permanently(path, {}, expected)
                                                 : ItemRemoval::toTrash(path, tree.at("Trash"), 0, {}, expected);
                EXPECT_FALSE(outcome.ok);
                EXPECT_EQ(outcome.reason(), ofTheCopyKept ? "The copy kept is gone or changed since the search"
                                                          : "Changed since the search");
                EXPECT_EQ(fileContents(path), contents);
                EXPECT_FALSE(fs::exists(tree.at("Trash/files/copy.db")));
            }
        }
    }
}

TEST(ItemRemoval, OnlyTheLastNameOfAFileFreesIt) {
    // Removing one name of a file whose other names stay frees none of its storage; removing
    // the last name frees it. Two names removed one after the other thus free the file once.
    const ScratchTree tree;
    tree.write("one/data.bin", std::string(100'000, 'd'));
    tree.hardLink("two/data.bin", "one/data.bin");
    const auto first = ItemRemoval::permanently(tree.at("one/data.bin"), {});
    ASSERT_TRUE(first.ok) << first.reason();
    EXPECT_TRUE(first.otherNamesKeep);
    const auto last = ItemRemoval::permanently(tree.at("two/data.bin"), {});
    ASSERT_TRUE(last.ok) << last.reason();
    EXPECT_FALSE(last.otherNamesKeep);
    EXPECT_EQ(first.freed, 0);
    EXPECT_GE(last.freed.value_or(0), 100'000);
}

// A folder removed for good frees the bytes of the files whose last name went with it: not
// those of a file with a name left outside it, and those of a file with two names inside it once.
TEST(ItemRemoval, AFolderFreesOnlyTheFilesWhoseLastNameGoes) {
    const ScratchTree tree;
    const auto blocks = [](const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return static_cast<std::int64_t>(info.st_blocks) * 512;
    };
    const std::int64_t plain = blocks(tree.write("folder/plain.txt", std::string(30'000, 'p')));
    const std::int64_t twice = blocks(tree.write("folder/a/twice.bin", std::string(50'000, 't')));
    tree.hardLink("folder/b/twice again.bin", "folder/a/twice.bin");
    tree.write("kept.bin", std::string(70'000, 'k'));
    tree.hardLink("folder/kept elsewhere.bin", "kept.bin");
    const auto outcome = ItemRemoval::permanently(tree.at("folder"), {});
    ASSERT_TRUE(outcome.ok) << outcome.reason();
    EXPECT_EQ(outcome.freed, plain + twice);
    EXPECT_EQ(fileContents(tree.at("kept.bin")), std::string(70'000, 'k'));
    // Moving into the Trash frees nothing yet, and measures nothing.
    tree.write("trashed/x.txt", "x");
    EXPECT_EQ(ItemRemoval::toTrash(tree.at("trashed"), tree.at("Trash"), 0, {}).freed, std::nullopt);
}
