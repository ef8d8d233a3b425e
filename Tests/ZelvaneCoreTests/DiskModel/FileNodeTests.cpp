#include "ZelvaneCore/DiskModel/FileNode.h"
#include "Fixtures/TreeBuilder.h"

#include <gtest/gtest.h>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {
std::vector<std::string> childNames(const FileNode& node) {
    std::vector<std::string> names;
    for (const auto& child : node.children) names.push_back(child->name);
    return names;
}
} // namespace

TEST(FileNode, PathsUnderRootsAndSyntheticNodes) {
    auto users = folder("Users");
    auto small = smallFiles(5, 3);
    auto hidden = FileNode::make("hidden", FileNode::Kind::hidden, 9, 0);
    auto slashRoot = root("/", {users, small, hidden});
    EXPECT_EQ(users->path(), "/Users");
    EXPECT_EQ(slashRoot->path(), "/");
    EXPECT_EQ(small->path(), std::nullopt);
    EXPECT_EQ(hidden->path(), std::nullopt);

    auto dataUsers = folder("Users", {file("a.txt", 10)});
    auto data = root("/Volumes/Data", {dataUsers});
    EXPECT_EQ(dataUsers->path(), "/Volumes/Data/Users");
    EXPECT_EQ(dataUsers->children[0]->path(), "/Volumes/Data/Users/a.txt");

    auto loose = folder("loose"); // no root with a base path above it
    EXPECT_EQ(loose->path(), std::nullopt);
}

TEST(FileNode, AdoptKeepsOrderAndRollsUp) {
    auto inner = folder("inner");
    auto top = root("/r", {folder("mid", {inner})});
    inner->adopt(file("a", 10));
    inner->adopt(file("b", 30));
    inner->adopt(file("c", 10)); // equal size: after the earlier one
    inner->adopt(file("d", 20));
    EXPECT_EQ(childNames(*inner), (std::vector<std::string>{"b", "d", "a", "c"}));
    EXPECT_EQ(inner->size, 70);
    EXPECT_EQ(inner->fileCount, 4);
    EXPECT_EQ(top->size, 70);
    EXPECT_EQ(top->fileCount, 4);
    EXPECT_EQ(inner->children[0]->parent.lock(), inner);
}

TEST(FileNode, DetachAndReattachRestoreEveryAncestor) {
    auto big = file("big", 100);
    auto mid = file("mid", 50);
    auto smallOne = file("small", 10);
    auto inner = folder("inner", {big, mid, smallOne});
    auto top = root("/r", {inner, file("side", 5)});
    const std::string before = describe(*top);

    mid->detach();
    EXPECT_FALSE(mid->isAttached());
    EXPECT_EQ(mid->path(), "/r/inner/mid"); // the parent link stays
    EXPECT_EQ(inner->size, 110);
    EXPECT_EQ(top->size, 115);
    EXPECT_EQ(top->fileCount, 3);
    mid->detach(); // already detached: nothing
    EXPECT_EQ(top->size, 115);
    top->detach(); // a root: nothing
    EXPECT_EQ(top->size, 115);

    mid->reattach();
    EXPECT_EQ(describe(*top), before);
    mid->reattach(); // already attached: nothing
    EXPECT_EQ(describe(*top), before);
}

TEST(FileNode, AttachedAndInTreeAfterDetach) {
    auto leaf = file("leaf", 1);
    auto inner = folder("inner", {leaf});
    auto top = root("/r", {inner});
    inner->detach();
    EXPECT_FALSE(inner->isAttached());
    EXPECT_TRUE(leaf->isAttached());
    EXPECT_FALSE(leaf->isInTree());
    EXPECT_TRUE(top->isInTree());
    EXPECT_TRUE(leaf->isDescendant(*top));
    EXPECT_FALSE(top->isDescendant(*top));
}

// A collected folder may hold a collected descendant; putting either back, in either order,
// must count the bytes once in the live tree.
TEST(FileNode, NestedDetachesRollUpOnce) {
    for (const bool innerFirst : {true, false}) {
        auto deep = file("deep", 40);
        auto outer = folder("outer", {deep, file("keep", 10)});
        auto top = root("/r", {outer, file("other", 7)});
        const std::string before = describe(*top);

        deep->detach();
        EXPECT_EQ(top->size, 17);
        outer->detach();
        EXPECT_EQ(top->size, 7);
        EXPECT_EQ(outer->size, 10);

        if (innerFirst) {
            deep->reattach(); // into a detached folder: the live tree does not change
            EXPECT_EQ(top->size, 7);
            EXPECT_EQ(outer->size, 50);
            outer->reattach();
        } else {
            outer->reattach();
            EXPECT_EQ(top->size, 17);
            deep->reattach();
        }
        EXPECT_EQ(describe(*top), before) << "inner first: " << innerFirst;
    }
}

TEST(FileNode, DetachInsideADetachedFolderLeavesTheLiveTreeAlone) {
    auto deep = file("deep", 40);
    auto outer = folder("outer", {deep});
    auto top = root("/r", {outer, file("other", 7)});
    outer->detach();
    deep->detach();
    EXPECT_EQ(outer->size, 0);
    EXPECT_EQ(top->size, 7);
    EXPECT_EQ(top->fileCount, 1);
}

TEST(FileNode, ReplaceContentsSplicesAndResorts) {
    auto target = folder("target", {file("old", 10)});
    auto sibling = folder("sibling", {file("s", 50)});
    auto top = root("/r", {sibling, target});
    ASSERT_EQ(childNames(*top), (std::vector<std::string>{"sibling", "target"}));

    auto fresh = folder("target", {file("n1", 60), file("n2", 40)});
    fresh->restricted = true;
    target->replaceContents(*fresh);

    EXPECT_EQ(target->size, 100);
    EXPECT_EQ(target->fileCount, 2);
    EXPECT_TRUE(target->restricted);
    EXPECT_EQ(target->children[0]->parent.lock(), target);
    EXPECT_EQ(top->size, 150);
    EXPECT_EQ(top->fileCount, 3);
    EXPECT_EQ(childNames(*top), (std::vector<std::string>{"target", "sibling"}));
    EXPECT_EQ(target->children[0]->path(), "/r/target/n1");
}

TEST(FileNode, ReplaceContentsOfACollectedFolderStopsAtIt) {
    auto target = folder("target", {file("old", 10)});
    auto top = root("/r", {target, file("x", 5)});
    target->detach();
    auto fresh = folder("target", {file("n", 30)});
    target->replaceContents(*fresh);
    EXPECT_EQ(target->size, 30);
    EXPECT_EQ(top->size, 5);
}

TEST(FileNode, NodeAtPath) {
    auto b = folder("b", {file("c", 1)});
    auto small = smallFiles(3, 2);
    auto top = root("/Users/a", {b, small});
    const struct {
        std::string path;
        FileNode* expected;
    } cases[] = {
        {"/Users/a", top.get()},
        {"/Users/a/", top.get()},
        {"/Users/a//b/", b.get()},
        {"/Users/a/b/c", b->children[0].get()},
        {"/Users/ab", nullptr},
        {"/Users/a/smaller files", nullptr}, // never a synthetic node
        {"/Users/a/missing", nullptr},
        {"relative", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(top->node(c.path).get(), c.expected) << c.path;
    EXPECT_EQ(b->node("/Users/a/b"), nullptr); // no base path
    auto slash = root("/", {folder("etc")});
    EXPECT_EQ(slash->node("/etc")->name, "etc");
    EXPECT_EQ(slash->node("/")->name, "/");
}

TEST(FileNode, LineageRootAndWalk) {
    auto leaf = file("leaf", 1);
    auto inner = folder("inner", {leaf, file("second", 1)});
    auto top = root("/r", {inner});
    const auto chain = leaf->lineage();
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0], top);
    EXPECT_EQ(chain[2], leaf);
    EXPECT_EQ(leaf->root(), top);
    std::vector<std::string> order;
    top->walk([&](FileNode& node) { order.push_back(node.name); });
    EXPECT_EQ(order, (std::vector<std::string>{"r", "inner", "leaf", "second"}));
}

TEST(FileNode, DroppingTheRootReleasesTheTree) {
    auto leaf = file("leaf", 1);
    std::weak_ptr<FileNode> watchRoot;
    {
        auto top = root("/r", {folder("inner", {leaf})});
        watchRoot = top;
    }
    EXPECT_TRUE(watchRoot.expired());
    EXPECT_EQ(leaf->path(), std::nullopt);
}

TEST(FileNode, AVeryDeepTreeIsReleasedWithoutRecursion) {
    std::weak_ptr<FileNode> deepest;
    {
        auto top = root("/deep");
        FileNode::Ptr tip = top;
        for (int level = 0; level < 300'000; ++level) {
            auto next = FileNode::make("d", FileNode::Kind::folder, 0, 0);
            next->parent = tip;
            tip->children.push_back(next);
            tip = next;
        }
        deepest = tip;
    }
    EXPECT_TRUE(deepest.expired());

    // A subtree someone else still holds survives the release of its tree.
    FileNode::Ptr kept;
    {
        auto inner = folder("inner", {file("leaf", 1)});
        auto top = root("/r", {folder("mid", {inner})});
        kept = inner;
    }
    ASSERT_EQ(kept->children.size(), 1u);
    EXPECT_EQ(kept->children[0]->name, "leaf");
}
