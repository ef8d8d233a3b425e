// Every walk over a whole tree, on a tree far deeper than a thread's stack could follow one
// frame per level: Linux puts no limit on how deep folders nest.
#include "ZelvaneCore/Duplicates/DuplicateFinder.h"
#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/Layout/FlowData.h"
#include "ZelvaneCore/Cleanup/Rulebook.h"

#include "Fixtures/TreeBuilder.h"

#include <gtest/gtest.h>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

std::string repeated(std::string_view piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// One chain of `depth` folders over a file, built once and moved under each test's own tree.
class DeepTree : public testing::Test {
protected:
    static constexpr int depth = 200'000;

    static void SetUpTestSuite() {
        bottom_ = new FileNode::Ptr(file("bottom.bin", 4096));
        chain_ = new FileNode::Ptr(nested(depth, *bottom_));
    }
    static void TearDownTestSuite() {
        delete chain_;
        delete bottom_;
    }

    static const FileNode::Ptr& bottom() { return *bottom_; }

    // Takes the chain out of wherever it hangs and puts it into `folder`.
    static void hang(const FileNode::Ptr& folder) {
        (*chain_)->detach();
        folder->adopt(*chain_);
    }

private:
    static inline FileNode::Ptr* chain_ = nullptr;
    static inline FileNode::Ptr* bottom_ = nullptr;
};

} // namespace

TEST_F(DeepTree, PathOfTheBottomFile) {
    for (const std::string base : {"/deep", "/"}) {
        const auto top = root(base);
        hang(top);
        EXPECT_EQ(bottom()->path(), (base == "/" ? "" : base) + repeated("/d", depth) + "/bottom.bin") << base;
    }

    // A chain that does not reach a scanned root names no place on disk.
    const auto loose = folder("loose");
    hang(loose);
    EXPECT_EQ(bottom()->path(), std::nullopt);
}

TEST_F(DeepTree, WalkVisitsEveryLevelInPreOrder) {
    const auto top = root("/deep", {file("beside.bin", 5)});
    hang(top);
    std::vector<const FileNode*> visited;
    top->walk([&](FileNode& node) { visited.push_back(&node); });
    ASSERT_EQ(visited.size(), static_cast<std::size_t>(depth) + 3);
    EXPECT_EQ(visited.front(), top.get());
    EXPECT_EQ(visited[depth + 1], bottom().get());
    EXPECT_EQ(visited.back()->name, "beside.bin"); // after the whole larger sibling
}

TEST_F(DeepTree, DuplicateCandidateAtTheBottom) {
    struct Case {
        std::string wrapper;
        std::size_t expected;
    };
    const std::vector<Case> cases{
        {"Photos", 1},
        {".hidden", 0}, // shields the file from far above it
        {"node_modules", 0},
    };
    for (const auto& c : cases) {
        const auto wrapper = folder(c.wrapper);
        const auto top = root("/deep", {wrapper});
        hang(wrapper);
        const auto found = DuplicateFinder::candidates(*top, 1024);
        ASSERT_EQ(found.size(), c.expected) << c.wrapper;
        if (c.expected == 1) {
            EXPECT_EQ(found.front(), bottom());
        }
    }
}

TEST_F(DeepTree, ProjectIdlenessLooksAtTheWholeProject) {
    struct Case {
        AgeBucket bottomAge;
        bool idle;
    };
    for (const auto& c : {Case{AgeBucket::month, false}, Case{AgeBucket::older, true}}) {
        bottom()->age = c.bottomAge;
        auto dependencies = folder("node_modules", {file("big.js", 2'000'000, FileCategory::other, AgeBucket::older)});
        auto project = folder("proj", {dependencies});
        const auto home = root("/home/al", {project});
        hang(project);
        const auto presets = Rulebook::presets(home, "/home/al", 10);
        ASSERT_EQ(presets.size(), 1u);
        ASSERT_EQ(presets.front().findings.size(), 1u);
        const auto& finding = presets.front().findings.front();
        EXPECT_EQ(finding.node, dependencies);
        EXPECT_EQ(finding.isIdle, c.idle) << static_cast<int>(c.bottomAge);
    }
}

// Walks that climb or descend one level at a time already; kept here so none slips back.
TEST_F(DeepTree, LookupsAndSummariesAcrossEveryLevel) {
    bottom()->category = FileCategory::images;
    bottom()->age = AgeBucket::older;
    const auto top = root("/deep");
    hang(top);
    EXPECT_EQ(bottom()->lineage().size(), static_cast<std::size_t>(depth) + 2);
    EXPECT_EQ(bottom()->root(), top);
    EXPECT_TRUE(bottom()->isInTree());
    EXPECT_TRUE(bottom()->isDescendant(*top));
    EXPECT_EQ(top->node("/deep" + repeated("/d", depth) + "/bottom.bin"), bottom());
    const auto flow = FlowData::build(*top, 4);
    EXPECT_EQ(flow.bytes(FileCategory::images, AgeBucket::older), 4096);
}
