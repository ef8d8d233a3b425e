// The flow chart's data of one folder, worked out a piece at a time: a folder of a whole disk
// holds a million entries, more than one display frame can walk, so each call walks at most
// a budget of entries (or of time) and the next call goes on where it stopped. Run to the end
// in one call it is `FlowData::build`.
//
// Between calls it keeps plain pointers to the folders it is inside: the folder it was given is
// held, but its descendants are not, so the caller starts over whenever the tree may have
// changed and never steps a builder across a change.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/Layout/FlowData.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace zelvane {

class FlowDataBuilder {
public:
    using Clock = std::chrono::steady_clock;

    // How much one call may walk: at most `entries` entries, and no further once `until` has
    // passed. The clock is read only once per `clockStride` entries, a few dozen microseconds
    // of walking, so reading it costs next to nothing.
    struct Budget {
        std::int64_t entries = std::numeric_limits<std::int64_t>::max();
        Clock::time_point until = Clock::time_point::max();
    };
    static constexpr std::int64_t clockStride = 4096;

    FlowDataBuilder(FileNode::ConstPtr folder, int maxSources);
    // It points into itself.
    FlowDataBuilder(const FlowDataBuilder&) = delete;
    FlowDataBuilder& operator=(const FlowDataBuilder&) = delete;

    // Walks on within the budget, always at least one entry while any is left; true once the
    // data is complete.
    bool advance(const Budget& budget);
    bool isDone() const { return done_; }
    // The finished data; only once done.
    FlowData take();

private:
    struct Level {
        const FileNode* folder;
        std::size_t next;
    };

    // Walks at most `entries` entries; false when it ran out of them first.
    bool walk(std::int64_t entries);
    void beginChild(const FileNode::Ptr& child);
    void endChild();
    void finish();

    FileNode::ConstPtr folder_;
    std::int64_t maxSources_;
    std::size_t nextChild_ = 0;
    // The child of the folder being walked: the folders it is inside, each with its next child.
    std::vector<Level> open_;
    bool intoSource_ = false; // that child is a source of its own, not one of the merged
    FileNode::Breakdown* row_ = nullptr; // that child's row: its source's, or the merged one's
    FileNode::Breakdown remainder_{};
    std::int64_t remainderCount_ = 0;
    FlowData data_;
    bool done_ = false;
};

} // namespace zelvane
