/*
 * Checks the treemap in two steps, first the division of one rectangle by weights and then the
 * nesting of whole segment lists. TreemapLayout::squarify returns one rectangle per weight, in the
 * order of the weights, with areas in proportion to them. TreemapLayout::rects places segments by
 * their parent ids, using spans as weights and shrinking each parent before its children are laid
 * inside. The last test feeds it a real sunburst layout, so both charts are shown to work from the
 * same segments.
 */
#include "ZelvaneCore/Layout/TreemapLayout.h"
#include "ZelvaneCore/Layout/SunburstLayout.h"
#include "Fixtures/LayoutTrees.h"
#include "Fixtures/TreeBuilder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

void expectRects(const std::vector<Rect>& got, const std::vector<Rect>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-9);
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-9);
        EXPECT_NEAR(got[i].width, expected[i].width, 1e-9);
        EXPECT_NEAR(got[i].height, expected[i].height, 1e-9);
    }
}

// Fills in just the id, parent and span, which is all that placing a rectangle takes in these
// tests. The segment has no node set, so its name must not be read.
Segment segment(int id, std::optional<int> parent, double start, double end) {
    Segment s;
    s.id = id;
    s.parent = parent;
    s.start = start;
    s.end = end;
    return s;
}

// Shared edges count as inside, and the slack absorbs rounding from the divisions that produce the
// coordinates.
bool inside(const Rect& inner, const Rect& outer) {
    constexpr double slack = 1e-9;
    return inner.minX() >= outer.minX() - slack && inner.minY() >= outer.minY() - slack &&
           inner.maxX() <= outer.maxX() + slack && inner.maxY() <= outer.maxY() + slack;
}

} // namespace

TEST(TreemapLayout, Squarify) {
    // A row runs along the shorter side of the free rectangle and grows while its worst side ratio
    // does not get worse. In the six by four case the weights add up to the area, 24. The two
    // sixes form a column 3 wide with ratio 1.5; adding the 4 would raise the worst ratio to 4, so
    // a new row starts. The 4 and 3 then go across the top of what is left, 7 / 3 high.
    const struct {
        const char* what;
        std::vector<double> weights;
        Rect bounds;
        std::vector<Rect> expected;
    } cases[] = {
        {"no weights", {}, {0, 0, 10, 10}, {}},
        {"weights adding up to 0", {0, 0}, {3, 4, 10, 10}, {{3, 4, 0, 0}, {3, 4, 0, 0}}},
        {"zero width", {1, 2}, {3, 4, 0, 10}, {{3, 4, 0, 0}, {3, 4, 0, 0}}},
        {"zero height", {1}, {3, 4, 10, 0}, {{3, 4, 0, 0}}},
        {"one weight fills the bounds", {7}, {3, 4, 10, 5}, {{3, 4, 10, 5}}},
        {"six by four",
         {6, 6, 4, 3, 2, 2, 1},
         {0, 0, 6, 4},
         {{0, 0, 3, 2},
          {0, 2, 3, 2},
          {3, 0, 12.0 / 7, 7.0 / 3},
          {3 + 12.0 / 7, 0, 9.0 / 7, 7.0 / 3},
          {3, 7.0 / 3, 6.0 / 5, 5.0 / 3},
          {3 + 6.0 / 5, 7.0 / 3, 6.0 / 5, 5.0 / 3},
          {3 + 12.0 / 5, 7.0 / 3, 3.0 / 5, 5.0 / 3}}},
        // Equal worst ratios (2 and 2): the second item joins the row; a square lays the row
        // down its left edge.
        {"a tie joins the row", {2, 2}, {0, 0, 2, 2}, {{0, 0, 2, 1}, {0, 1, 2, 1}}},
        {"a square starts with a column", {3, 1}, {0, 0, 2, 2}, {{0, 0, 1.5, 2}, {1.5, 0, 0.5, 2}}},
        {"a tall rectangle fills from the top", {1, 1}, {0, 0, 1, 4}, {{0, 0, 1, 2}, {0, 2, 1, 2}}},
        // The first row uses up the free rectangle; what is left is parked at its origin.
        {"an exhausted rectangle", {1, 0, 0}, {10, 20, 4, 2}, {{10, 20, 4, 2}, {14, 20, 0, 0}, {14, 20, 0, 0}}},
        {"a leading zero weight rides along", {0, 1}, {0, 0, 4, 2}, {{0, 0, 4, 0}, {0, 0, 4, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectRects(TreemapLayout::squarify(c.weights, c.bounds), c.expected);
    }
}

TEST(TreemapLayout, ChildrenNestInsideTheirParentShrunkByTheInset) {
    // One top slice with one child: the child fills the parent shrunk by min(inset, w/4, h/4).
    const struct {
        Rect bounds;
        // The inset is capped at a quarter of each side, so a child keeps at least half its
        // parent's width and height. For 100 by 40 an inset of 20 is cut to 40 / 4 = 10, which
        // leaves 80 by 20.
        double inset;
        Rect child;
    } cases[] = {
        {{0, 0, 100, 40}, 5, {5, 5, 90, 30}},
        {{0, 0, 100, 40}, 20, {10, 10, 80, 20}},
        {{10, 10, 40, 100}, 30, {20, 20, 20, 80}},
        {{0, 0, 100, 40}, 0, {0, 0, 100, 40}},
    };
    const std::vector<Segment> segments{segment(0, std::nullopt, 0, 1), segment(1, 0, 0, 1)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inset);
        expectRects(TreemapLayout::rects(segments, c.bounds, c.inset), {c.bounds, c.child});
    }
}

TEST(TreemapLayout, DegenerateInputs) {
    EXPECT_TRUE(TreemapLayout::rects({}, {0, 0, 100, 100}, 4).empty());

    const std::vector<Segment> segments{segment(0, std::nullopt, 0, 0.5), segment(1, 0, 0, 0.5),
                                        segment(2, std::nullopt, 0.5, 1)};
    // Bounds without area still give one rectangle per segment, all of size 0 at the origin of the
    // bounds, so results can be indexed by id.
    expectRects(TreemapLayout::rects(segments, {7, 8, 0, 50}, 4), {{7, 8, 0, 0}, {7, 8, 0, 0}, {7, 8, 0, 0}});

    // Children without span sit at the origin of their parent's shrunken rectangle.
    const std::vector<Segment> flat{segment(0, std::nullopt, 0, 1), segment(1, 0, 0, 0), segment(2, 0, 0, 0)};
    // The shrunken parent starts at 4, 4, since the inset of 4 is below both quarters, 25 and 10.
    expectRects(TreemapLayout::rects(flat, {0, 0, 100, 40}, 4), {{0, 0, 100, 40}, {4, 4, 0, 0}, {4, 4, 0, 0}});

    // A parent id that names no segment leaves the segment unplaced rather than failing.
    const std::vector<Segment> orphan{segment(0, std::nullopt, 0, 1), segment(1, 9, 0, 1), segment(2, -1, 0, 1)};
    // One parent id lies past the end and the other is negative. Both segments stay at the origin
    // of the bounds with size 0, and the valid one is placed as usual.
    expectRects(TreemapLayout::rects(orphan, {1, 2, 10, 10}, 1), {{1, 2, 10, 10}, {1, 2, 0, 0}, {1, 2, 0, 0}});
}

TEST(TreemapLayout, LaidOutSunburstNestsAndFillsTheBounds) {
    auto top = mixedTree();
    const auto segments = SunburstLayout::build(top);
    const Rect bounds{0, 0, 300, 200};
    const auto rects = TreemapLayout::rects(segments, bounds, 2);
    ASSERT_EQ(rects.size(), segments.size());

    // The innermost ring can end short of 1 when a narrow tail is dropped. Dividing by the sum of
    // the spans that are there, and not by 1, is what makes the top rectangles fill the bounds.
    double topSpan = 0;
    for (const auto& s : segments) {
        if (!s.parent) topSpan += s.end - s.start;
    }
    double topArea = 0;
    for (const auto& s : segments) {
        const Rect& r = rects[s.id];
        if (!s.parent) {
            topArea += r.width * r.height;
            EXPECT_TRUE(inside(r, bounds)) << s.node->name;
            // Areas follow spans.
            EXPECT_NEAR(r.width * r.height, (s.end - s.start) * bounds.width * bounds.height / topSpan, 1e-6);
        } else {
            // Being inside the parent is not enough: the child also has to leave the border of 2
            // free.
            EXPECT_TRUE(inside(r, rects[*s.parent].insetBy(2))) << s.node->name;
        }
    }
    EXPECT_NEAR(topArea, bounds.width * bounds.height, 1e-6);
}
