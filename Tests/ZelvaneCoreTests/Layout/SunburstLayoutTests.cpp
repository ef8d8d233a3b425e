/*
 * Lays out trees of known sizes as sunburst rings and compares the resulting slices with expected
 * spans, colours and order. SunburstLayout::build walks a folder and returns a flat list of
 * segments, in which each segment's id is its position and its parent is the id of an earlier one.
 * Spans are fractions of the full circle, and a child's span lies within its parent's part of it.
 * The tests cover which children get a slice of their own, which are folded into a shared one or
 * dropped, how deep the rings go and how hue, saturation and brightness are derived.
 */
#include "ZelvaneCore/Layout/SunburstLayout.h"
#include "Fixtures/LayoutTrees.h"
#include "Fixtures/TreeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

struct Slice {
    std::string name;
    double start;
    double end;
};

std::vector<Slice> slices(const std::vector<Segment>& segments) {
    std::vector<Slice> out;
    for (const auto& s : segments) out.push_back({s.node->name, s.start, s.end});
    return out;
}

// The number in a name is the position in the list given, not the rank by size, so the expected
// names also show how the layout reorders children.
FileNode::Ptr rootOfFiles(const std::vector<std::int64_t>& sizes) {
    auto top = root("/r");
    for (std::size_t i = 0; i < sizes.size(); ++i) top->adopt(file("f" + std::to_string(i), sizes[i]));
    return top;
}

// Ids are positions, parents precede children, and siblings tile their parent's span from its start.
void expectWellFormed(const std::vector<Segment>& segments) {
    // Holds, for each parent, the point where its next child has to begin.
    std::vector<double> nextStart(segments.size(), 0);
    double nextTop = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& s = segments[i];
        EXPECT_EQ(s.id, static_cast<int>(i));
        EXPECT_LE(s.start, s.end);
        // Slices without a parent form the innermost ring and tile the circle from 0.
        if (!s.parent) {
            EXPECT_EQ(s.depth, 0);
            EXPECT_NEAR(s.start, nextTop, 1e-12);
            nextTop = s.end;
            continue;
        }
        // The parent is used as an index on the next line, so a wrong one has to end the check
        // here.
        ASSERT_LT(*s.parent, s.id);
        const auto& p = segments[*s.parent];
        EXPECT_EQ(s.depth, p.depth + 1);
        // A stored 0 means that no child has been seen yet. For a parent that itself starts at 0
        // the seed is 0 as well, so the two meanings do not clash.
        if (nextStart[*s.parent] == 0) nextStart[*s.parent] = p.start;
        EXPECT_NEAR(s.start, nextStart[*s.parent], 1e-12);
        nextStart[*s.parent] = s.end;
        // Children may end before their parent does, because a tail that is too narrow is dropped.
        // That is why this is an upper bound and not an equality.
        EXPECT_LE(s.end, p.end + 1e-12);
    }
}

} // namespace

// A missing root, a root without children and children adding up to 0 bytes all give an empty
// list, so no span is ever computed from a total of 0.
TEST(SunburstLayout, NothingToShowGivesNoSlices) {
    EXPECT_TRUE(SunburstLayout::build(nullptr).empty());
    EXPECT_TRUE(SunburstLayout::build(root("/r")).empty());
    EXPECT_TRUE(SunburstLayout::build(rootOfFiles({0, 0})).empty());
    EXPECT_TRUE(SunburstLayout::build(root("/r", {folder("empty")})).empty());
}

// Children are taken largest first. The first one narrower than 0.003 ends the single slices, and
// it and all smaller siblings share one fold slice, provided that together they reach 0.001. With
// 997, 2 and 1, the 2 is 0.002 wide, so both small files fold into 0.003. With 9999 and 1, the
// tail is 0.0001 and the ring stops at 0.9999. Of 400 equal files each is 0.0025 wide, so all of
// them fold.
TEST(SunburstLayout, NarrowChildrenFoldAtTheThresholds) {
    const struct {
        const char* what;
        std::vector<std::int64_t> sizes;
        std::vector<Slice> expected;
    } cases[] = {
        {"exactly 0.003 gets a slice", {997, 3}, {{"f0", 0, 0.997}, {"f1", 0.997, 1}}},
        {"narrower tail folds", {997, 2, 1}, {{"f0", 0, 0.997}, {"smaller objects", 0.997, 1}}},
        {"a tail of exactly 0.001 still gets its slice", {999, 1}, {{"f0", 0, 0.999}, {"smaller objects", 0.999, 1}}},
        {"a tail under 0.001 is dropped", {9999, 1}, {{"f0", 0, 0.9999}}},
        {"empty children end the ring", {10, 30, 0, 0}, {{"f1", 0, 0.75}, {"f0", 0.75, 1}}},
        {"empty children after a fold add nothing", {998, 1, 1, 0}, {{"f0", 0, 0.998}, {"smaller objects", 0.998, 1}}},
        {"everything too narrow", std::vector<std::int64_t>(400, 1), {{"smaller objects", 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = slices(SunburstLayout::build(rootOfFiles(c.sizes)));
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.expected[i].name);
            EXPECT_NEAR(got[i].start, c.expected[i].start, 1e-12);
            EXPECT_NEAR(got[i].end, c.expected[i].end, 1e-12);
        }
    }
}

TEST(SunburstLayout, FoldNodeStandsForTheTailWithoutJoiningTheTree) {
    auto inner = folder("inner");
    for (int i = 0; i < 500; ++i) inner->adopt(file("tiny" + std::to_string(i), 2));
    // This brings the folder's size down to 1000 - 5 = 995, while the fold counts the file as 0
    // bytes. The two sums differ on purpose, which makes the fold end slightly past 1.
    inner->adopt(file("negative", -5));
    auto top = root("/r", {inner});
    const auto segments = SunburstLayout::build(top);

    // The folder's first child is already too narrow: one fold slice spans the whole folder.
    ASSERT_EQ(segments.size(), 2u);
    const Segment& fold = segments[1];
    EXPECT_EQ(fold.parent, 0);
    EXPECT_EQ(fold.depth, 1);
    EXPECT_DOUBLE_EQ(fold.start, 0);
    EXPECT_DOUBLE_EQ(fold.end, 1000.0 / 995.0); // spans are fractions of the folder's stored size
    EXPECT_EQ(fold.color, (HSB{0, 0, 0.34}));
    EXPECT_EQ(fold.node->name, "smaller objects");
    EXPECT_EQ(fold.node->kind, FileNode::Kind::smallFiles);
    EXPECT_EQ(fold.node->size, 1000); // the negative size counts as 0
    // The file with the negative size still counts as a file.
    EXPECT_EQ(fold.node->fileCount, 501);
    // The fold node knows its folder, but the folder does not list it: the 501 children below are
    // the real files alone.
    EXPECT_EQ(fold.node->parent.lock(), inner);
    EXPECT_TRUE(fold.node->children.empty());
    EXPECT_EQ(fold.node->basePath(), nullptr);
    EXPECT_EQ(fold.node->breakdown(), nullptr);
    EXPECT_EQ(inner->children.size(), 501u);
    // Each build makes new fold nodes, so a fold's node pointer cannot be used to recognise it
    // after a rebuild.
    EXPECT_NE(SunburstLayout::build(top)[1].node, fold.node);
}

TEST(SunburstLayout, RingsStopAtTheFifthAndOnlyFoldersOpen) {
    // A chain of folders six deep, each beside a file; only rings 0 to 4 are laid out.
    auto leaf = folder("d5", {file("deepest", 10)});
    FileNode::Ptr current = leaf;
    for (int d = 4; d >= 0; --d) current = folder("d" + std::to_string(d), {current, file("x" + std::to_string(d), 1)});
    auto top = root("/r", {current, smallFiles(3, 2), FileNode::make("hidden", FileNode::Kind::hidden, 2, 0)});
    const auto segments = SunburstLayout::build(top);
    expectWellFormed(segments);

    // The order is depth first: everything inside a folder comes before its next sibling, so x3 on
    // ring 4 precedes x2 on ring 3. The contents of d4 would be on ring 5 and are missing.
    std::vector<std::string> names;
    for (const auto& s : segments) names.push_back(s.node->name + "@" + std::to_string(s.depth));
    EXPECT_EQ(names, (std::vector<std::string>{"d0@0", "d1@1", "d2@2", "d3@3", "d4@4", "x3@4", "x2@3", "x1@2",
                                               "x0@1", "smaller files@0", "hidden@0"}));
}

TEST(SunburstLayout, ColoursByKindAndRing) {
    auto leaf = folder("d4", {file("deeper", 100)});
    FileNode::Ptr current = leaf;
    // The file beside a folder gets the same number as the folder, so the number in each name is
    // also its ring.
    for (int d = 3; d >= 0; --d) current = folder("d" + std::to_string(d), {current, file("x" + std::to_string(d + 1), 100)});
    auto top = root("/r", {current, smallFiles(100, 2), FileNode::make("hidden", FileNode::Kind::hidden, 100, 0),
                           file("x0", 100)});
    const auto segments = SunburstLayout::build(top);

    // From one ring to the next, folders lose 0.09 saturation and gain 0.035 brightness, while
    // files keep 0.06 and darken by 0.04. On ring 4 a folder has 0.76 - 4 * 0.09 = 0.40 and a file
    // has brightness 0.62 - 4 * 0.04 = 0.46.
    const struct {
        const char* name;
        double saturation;
        double brightness;
    } cases[] = {
        {"d0", 0.76, 0.82},  {"d1", 0.67, 0.855}, {"d2", 0.58, 0.89}, {"d3", 0.49, 0.925},
        {"d4", 0.40, 0.96},  {"x0", 0.06, 0.62},  {"x1", 0.06, 0.58}, {"x2", 0.06, 0.54},
        {"x3", 0.06, 0.50},  {"x4", 0.06, 0.46},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = std::find_if(segments.begin(), segments.end(),
                                        [&](const Segment& s) { return s.node->name == c.name; });
        ASSERT_NE(found, segments.end());
        EXPECT_NEAR(found->color.saturation, c.saturation, 1e-12);
        EXPECT_NEAR(found->color.brightness, c.brightness, 1e-12);
    }
    // Small files and hidden space have one fixed colour each, whatever their position.
    for (const auto& s : segments) {
        if (s.node->kind == FileNode::Kind::smallFiles) {
            EXPECT_EQ(s.color, (HSB{0, 0, 0.34}));
        } else if (s.node->kind == FileNode::Kind::hidden) {
            EXPECT_EQ(s.color, (HSB{0.62, 0.22, 0.26}));
        }
    }
}

TEST(SunburstLayout, InnermostHuesRepeatFromTheNinthChild) {
    auto top = root("/r");
    for (int i = 0; i < 10; ++i) top->adopt(folder("f" + std::to_string(i), {file("x", 100)}));
    const auto segments = SunburstLayout::build(top);
    // Eight hues are handed out by position and then start over, so the children at positions 8
    // and 9 repeat the first two.
    const double expected[] = {0.58, 0.47, 0.34, 0.14, 0.07, 0.97, 0.85, 0.72, 0.58, 0.47};
    int ring0 = 0;
    for (const auto& s : segments) {
        if (s.depth != 0) continue;
        // Keeps the index within the ten expected hues. The count after the loop catches the
        // opposite case, too few slices.
        ASSERT_LT(ring0, 10);
        EXPECT_EQ(s.color.hue, expected[ring0]) << ring0;
        ++ring0;
    }
    EXPECT_EQ(ring0, 10);
}

TEST(SunburstLayout, ChildHueLeansTowardsItsMidpoint) {
    // Six equal top folders: the sixth takes hue 0.97, so a child at its far end wraps past 1.
    const struct {
        int topIndex;
        std::vector<std::int64_t> childSizes;
        // A child takes its parent's hue plus 0.07 times the distance of its midpoint from the
        // parent's middle. With 75 and 25 the midpoints are 0.375 and 0.875, giving offsets of
        // -0.125 and 0.375. In the last case 0.97 + 0.49 * 0.07 = 1.0043 wraps to 0.0043. Its 2
        // bytes are 2 / 600 of the circle, about 0.0033, just enough for a slice of their own.
        std::vector<double> expectedHues;
    } cases[] = {
        {0, {75, 25}, {0.58 - 0.125 * 0.07, 0.58 + 0.375 * 0.07}},
        {0, {100}, {0.58}},
        {5, {98, 2}, {0.97 - 0.01 * 0.07, 0.97 + 0.49 * 0.07 - 1}},
    };
    for (const auto& c : cases) {
        auto top = root("/r");
        FileNode::Ptr target;
        for (int i = 0; i < 6; ++i) {
            auto f = folder("top" + std::to_string(i));
            if (i == c.topIndex) {
                for (std::size_t k = 0; k < c.childSizes.size(); ++k) f->adopt(file("c" + std::to_string(k), c.childSizes[k]));
                target = f;
            } else {
                // Every top folder holds 100 bytes, so their order, and with it the hue each one
                // gets, follows the index.
                f->adopt(file("pad", 100));
            }
            top->adopt(f);
        }
        const auto segments = SunburstLayout::build(top);
        std::vector<double> hues;
        for (const auto& s : segments) {
            if (s.parent && segments[*s.parent].node == target) hues.push_back(s.color.hue);
        }
        ASSERT_EQ(hues.size(), c.expectedHues.size());
        for (std::size_t k = 0; k < hues.size(); ++k) EXPECT_NEAR(hues[k], c.expectedHues[k], 1e-12) << c.topIndex;
    }
}

TEST(SunburstLayout, MixedTreeIsWellFormed) {
    auto top = mixedTree();
    const auto segments = SunburstLayout::build(top);
    expectWellFormed(segments);
    // l alone is too narrow for a slice and too narrow for a fold: the ring ends short of 1.
    EXPECT_EQ(segments.back().node->name, "k");
    // The missing 1 / 1058 is about 0.00095, just under the 0.001 a fold needs.
    EXPECT_NEAR(segments.back().end, 1 - 1.0 / 1058, 1e-12);
    // h is folded inside f, whose other child is wide enough.
    const auto fold = std::find_if(segments.begin(), segments.end(),
                                   [](const Segment& s) { return s.node->name == "smaller objects"; });
    ASSERT_NE(fold, segments.end());
    EXPECT_EQ(segments[*fold->parent].node->name, "f");
}
