/*
 * Builds small trees with the fixture helpers, changes them through adopt, detach, reattach and
 * replaceContents, and checks what each change leaves behind. A change made at one node has to
 * travel up the parent links, so most expectations look at the root's size, file count and child
 * order as well as at the changed folder. Lists run largest first, with equal sizes in order of
 * arrival. The last tests turn to what the tree rests on: how nodes are owned and released, how a
 * child list edits itself, and how a name is stored.
 */
#include "ZelvaneCore/DiskModel/FileNode.h"
#include "Fixtures/TreeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <span>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {
// Copies the names in list order, so a wrong position shows up as a readable difference between
// two lists of strings.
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
    // The base path "/" already ends in the separator, so joining must give "/Users" and not
    // "//Users".
    EXPECT_EQ(users->path(), "/Users");
    EXPECT_EQ(slashRoot->path(), "/");
    // Synthetic nodes have a root with a base path above them, yet they stand for no single item
    // on disk and so report no path.
    EXPECT_EQ(small->path(), std::nullopt);
    EXPECT_EQ(hidden->path(), std::nullopt);

    // A base path of several components is put in front of the names as it stands:
    // "/Volumes/Data", then "Users", then "a.txt".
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
    // The folder already hangs two levels below the root when the files arrive, so each adoption
    // has to climb through "mid" to reach the root's totals.
    inner->adopt(file("a", 10));
    inner->adopt(file("b", 30));
    inner->adopt(file("c", 10)); // equal size: after the earlier one
    inner->adopt(file("d", 20));
    // Step by step: a; then b (30) goes ahead of it; c (10) goes behind its equal a; d (20) lands
    // between b and a.
    EXPECT_EQ(childNames(*inner), (std::vector<std::string>{"b", "d", "a", "c"}));
    EXPECT_EQ(inner->size, 70);
    EXPECT_EQ(inner->fileCount, 4);
    // 10 + 30 + 10 + 20 = 70, the same at the root as in the folder, since nothing else is in the
    // tree.
    EXPECT_EQ(top->size, 70);
    EXPECT_EQ(top->fileCount, 4);
    EXPECT_EQ(inner->children[0]->parent.lock(), inner);
}

// Adopting a whole batch must leave the same tree as adopting its nodes one by one: the
// same order (ties: children already there first, then arrivals in list order), the same
// sizes and counts up to the root, the same parent links.
TEST(FileNode, BatchAdoptionMatchesOneByOne) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> existing;
        std::vector<std::int64_t> arrivals;
    };
    const std::vector<Case> cases{
        {"into an empty folder", {}, {10, 30, 10, 20, 30, 0}},
        {"ties with children already there", {40, 30, 30, 10}, {30, 40, 10, 10, 50, 5}},
        {"all smaller, all larger", {100, 90}, {1, 2, 3, 1000, 999}},
        {"one arrival", {5, 3}, {4}},
        {"nothing arrives", {7}, {}},
        {"a list that fell out of order", {10, 50, 20}, {30, 15, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called twice to make two equal trees that share no node. The arrivals are handed back
        // unattached, so the caller chooses how they are adopted.
        const auto build = [&](std::vector<FileNode::Ptr>& arrivals) {
            auto inner = folder("inner");
            auto top = root("/r", {folder("mid", {inner}), file("side", 3)});
            std::vector<FileNode::Ptr> present;
            for (std::size_t i = 0; i < c.existing.size(); ++i) {
                // Adopting sets the parent link and rolls the size up to the root. It also sorts,
                // so {10, 50, 20} stands as 50, 20, 10 until the list is overwritten below.
                present.push_back(file("e" + std::to_string(i), c.existing[i]));
                inner->adopt(present.back());
            }
            inner->children = present; // as given, so an out-of-order list stays out of order
            for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
                // Odd arrivals are folders of two files and even ones single files, so a batch has
                // to add up the counts of its nodes; the number of arrivals would be too low.
                auto node = i % 2 ? folder("n" + std::to_string(i), {file("x", c.arrivals[i]), file("y", 0)})
                                  : file("n" + std::to_string(i), c.arrivals[i]);
                arrivals.push_back(node);
            }
            // The root is returned too because parent links do not own: without a holder the tree
            // above the folder would be released on return, and nothing could roll up.
            return std::pair{top, inner};
        };
        std::vector<FileNode::Ptr> singles, batch;
        auto [singleTop, singleInner] = build(singles);
        auto [batchTop, batchInner] = build(batch);
        for (const auto& node : singles) singleInner->adopt(node);
        // The explicit span picks the overload that takes the whole batch in one call.
        batchInner->adopt(std::span<const FileNode::Ptr>(batch));

        EXPECT_EQ(describe(*batchTop), describe(*singleTop));
        EXPECT_EQ(childNames(*batchInner), childNames(*singleInner));
        EXPECT_EQ(batchTop->size, singleTop->size);
        EXPECT_EQ(batchTop->fileCount, singleTop->fileCount);
        for (const auto& node : batch) EXPECT_EQ(node->parent.lock(), batchInner);
    }
}

// Two hundred thousand arrivals in many batches, as a live scan delivers them: still largest
// first with ties in arrival order, and the root counts every byte and file.
TEST(FileNode, ManyBatchesStayInOrder) {
    auto live = root("/live", {});
    std::vector<std::pair<std::int64_t, int>> expected; // (size, arrival) of every child
    // A fixed start gives the same sizes on every run. It must not be zero, because the shifts and
    // xors below would then yield zero forever.
    std::uint64_t seed = 88172645463325252ull;
    int arrival = 0;
    std::int64_t bytes = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<FileNode::Ptr> delivery;
        for (int i = 0; i < 5000; ++i, ++arrival) {
            seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
            // With 5000 arrivals and 2000 possible sizes, every batch has ties within itself, and
            // later batches meet equals already in the list.
            const std::int64_t size = static_cast<std::int64_t>(seed % 2000); // many ties
            // The name is the arrival number, so two folders of equal size that swapped places can
            // be told apart.
            delivery.push_back(folder(std::to_string(arrival), {file("f", size)}));
            expected.emplace_back(size, arrival);
            bytes += size;
        }
        live->adopt(std::span<const FileNode::Ptr>(delivery));
    }
    // The pairs are still in arrival order here and the comparison looks at sizes alone, so it
    // takes a stable sort to keep ties in that order.
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Stops the test on a wrong length, since the loop below indexes both lists up to the expected
    // size.
    ASSERT_EQ(live->children.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // An assertion that ends the test at the first misplaced child, where an expectation could
        // report up to 200,000 of them.
        ASSERT_EQ(live->children[i]->name, std::to_string(expected[i].second)) << "at " << i;
    }
    EXPECT_EQ(live->size, bytes);
    EXPECT_EQ(live->fileCount, 200000);
}

TEST(FileNode, DetachAndReattachRestoreEveryAncestor) {
    auto big = file("big", 100);
    auto mid = file("mid", 50);
    auto smallOne = file("small", 10);
    auto inner = folder("inner", {big, mid, smallOne});
    auto top = root("/r", {inner, file("side", 5)});
    const std::string before = describe(*top);

    // Detaching takes the node out of its parent's list and its bytes out of each ancestor: 160 -
    // 50 = 110 in the folder, 165 - 50 = 115 at the root.
    mid->detach();
    EXPECT_FALSE(mid->isAttached());
    EXPECT_EQ(mid->path(), "/r/inner/mid"); // the parent link stays
    EXPECT_EQ(inner->size, 110);
    EXPECT_EQ(top->size, 115);
    EXPECT_EQ(top->fileCount, 3);
    // Detaching must check the node's state first: a second subtraction would leave the root at
    // 65.
    mid->detach(); // already detached: nothing
    EXPECT_EQ(top->size, 115);
    top->detach(); // a root: nothing
    EXPECT_EQ(top->size, 115);

    // The kept parent link tells the node where to return. It has to land between "big" and
    // "small" again for the description to match.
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
    // Being attached concerns a node and its own parent: the leaf is still in its folder's list.
    // Being in the tree takes an unbroken chain up to the root, which the folder's detachment has
    // cut.
    EXPECT_TRUE(leaf->isAttached());
    EXPECT_FALSE(leaf->isInTree());
    EXPECT_TRUE(top->isInTree());
    // Descent follows the parent links, which a detachment leaves in place. A node does not count
    // as its own descendant.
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

        // The root goes from 57 to 17 here. The folder then holds 10, so its own detachment may
        // take just those 10 more and leave 7.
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
            // The folder brings back the 10 bytes it holds now, giving 7 + 10 = 17. The 40 follow
            // with the inner file, for 57 in both orders.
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
    // The folder's 40 bytes left the root with the folder. The roll-up must stop at the detached
    // folder, or the root would fall from 7 to -33.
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
    // The target node stays where it is and takes over the other node's children, totals and
    // restricted flag, so pointers to it held elsewhere remain good.
    target->replaceContents(*fresh);

    EXPECT_EQ(target->size, 100);
    EXPECT_EQ(target->fileCount, 2);
    EXPECT_TRUE(target->restricted);
    // The children must point to their new parent. The scanned folder has no root above it, so a
    // link left on it would also lose them their path.
    EXPECT_EQ(target->children[0]->parent.lock(), target);
    // Ancestors receive the difference: 100 - 10 = 90 more bytes, so 60 becomes 150. The target
    // now outweighs its sibling's 50 and moves ahead of it.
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
    // The folder takes the new contents although it is detached, but the difference of 20 must not
    // reach the root, which no longer counts it.
    target->replaceContents(*fresh);
    EXPECT_EQ(target->size, 30);
    EXPECT_EQ(top->size, 5);
}

// Every view reads a folder's children largest first and may stop at the first empty one, so
// every change of the tree leaves every list it reaches in order: the changed folder's
// ancestors move among their siblings too, ties keeping the order of arrival.
TEST(FileNode, EveryChangeKeepsEveryAncestorInPlace) {
    // Keeps a handle on each node a case changes or a check reads, so a case can reach it wherever
    // the change has moved it.
    struct Tree {
        FileNode::Ptr top, a, b, c, d, bInner, bLoose, cFile, dFile;
    };
    // The starting sizes are a 100, b 60 (inner 40, loose 20), c 40, d 40, e 5 and f 0. The tie of
    // c and d and the empty f are there for the cases to run into.
    const auto build = [] {
        Tree t;
        t.bInner = folder("inner", {file("x", 30), file("y", 10)});
        t.bLoose = file("loose", 20);
        t.cFile = file("c1", 40);
        t.dFile = file("d1", 40);
        t.a = folder("a", {file("a1", 100)});
        t.b = folder("b", {t.bInner, t.bLoose});
        t.c = folder("c", {t.cFile});
        t.d = folder("d", {t.dFile});
        t.top = root("/r", {t.a, t.b, t.c, t.d, file("e", 5), file("f", 0)});
        return t;
    };
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
        std::vector<std::string> order;      // of the root's children after the change
        std::vector<std::string> innerOrder; // of b's children after the change
    };
    // Collecting inner leaves b with 20, behind c and d. Collecting x from inside it leaves inner
    // 10 and b 30, so inner also drops behind loose (20). Collecting loose leaves b at 40, level
    // with c and d, and the node that moved goes last.
    const std::vector<Case> cases{
        {"nothing", [](Tree&) {}, {"a", "b", "c", "d", "e", "f"}, {"inner", "loose"}},
        {"a folder inside is collected", [](Tree& t) { t.bInner->detach(); }, {"a", "c", "d", "b", "e", "f"}, {"loose"}},
        {"a file deep inside is collected", [](Tree& t) { t.bInner->children[0]->detach(); },
         {"a", "c", "d", "b", "e", "f"}, {"loose", "inner"}},
        {"shrinking to a tie goes after its equals", [](Tree& t) { t.bLoose->detach(); }, {"a", "c", "d", "b", "e", "f"},
         {"inner"}},
        {"a folder is emptied", [](Tree& t) {
             // b falls to 20 and then to 0, so it moves twice and ends behind f, which was empty
             // before it.
             t.bInner->detach();
             t.bLoose->detach();
         },
         {"a", "c", "d", "e", "f", "b"}, {}},
        {"collected and put back", [](Tree& t) {
             // b sinks to 20 and rises to 60 again, and it must pass c and d in both directions.
             t.bInner->detach();
             t.bInner->reattach();
         },
         {"a", "b", "c", "d", "e", "f"}, {"inner", "loose"}},
        {"a grown folder passes the larger one", [](Tree& t) { t.bInner->adopt(file("z", 80)); },
         {"b", "a", "c", "d", "e", "f"}, {"inner", "loose"}},
        {"growing to a tie goes after its equals", [](Tree& t) { t.d->adopt(file("d2", 60)); },
         {"a", "d", "b", "c", "e", "f"}, {"inner", "loose"}},
        {"a rescan shrinks a folder", [](Tree& t) {
             // inner shrinks from 40 to 1 and b from 60 to 21, so one splice reorders both b's
             // list and the root's.
             auto fresh = folder("inner", {file("n", 1)});
             t.bInner->replaceContents(*fresh);
         },
         {"a", "c", "d", "b", "e", "f"}, {"loose", "inner"}},
        {"a rescan grows a folder", [](Tree& t) {
             auto fresh = folder("d", {file("n", 500)});
             t.d->replaceContents(*fresh);
         },
         {"d", "a", "b", "c", "e", "f"}, {"inner", "loose"}},
        {"the last one grows to the first place", [](Tree& t) { t.c->adopt(file("c2", 1000)); },
         {"c", "a", "b", "d", "e", "f"}, {"inner", "loose"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t = build();
        c.change(t);
        EXPECT_EQ(childNames(*t.top), c.order);
        EXPECT_EQ(childNames(*t.b), c.innerOrder);
        // Adds up the root's children afresh, so a difference rolled up twice, or not at all,
        // shows even when the order happens to be right.
        std::int64_t sum = 0;
        for (const auto& child : t.top->children) sum += child->size;
        EXPECT_EQ(t.top->size, sum);
        t.top->walk([](FileNode& node) {
            // The strict comparison lets equal neighbours pass as sorted. The walk brings in the
            // lists below the root as well.
            EXPECT_TRUE(std::is_sorted(node.children.begin(), node.children.end(),
                                       [](const FileNode::Ptr& x, const FileNode::Ptr& y) { return x->size > y->size; }))
                << "children of " << std::string(node.name);
        });
    }
}

TEST(FileNode, NodeAtPath) {
    auto b = folder("b", {file("c", 1)});
    auto small = smallFiles(3, 2);
    auto top = root("/Users/a", {b, small});
    // The expected nodes are bare pointers compared by identity, so another node of the same name
    // would not pass. "/Users/ab" begins with the text of the base path, but a match has to end at
    // a separator.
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
    // A lookup starts from the base path of the node it is called on and does not climb to the
    // root for one.
    EXPECT_EQ(b->node("/Users/a/b"), nullptr); // no base path
    auto slash = root("/", {folder("etc")});
    // After the base path "/" the first name follows directly, with no further separator to
    // expect.
    EXPECT_EQ(slash->node("/etc")->name, "etc");
    EXPECT_EQ(slash->node("/")->name, "/");
}

TEST(FileNode, LineageRootAndWalk) {
    auto leaf = file("leaf", 1);
    auto inner = folder("inner", {leaf, file("second", 1)});
    auto top = root("/r", {inner});
    const auto chain = leaf->lineage();
    ASSERT_EQ(chain.size(), 3u);
    // The chain runs from the root down to the node itself, both included.
    EXPECT_EQ(chain[0], top);
    EXPECT_EQ(chain[2], leaf);
    EXPECT_EQ(leaf->root(), top);
    std::vector<std::string> order;
    top->walk([&](FileNode& node) { order.push_back(node.name); });
    // A folder is visited before its children, and the children in list order. The root of "/r" is
    // named by its last component.
    EXPECT_EQ(order, (std::vector<std::string>{"r", "inner", "leaf", "second"}));
}

TEST(FileNode, DroppingTheRootReleasesTheTree) {
    auto leaf = file("leaf", 1);
    FileNode::Weak watchRoot;
    {
        auto top = root("/r", {folder("inner", {leaf})});
        watchRoot = top;
    }
    // Children hold their parents weakly, so the leaf, still held here, does not keep the root
    // alive. With the chain above it gone, it has no path either.
    EXPECT_TRUE(watchRoot.expired());
    EXPECT_EQ(leaf->path(), std::nullopt);
}

TEST(FileNode, AVeryDeepTreeIsReleasedWithoutRecursion) {
    FileNode::Weak deepest;
    {
        auto top = root("/deep");
        FileNode::Ptr tip = top;
        // A release that went from each node into its child would need 300,000 nested calls,
        // enough to exhaust a usual stack.
        for (int level = 0; level < 300'000; ++level) {
            auto next = FileNode::make("d", FileNode::Kind::folder, 0, 0);
            // Both directions are linked by hand. The sizes and counts are zero, so there are no
            // totals to roll up.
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
        // The outside owner keeps this folder when "mid" and the root go. The release must leave a
        // node with another owner alone and not empty its child list.
        kept = inner;
    }
    ASSERT_EQ(kept->children.size(), 1u);
    EXPECT_EQ(kept->children[0]->name, "leaf");
}

// A folder's list is edited in place by every adoption, collection and splice: each edit must
// leave the list as a vector would, and count every node it holds exactly once.
TEST(FileNode, ChildListEditsMatchAVector) {
    std::vector<FileNode::Ptr> nodes;
    for (int i = 0; i < 12; ++i) nodes.push_back(file("n" + std::to_string(i), i));
    struct Case {
        const char* what;
        // Each edit is done to the list and to a plain vector, which serves as the expected
        // result.
        std::function<void(ChildList&, std::vector<FileNode::Ptr>&)> edit;
    };
    const std::vector<Case> cases{
        {"push past the reserved room", [&](auto& list, auto& model) {
             // Seven nodes go into room for two, so the list has to grow while it holds nodes and
             // carry them over without losing an owner.
             list.reserve(2);
             for (int i = 0; i < 7; ++i) list.push_back(nodes[i]), model.push_back(nodes[i]);
         }},
        {"insert at front, middle and end", [&](auto& list, auto& model) {
             for (int i = 0; i < 3; ++i) list.push_back(nodes[i]), model.push_back(nodes[i]);
             list.insert(list.begin(), nodes[5]), model.insert(model.begin(), nodes[5]);
             // The front insertion has already shifted the rest, so position 2 lies between n0 and
             // n1: the list reads n5, n0, n6, n1, n2, and n7 then goes last.
             list.insert(list.begin() + 2, nodes[6]), model.insert(model.begin() + 2, nodes[6]);
             list.insert(list.end(), nodes[7]), model.insert(model.end(), nodes[7]);
         }},
        {"insert a range into the middle", [&](auto& list, auto& model) {
             for (int i = 0; i < 4; ++i) list.push_back(nodes[i]), model.push_back(nodes[i]);
             list.insert(list.begin() + 1, nodes.begin() + 6, nodes.end());
             model.insert(model.begin() + 1, nodes.begin() + 6, nodes.end());
         }},
        {"insert one of its own", [&](auto& list, auto& model) {
             list.push_back(nodes[0]), model.push_back(nodes[0]);
             list.push_back(nodes[1]), model.push_back(nodes[1]);
             // The argument refers to an element inside the list being edited. The insertion may
             // shift or move that storage, so the node must be secured first. The result is n1,
             // n0, n1.
             list.insert(list.begin(), list.back()), model.insert(model.begin(), model.back());
         }},
        {"erase one and a range", [&](auto& list, auto& model) {
             for (int i = 0; i < 8; ++i) list.push_back(nodes[i]), model.push_back(nodes[i]);
             // Eight nodes lose n3, then positions 1 to 3, which by now are n1, n2 and n4, then
             // the last one. That leaves n0, n5, n6.
             list.erase(list.begin() + 3), model.erase(model.begin() + 3);
             list.erase(list.begin() + 1, list.begin() + 4), model.erase(model.begin() + 1, model.begin() + 4);
             list.pop_back(), model.pop_back();
         }},
        {"assign, move and clear", [&](auto& list, auto& model) {
             list = std::span<const FileNode::Ptr>(nodes).subspan(2, 5);
             // Moving out and back must hand the ownership over: a count that rose or fell on the
             // way shows in the check after the edit.
             ChildList moved = std::move(list);
             list = std::move(moved);
             model.assign(nodes.begin() + 2, nodes.begin() + 7);
             ChildList gone;
             gone.push_back(nodes[9]);
             gone.clear();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ChildList list;
            std::vector<FileNode::Ptr> model;
            c.edit(list, model);
            EXPECT_TRUE(list == std::span<const FileNode::Ptr>(model));
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                const auto held = std::count(model.begin(), model.end(), nodes[i]);
                // One owner is the vector of nodes itself. Each place a node takes adds two, one
                // in the list and one in the model, so a node inserted twice has 1 + 2 * 2 = 5.
                EXPECT_EQ(nodes[i].use_count(), 1 + 2 * held) << nodes[i]->name;
            }
        }
        // The list and the model are gone by now, so a count above 1 means the list's destruction
        // failed to release a node.
        for (const auto& node : nodes) EXPECT_EQ(node.use_count(), 1) << node->name;
    }
}

// A watch sees a node go, and keeps only the node's bytes: what it watched is never reached
// again, and a copy of a node reference is one more owner.
TEST(FileNode, WatchesSeeTheNodeGo) {
    FileNode::Weak watch;
    FileNode::ConstWeak constWatch;
    {
        auto node = file("a-name-longer-than-the-node-holds", 3);
        watch = node;
        constWatch = node;
        const FileNode::ConstPtr reader = node;
        // The two owners are the node reference and its const copy. The watches add nothing to the
        // count.
        EXPECT_EQ(node.use_count(), 2);
        EXPECT_EQ(watch.lock(), node);
        EXPECT_EQ(constWatch.lock()->name, "a-name-longer-than-the-node-holds");
        // Both kinds of reference to one node must hash alike, so that either finds the node in a
        // hashed container.
        EXPECT_EQ(std::hash<FileNode::Ptr>{}(node), std::hash<FileNode::ConstPtr>{}(reader));
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(watch.lock());
    EXPECT_FALSE(constWatch.lock());
}

// A name's first bytes sit inside the node and the rest run on past it: every length reads
// back whole and ends with a zero byte, up to the longest a node holds; a longer one is refused
// rather than cut.
TEST(FileNode, NamesOfEveryLengthReadBackWhole) {
    std::vector<std::size_t> lengths;
    // Every length in this run is tried, so the step from a name that fits inside the node to one
    // that runs past it is met without the test knowing where it lies.
    for (std::size_t length = 0; length <= 40; ++length) lengths.push_back(length);
    lengths.push_back(255);
    lengths.push_back(NodeName::longest);
    std::vector<FileNode::Ptr> nodes;
    for (const auto length : lengths) {
        std::string name(length, 'x');
        // The letters cycle, so a piece that is shifted, repeated or lost changes the text; a run
        // of one letter would hide a shift.
        for (std::size_t i = 0; i < length; ++i) name[i] = char('a' + i % 26);
        auto node = FileNode::make(name, FileNode::Kind::file, std::int64_t(length), 1);
        // Set after the name is written, and differing between neighbouring lengths, so that the
        // later loop can tell a field of one node from that of the next.
        node->restricted = length % 2 == 1;
        node->category = FileCategory::archives;
        node->age = AgeBucket::older;
        nodes.push_back(node);
        EXPECT_EQ(node->name, name) << length;
        // Counts up to the first zero byte, so the length matches only if the terminator sits
        // right behind the name.
        EXPECT_EQ(std::strlen(node->name.c_str()), length);
    }
    // Written one after another, no node's name or fields reached into the next.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i]->name.size(), lengths[i]);
        EXPECT_EQ(nodes[i]->size, std::int64_t(lengths[i]));
        EXPECT_EQ(nodes[i]->kind, FileNode::Kind::file);
        EXPECT_EQ(nodes[i]->restricted, lengths[i] % 2 == 1);
        EXPECT_EQ(nodes[i]->category, FileCategory::archives);
        EXPECT_EQ(nodes[i]->age, AgeBucket::older);
    }
    // One byte over the limit is enough to be refused, while the limit itself was accepted in the
    // loop above.
    EXPECT_THROW(FileNode::make(std::string(NodeName::longest + 1, 'x'), FileNode::Kind::file, 0, 1),
                 std::length_error);
}
