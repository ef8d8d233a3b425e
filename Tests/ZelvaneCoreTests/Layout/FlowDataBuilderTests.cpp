#include "ZelvaneCore/Layout/FlowDataBuilder.h"
#include "Fixtures/TreeBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

FileNode::Ptr hidden(std::int64_t size) { return FileNode::make("hidden", FileNode::Kind::hidden, size, 0); }

FileNode::Ptr broken(std::int64_t size) {
    FileNode::Breakdown cells{};
    cells[FileClassifier::cell(FileCategory::images, AgeBucket::older)] = size - 10;
    cells[FileClassifier::cell(FileCategory::caches, AgeBucket::year)] = 10;
    auto node = smallFiles(size, 7);
    node->setBreakdown(cells);
    return node;
}

FileNode::Ptr manyChildren() {
    auto top = root("/r");
    for (int i = 0; i < 14; ++i) {
        if (i % 3 == 0) {
            top->adopt(folder("d" + std::to_string(i), {file("a", 100 + i, FileCategory::video, AgeBucket::year),
                                                         folder("in", {file("b", 7, FileCategory::audio)}), broken(40)}));
        } else {
            top->adopt(file("f" + std::to_string(i), 90 + i, FileCategory::documents, AgeBucket::older));
        }
    }
    return top;
}

// The entries a walk of the folder visits: its children, and everything inside each child that
// the chart counts (a folder that is hidden or empty is passed by unopened).
std::int64_t entriesOf(const FileNode& folder) {
    std::int64_t entries = 0;
    for (const auto& child : folder.children) {
        ++entries;
        if (child->kind != FileNode::Kind::folder || child->size < 1) continue;
        child->walkDescendants([&](const FileNode::Ptr&, const FileNode&) {
            ++entries;
            return FileNode::Visit::descend;
        });
    }
    return entries;
}

void expectSame(const FlowData& got, const FlowData& expected) {
    ASSERT_EQ(got.sources.size(), expected.sources.size());
    for (std::size_t i = 0; i < got.sources.size(); ++i) {
        SCOPED_TRACE("source " + std::to_string(i));
        EXPECT_EQ(got.sources[i].node, expected.sources[i].node);
        EXPECT_EQ(got.sources[i].name, expected.sources[i].name);
        EXPECT_EQ(got.sources[i].bytes, expected.sources[i].bytes);
    }
    EXPECT_EQ(got.cells, expected.cells);
    EXPECT_EQ(got.total, expected.total);
}

} // namespace

// However small the steps, the data come out exactly as in one go, and each step walks no more
// than it was allowed: with a budget of one entry a step, one step per entry.
TEST(FlowDataBuilder, StepByStepGivesWhatOneGoGives) {
    const struct {
        const char* what;
        std::function<FileNode::Ptr()> tree;
    } trees[] = {
        {"files and folders of every kind and age",
         [] {
             return root("/r", {folder("project", {file("clip.mov", 400, FileCategory::video, AgeBucket::year),
                                                   folder("deep", {file("song.mp3", 50, FileCategory::audio, AgeBucket::year),
                                                                   file("cut.mov", 25, FileCategory::video)})}),
                                file("notes.txt", 10, FileCategory::documents, AgeBucket::older),
                                file("app", 300, FileCategory::apps, AgeBucket::threeYears)});
         }},
        {"small files with and without a breakdown",
         [] { return root("/r", {broken(100), folder("inside", {broken(60), smallFiles(30, 3)}), smallFiles(20, 2)}); }},
        {"hidden and empty children, at the top and inside",
         [] {
             return root("/r", {hidden(5000), file("zero", 0), folder("empty"),
                                folder("mixed", {hidden(70), file("none", 0), folder("hollow"), file("x", 5)}),
                                file("y", 3)});
         }},
        {"a deep chain beside a file",
         [] { return root("/r", {nested(300, file("bottom", 5, FileCategory::caches)), file("beside", 2)}); }},
        {"more children than sources, folders among the merged", manyChildren},
        {"a flat folder", [] { return wideRoot("/r", 300); }},
        {"nothing to show", [] { return root("/r", {hidden(10), folder("empty"), file("zero", 0)}); }},
        {"an empty folder", [] { return root("/r"); }},
    };
    for (const auto& t : trees) {
        for (const int maxSources : {9, 3, 1}) {
            const FileNode::Ptr tree = t.tree();
            const FlowData whole = FlowData::build(*tree, maxSources);
            for (const std::int64_t budget : {1, 2, 5, 1000}) {
                SCOPED_TRACE(std::string(t.what) + ", " + std::to_string(maxSources) + " sources, " +
                             std::to_string(budget) + " a step");
                FlowDataBuilder builder(tree, maxSources);
                std::int64_t steps = 1;
                while (!builder.advance({budget})) ++steps;
                EXPECT_TRUE(builder.isDone());
                EXPECT_TRUE(builder.advance({budget})); // a finished build stays finished
                if (budget == 1) {
                    EXPECT_EQ(steps, std::max<std::int64_t>(1, entriesOf(*tree)));
                }
                expectSame(builder.take(), whole);
            }
        }
    }
}

// A step stops once its time is up, reading the clock only every so many entries; the folder
// it was given is its own to hold, so it may outlive every other owner.
TEST(FlowDataBuilder, StopsWhenItsTimeIsUp) {
    const int files = 3 * static_cast<int>(FlowDataBuilder::clockStride) + 5;
    FileNode::Ptr tree = wideRoot("/r", files);
    const FlowData whole = FlowData::build(*tree, 9);
    FlowDataBuilder builder(tree, 9);
    tree.reset();
    const FlowDataBuilder::Budget late{.until = FlowDataBuilder::Clock::now() - std::chrono::seconds(1)};
    int steps = 1;
    while (!builder.advance(late)) ++steps;
    EXPECT_EQ(steps, 4);
    expectSame(builder.take(), whole);
}
