/*
 * Checks the disk space a StorageTally reports against block counts read straight from the file
 * system. The tests build scratch trees with hard and symbolic links, tally one or several items,
 * and compare the sum with what lstat gives for the files expected to count. Those expected sums
 * leave out the folders' own blocks.
 */
#include "ZelvaneCore/Platform/StorageTally.h"

#include "Fixtures/DeepFolders.h"
#include "Fixtures/DiskFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>

using namespace zelvane;
using namespace zelvane::fixtures;
namespace fs = std::filesystem;

namespace {

std::int64_t blocks(const std::string& path) {
    struct stat info {};
    // lstat measures a link itself, not its target; on failure the zeroed struct makes the result
    // 0 besides the recorded failure.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

// Merges the items' tallies before asking for bytes, since names of one file may be spread over
// them: "split" alone gives 0, "split" with "other" gives the file once.
std::int64_t tallied(const ScratchTree& tree, std::initializer_list<const char*> items) {
    StorageTally all;
    for (const char* item : items) all.add(StorageTally::of(tree.at(item)));
    return all.bytes();
}

} // namespace

// What removing items takes off the disk: a file counts where its last name goes, once, and
// nothing is reached through a link.
TEST(StorageTally, CountsEachFileWhoseNamesAllGoOnce) {
    const ScratchTree tree;
    const auto data = tree.write("app/data", std::string(30'000, 'd'));
    const auto more = tree.write("app/sub/more", std::string(10'000, 'm'));
    const auto report = tree.write("documents/report", std::string(200'000, 'r'));
    const auto link = tree.symlink("link", tree.at("documents"));
    tree.symlink("through", tree.at("app"));
    const auto own = tree.write("cache/own", std::string(5'000, 'o'));
    tree.hardLink("cache/report", "documents/report");
    const auto twice = tree.write("cache/twice", std::string(7'000, 't'));
    tree.hardLink("cache/sub/twice again", "cache/twice");
    const auto split = tree.write("split/a", std::string(9'000, 's'));
    tree.hardLink("other/a", "split/a");
    // With zero blocks, the row expecting 0 for "documents/report" would pass even if the file
    // were wrongly counted.
    ASSERT_GT(blocks(report), 0);

    const struct {
        std::initializer_list<const char*> items;
        std::int64_t bytes;
    } cases[] = {
        {{"app"}, blocks(data) + blocks(more)},
        {{"app/data"}, blocks(data)},
        {{"link"}, blocks(link)},
        {{"cache"}, blocks(own) + blocks(twice)},
        {{"split"}, 0},
        {{"split", "other"}, blocks(split)},
        {{"documents/report"}, 0},
        {{"documents", "cache"}, blocks(report) + blocks(own) + blocks(twice)},
        {{"through/data"}, 0},
        {{"missing"}, 0},
    };
    for (const auto& row : cases) {
        std::string named;
        for (const char* item : row.items) named += std::string(item) + " ";
        EXPECT_EQ(tallied(tree, row.items), row.bytes) << named;
    }
}

TEST(StorageTally, CountsAFolderOfAnyDepthWithAFewDescriptors) {
    const ScratchTree tree;
    nest(tree.at("deep"), 300, "x");
    const std::int64_t one = blocks(tree.at("deep/f"));
    std::int64_t bytes = 0;
    {
        // A walk holding one descriptor open per level would need about 300, far above 20. The
        // inner scope ends before the result is checked.
        const FewDescriptors few(20);
        bytes = StorageTally::of(tree.at("deep")).bytes();
    }
    EXPECT_EQ(bytes, 300 * one);
}
