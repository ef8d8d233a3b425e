#include "ZelvaneCore/DiskModel/LinkedFile.h"

#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/Platform/ItemRemoval.h"
#include "Fixtures/DiskFixture.h"
#include "Fixtures/TreeCompare.h"

#include <gtest/gtest.h>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

FileNode::Ptr scanned(const std::string& folder) {
    DiskScanner scanner(folder, std::make_shared<ScanProgress>());
    return scanner.scan();
}

} // namespace

// A folder scanned again counts what it holds itself, a name of a file counted elsewhere
// included; the names it held before are forgotten, so a later deletion of the counted name
// moves nothing into the folder a second time.
TEST(LinkedFile, AFolderScannedAgainKeepsItsOwnNamesOnly) {
    const ScratchTree disk;
    disk.write("tree/big.iso", std::string(300'000, 'b')); // the tree's own files are met first
    disk.hardLink("tree/folder/big copy.iso", "tree/big.iso");
    disk.write("tree/folder/notes.txt", std::string(5'000, 'n'));
    const auto tree = scanned(disk.at("tree"));
    ASSERT_TRUE(tree);
    const auto folder = tree->node(disk.at("tree/folder"));
    const auto fresh = scanned(disk.at("tree/folder"));
    ASSERT_TRUE(folder && fresh);
    folder->replaceContents(*fresh);

    const auto counted = tree->node(disk.at("tree/big.iso"));
    ASSERT_TRUE(counted);
    ASSERT_TRUE(ItemRemoval::permanently(disk.at("tree/big.iso"), {}).ok);
    counted->detach();
    LinkedFile::itemRemoved(counted);
    const auto again = scanned(disk.at("tree"));
    ASSERT_TRUE(again);
    EXPECT_EQ(treeDifference(*again, *tree), "");
}
