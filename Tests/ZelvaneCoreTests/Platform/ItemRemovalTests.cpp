#include "ZelvaneCore/Platform/ItemRemoval.h"
#include "ZelvaneCore/Platform/DeletionRequest.h"
#include "Fixtures/DiskFixture.h"
#include "Fixtures/PrivateMounts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
                            "1:2:/a b", "1:2:/a%2f"}) {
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
}
