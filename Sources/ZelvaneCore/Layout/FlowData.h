// The flow chart's data of one folder: which of its children hold how many bytes of which
// kind and age, condensed to at most a given number of sources of 40 byte counts each.
#pragma once

#include "ZelvaneCore/DiskModel/Classification.h"
#include "ZelvaneCore/DiskModel/FileNode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelvane {

struct FlowData {
    struct Source {
        FileNode::Ptr node; // none for folded small files and for the merged remainder
        std::string name;
        std::int64_t bytes = 0; // the sum of the source's cells, not necessarily the node's size
    };

    std::vector<Source> sources;
    std::vector<FileNode::Breakdown> cells; // one row per source, indexed by FileClassifier::cell
    std::int64_t total = 0;

    // The largest maxSources - 1 children with bytes become sources of their own; any
    // others are merged into one more source named for their count. Walks the whole subtree
    // at once; FlowDataBuilder walks it a piece at a time.
    static FlowData build(const FileNode& folder, int maxSources);

    std::int64_t bytes(std::size_t source, FileCategory category, AgeBucket age) const;
    std::int64_t bytes(std::size_t source, FileCategory category) const;
    std::int64_t bytes(FileCategory category, AgeBucket age) const;
    std::int64_t bytes(FileCategory category) const;
    std::int64_t bytes(AgeBucket age) const;

    // Categories with bytes, most bytes first; equal counts keep declaration order.
    std::vector<FileCategory> categories() const;
};

} // namespace zelvane
