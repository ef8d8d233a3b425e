/*
 * Builds small file trees in memory, reduces them to flow data and lays that data out as a
 * three-column chart, checking both stages against numbers worked out by hand. FlowData::build
 * turns a folder's children into a limited list of sources and sorts their bytes into cells by
 * source, file category and age. FlowLayout::build then takes that data with a height and a
 * padding, and yields bars for sources, categories and ages plus the bands between neighbouring
 * columns. The data tests pin down what counts, what merges and how ties are ordered. The layout
 * tests rely on those rules and check scale, positions and the stacking of bands.
 */
#include "ZelvaneCore/Layout/FlowData.h"
#include "ZelvaneCore/Layout/FlowLayout.h"
#include "Fixtures/TreeBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

using Id = FlowLayout::Identity;

FileNode::Ptr hiddenSpace(std::int64_t size) { return FileNode::make("hidden", FileNode::Kind::hidden, size, 0); }

// Sizes fall by one byte per file, so the order of adoption is also the order by size and the
// highest numbers are the first to be merged. The count has to stay at 1000 or below for each file
// to keep a positive size.
FileNode::Ptr folderOfFiles(int count) {
    auto top = root("/r");
    for (int i = 0; i < count; ++i) top->adopt(file("f" + std::to_string(i), 1000 - i));
    return top;
}

std::vector<std::string> sourceNames(const FlowData& data) {
    std::vector<std::string> names;
    for (const auto& s : data.sources) names.push_back(s.name);
    return names;
}

} // namespace

// Hidden space, an empty folder and a zero-byte file give no source, so a folder holding just
// these must look the same as one without children. The layout then has a total of 0 to scale by
// and has to answer with scale 0 and no bars.
TEST(FlowData, NothingToShow) {
    const FileNode::Ptr folders[] = {
        root("/r"),
        root("/r", {hiddenSpace(500), folder("empty"), file("zero", 0)}),
    };
    for (const auto& f : folders) {
        const FlowData data = FlowData::build(*f, 9);
        EXPECT_TRUE(data.sources.empty());
        EXPECT_TRUE(data.cells.empty());
        EXPECT_EQ(data.total, 0);
        const FlowLayout layout = FlowLayout::build(data, 400, 9);
        EXPECT_TRUE(layout.nodes.empty());
        EXPECT_TRUE(layout.links.empty());
        EXPECT_EQ(layout.scale, 0);
    }
}

TEST(FlowData, SmallerChildrenMergeIntoOneSource) {
    // Children f0, f1, ... of 1000, 999, ... bytes.
    const struct {
        int qualifying;
        // The merged source takes one of these places, so at most maxSources - 1 children keep
        // their own name once the limit is reached. With 12 children and a limit of 9, f0 to f7
        // stay and f8 to f11 merge into 3962 bytes. With exactly 9 children the ninth is already
        // shown as "1 smaller items", and with a limit of 1 everything merges.
        int maxSources;
        std::size_t count;
        std::string last;
        std::int64_t lastBytes;
    } cases[] = {
        {7, 9, 7, "f6", 994},
        {8, 9, 8, "f7", 993},
        {9, 9, 9, "1 smaller items", 992},
        {12, 9, 9, "4 smaller items", 992 + 991 + 990 + 989},
        {3, 1, 1, "3 smaller items", 1000 + 999 + 998},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.qualifying) + " of " + std::to_string(c.maxSources));
        auto top = folderOfFiles(c.qualifying);
        top->adopt(hiddenSpace(5000)); // neither a source nor counted among the merged
        top->adopt(file("empty", 0));
        const FlowData data = FlowData::build(*top, c.maxSources);
        ASSERT_EQ(data.sources.size(), c.count);
        // Cells are kept per source, so the merged children share a single entry here too.
        ASSERT_EQ(data.cells.size(), c.count);
        const auto& last = data.sources.back();
        EXPECT_EQ(last.name, c.last);
        EXPECT_EQ(last.bytes, c.lastBytes);
        // A merged source stands for several children, so it has no node to point to.
        EXPECT_EQ(last.node == nullptr, c.last.ends_with(" smaller items"));
        // The source before the last must still be a child of its own. With a single source there
        // is none before it, and the unsigned count - 2 would wrap around.
        if (c.count > 1) {
            EXPECT_EQ(data.sources[c.count - 2].name, "f" + std::to_string(c.count - 2));
        }
        // Merging must not lose bytes: the total covers each qualifying file whether it was merged
        // or not, and leaves out the 5000 hidden bytes.
        std::int64_t expectedTotal = 0;
        for (int i = 0; i < c.qualifying; ++i) expectedTotal += 1000 - i;
        EXPECT_EQ(data.total, expectedTotal);
    }
}

TEST(FlowData, CellsAddUpFilesByKindAndAge) {
    // The two cells add up to 100, the size of the node that carries them, so the breakdown
    // accounts for all its bytes.
    FileNode::Breakdown cells{};
    cells[FileClassifier::cell(FileCategory::images, AgeBucket::older)] = 70;
    cells[FileClassifier::cell(FileCategory::caches, AgeBucket::month)] = 30;
    auto broken = smallFiles(100, 12);
    broken->setBreakdown(cells);

    // Files at different depths all count towards the top-level child that contains them: 400 + 50
    // + 25 from files and 100 from the breakdown make 575.
    auto project = folder("project", {file("clip.mov", 400, FileCategory::video, AgeBucket::year),
                                      folder("deep", {file("song.mp3", 50, FileCategory::audio, AgeBucket::year),
                                                      file("cut.mov", 25, FileCategory::video, AgeBucket::month)}),
                                      broken, hiddenSpace(1000)});
    auto top = root("/r", {project, smallFiles(60, 4), file("notes.txt", 10, FileCategory::documents, AgeBucket::older)});
    const FlowData data = FlowData::build(*top, 9);

    ASSERT_EQ(sourceNames(data), (std::vector<std::string>{"project", "smaller files", "notes.txt"}));
    EXPECT_EQ(data.sources[0].node, project);
    // A small-files node becomes a source without a node, just as merged children do, though it
    // keeps its own name.
    EXPECT_EQ(data.sources[1].node, nullptr);
    EXPECT_EQ(data.sources[2].node, top->children[2]);
    EXPECT_EQ(data.sources[0].bytes, 575); // the hidden-space node adds to the size, not to the cells
    EXPECT_EQ(data.total, 645);

    // Leaving out the source, the category or the age adds up over it. Video in the project is 400
    // + 25 = 425, and the year bucket over everything is 400 + 50 = 450. Small files without a
    // breakdown land in one cell, category other and age month.
    const struct {
        std::int64_t got;
        std::int64_t expected;
        const char* what;
    } sums[] = {
        {data.bytes(0, FileCategory::video, AgeBucket::year), 400, "one cell"},
        {data.bytes(0, FileCategory::video), 425, "one kind of one source"},
        {data.bytes(0, FileCategory::images, AgeBucket::older), 70, "from a breakdown"},
        {data.bytes(1, FileCategory::other, AgeBucket::month), 60, "small files without breakdown"},
        {data.bytes(1, FileCategory::other), 60, "and nothing else"},
        {data.bytes(FileCategory::video, AgeBucket::year), 400, "one cell over sources"},
        {data.bytes(FileCategory::documents), 10, "one kind over sources"},
        {data.bytes(AgeBucket::year), 450, "one age over kinds"},
        {data.bytes(AgeBucket::older), 80, "another age"},
    };
    for (const auto& s : sums) EXPECT_EQ(s.got, s.expected) << s.what;

    // Categories come largest first, summed over all sources: 425, 70, 60, 50, 30 and 10, which
    // together make the total of 645. Categories without bytes are left out.
    EXPECT_EQ(data.categories(), (std::vector<FileCategory>{FileCategory::video, FileCategory::images,
                                                            FileCategory::other, FileCategory::audio,
                                                            FileCategory::caches, FileCategory::documents}));
}

// Three categories tie at 50 bytes and the tree lists audio before video, yet video comes first.
// The tie is settled by the order of the enum and not by the order of the children, which keeps
// the result independent of how the folder is arranged.
TEST(FlowData, EqualCategoriesKeepDeclarationOrder) {
    auto top = root("/r", {file("a.mp3", 50, FileCategory::audio), file("v.mov", 50, FileCategory::video),
                           file("z.zip", 50, FileCategory::archives), file("app", 80, FileCategory::apps)});
    EXPECT_EQ(FlowData::build(*top, 9).categories(),
              (std::vector<FileCategory>{FileCategory::apps, FileCategory::video, FileCategory::audio,
                                         FileCategory::archives}));
}

TEST(FlowLayout, WorkedExample) {
    auto a = folder("A", {file("v", 60, FileCategory::video, AgeBucket::month),
                          file("s", 20, FileCategory::audio, AgeBucket::year)});
    auto b = folder("B", {file("w", 20, FileCategory::video, AgeBucket::month)});
    const FlowData data = FlowData::build(*root("/r", {a, b}), 9);
    const FlowLayout layout = FlowLayout::build(data, 100, 10);

    // Two bars in the tallest column: 100 - 10 points for 100 bytes.
    EXPECT_DOUBLE_EQ(layout.scale, 0.9);
    // Each column holds 80 and 20 bytes, so at 0.9 points a byte its bars are 72 and 18 points
    // high. The second starts at 72 + 10 = 82 and ends exactly at the height of 100.
    const struct {
        Id identity;
        int column;
        const char* label;
        std::int64_t bytes;
        double top;
        double bottom;
    } nodes[] = {
        {Id::source(0), 0, "A", 80, 0, 72},
        {Id::source(1), 0, "B", 20, 82, 100},
        {Id::category(FileCategory::video), 1, "Video", 80, 0, 72},
        {Id::category(FileCategory::audio), 1, "Audio", 20, 82, 100},
        {Id::age(AgeBucket::month), 2, "Past month", 80, 0, 72},
        {Id::age(AgeBucket::year), 2, "Past year", 20, 82, 100},
    };
    ASSERT_EQ(layout.nodes.size(), std::size(nodes));
    for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
        SCOPED_TRACE(nodes[i].label);
        const auto& n = layout.nodes[i];
        EXPECT_TRUE(n.identity == nodes[i].identity);
        EXPECT_EQ(n.column, nodes[i].column);
        EXPECT_EQ(n.label, nodes[i].label);
        EXPECT_EQ(n.bytes, nodes[i].bytes);
        EXPECT_NEAR(n.top, nodes[i].top, 1e-9);
        EXPECT_NEAR(n.bottom, nodes[i].bottom, 1e-9);
    }

    // Bands leave and enter a bar stacked from its top, in link order. A sends 54 points to video
    // first, so its audio band leaves at 54. B's band to video enters at 54, below the one from A,
    // although it leaves B at 82. Reordering the links would therefore move these offsets.
    const struct {
        Id from;
        Id to;
        std::int64_t bytes;
        double fromTop;
        double toTop;
        double thickness;
    } links[] = {
        {Id::source(0), Id::category(FileCategory::video), 60, 0, 0, 54},
        {Id::source(0), Id::category(FileCategory::audio), 20, 54, 82, 18},
        {Id::source(1), Id::category(FileCategory::video), 20, 82, 54, 18},
        {Id::category(FileCategory::video), Id::age(AgeBucket::month), 80, 0, 0, 72},
        {Id::category(FileCategory::audio), Id::age(AgeBucket::year), 20, 82, 82, 18},
    };
    ASSERT_EQ(layout.links.size(), std::size(links));
    for (std::size_t i = 0; i < layout.links.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& l = layout.links[i];
        EXPECT_TRUE(l.from == links[i].from);
        EXPECT_TRUE(l.to == links[i].to);
        EXPECT_EQ(l.bytes, links[i].bytes);
        EXPECT_NEAR(l.fromTop, links[i].fromTop, 1e-9);
        EXPECT_NEAR(l.toTop, links[i].toTop, 1e-9);
        EXPECT_NEAR(l.thickness, links[i].thickness, 1e-9);
    }

    ASSERT_NE(layout.node(Id::age(AgeBucket::year)), nullptr);
    EXPECT_EQ(layout.node(Id::age(AgeBucket::year))->label, "Past year");
    // An identity that got no bar is looked up as null: no file has that age or category, and the
    // two sources have the indexes 0 and 1.
    const Id absent[] = {Id::age(AgeBucket::older), Id::category(FileCategory::apps), Id::source(2)};
    for (const auto& id : absent) EXPECT_EQ(layout.node(id), nullptr);
}

// The bars of the tallest column get the height minus its paddings, but no less than 30 % of the
// height. Three sources leave 100 - 2 * 10 = 80 points. Nine would leave 100 - 8 * 10 = 20, so 30
// is used instead. The limit of nine sources turns the ninth file into a merged source of the same
// 10 bytes, so there are still nine equal bars.
TEST(FlowLayout, BarsKeepThirtyPercentOfTheHeight) {
    // n sources of 10 bytes each, one kind, one age: the source column is the tallest.
    const struct {
        int sources;
        double height;
        double padding;
        double bars; // points left for the bars of the tallest column
    } cases[] = {
        {3, 100, 10, 80},
        {8, 100, 10, 30},  // paddings take exactly 70 %
        {9, 100, 10, 30},  // paddings would take 80 %: the floor holds
        {1, 100, 10, 100},
        {9, 1000, 9, 928},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sources);
        auto top = root("/r");
        for (int i = 0; i < c.sources; ++i) top->adopt(file("f" + std::to_string(i), 10));
        const FlowData data = FlowData::build(*top, 9);
        const FlowLayout layout = FlowLayout::build(data, c.height, c.padding);
        EXPECT_NEAR(layout.scale, c.bars / data.total, 1e-12);

        // When the floor holds, the stack is taller than the chart: 30 + 8 * 10 = 110 points in a
        // height of 100. Centring would start it at -5, so the top is held at 0 and the last bar
        // ends at 110.
        const double stack = c.bars + (c.sources - 1) * c.padding;
        const double firstTop = std::max((c.height - stack) / 2, 0.0);
        EXPECT_NEAR(layout.nodes.front().top, firstTop, 1e-9);
        // Source bars come first in the node list, which makes this index the last bar of the
        // source column.
        EXPECT_NEAR(layout.nodes[c.sources - 1].bottom, firstTop + stack, 1e-9);
        // The single kind and age bars are centred in what the bars leave free.
        EXPECT_NEAR(layout.node(Id::category(FileCategory::other))->top, (c.height - c.bars) / 2, 1e-9);
    }
    // Without height there is nothing to draw, even though the data has sources.
    EXPECT_TRUE(FlowLayout::build(FlowData::build(*folderOfFiles(2), 9), 0, 9).nodes.empty());
}

// Twelve folders with two kinds each, limited to nine sources, give bars with several bands on
// either side, one of them a merged source. The bands of a bar must follow each other without a
// gap or overlap and together be as high as the bar.
TEST(FlowLayout, BandsCoverEveryBarExactly) {
    auto top = root("/r");
    const FileCategory kinds[] = {FileCategory::video, FileCategory::images, FileCategory::developer};
    for (int i = 0; i < 12; ++i) {
        top->adopt(folder("d" + std::to_string(i),
                          {file("a", 100 + i * 7, kinds[i % 3], AgeBucket::month),
                           file("b", 40 + i, kinds[(i + 1) % 3], static_cast<AgeBucket>(i % 4))}));
    }
    const FlowData data = FlowData::build(*top, 9);
    const FlowLayout layout = FlowLayout::build(data, 500, 9);
    for (const auto& n : layout.nodes) {
        SCOPED_TRACE(n.label);
        // Both sides of a bar are stacked separately from its top, so each needs its own running
        // position.
        double out = n.top;
        double in = n.top;
        for (const auto& l : layout.links) {
            if (l.from == n.identity) {
                EXPECT_NEAR(l.fromTop, out, 1e-9);
                out += l.thickness;
            }
            if (l.to == n.identity) {
                EXPECT_NEAR(l.toTop, in, 1e-9);
                in += l.thickness;
            }
        }
        // The age column has no outgoing bands and the source column no incoming ones, so each end
        // is checked just where bands exist.
        if (n.column < 2) {
            EXPECT_NEAR(out, n.bottom, 1e-9);
        }
        if (n.column > 0) {
            EXPECT_NEAR(in, n.bottom, 1e-9);
        }
    }
}
