// Condensing walks the folder's subtree once (FlowDataBuilder); everything after works on the
// few rows.
#include "ZelvaneCore/Layout/FlowData.h"

#include "ZelvaneCore/Layout/FlowDataBuilder.h"

#include <algorithm>

namespace zelvane {

// The folder must already be owned by a shared pointer, or shared_from_this throws. The result of
// advance is not checked, so a default budget has to cover the subtree in one call; total is still
// 0 until the walk ends.
FlowData FlowData::build(const FileNode& folder, int maxSources) {
    FlowDataBuilder builder(folder.shared_from_this(), maxSources);
    builder.advance({});
    return builder.take();
}

// The index is not checked: source must be below cells.size().
std::int64_t FlowData::bytes(std::size_t source, FileCategory category, AgeBucket age) const {
    return cells[source][FileClassifier::cell(category, age)];
}

std::int64_t FlowData::bytes(std::size_t source, FileCategory category) const {
    std::int64_t total = 0;
    for (const AgeBucket age : allAgeBuckets) total += bytes(source, category, age);
    return total;
}

std::int64_t FlowData::bytes(FileCategory category, AgeBucket age) const {
    std::int64_t total = 0;
    for (const auto& row : cells) total += row[FileClassifier::cell(category, age)];
    return total;
}

// Built on the per-age sum, so one call passes over all the rows once for each age bucket.
std::int64_t FlowData::bytes(FileCategory category) const {
    std::int64_t total = 0;
    for (const AgeBucket age : allAgeBuckets) total += bytes(category, age);
    return total;
}

std::int64_t FlowData::bytes(AgeBucket age) const {
    std::int64_t total = 0;
    for (const FileCategory category : allFileCategories) total += bytes(category, age);
    return total;
}

std::vector<FileCategory> FlowData::categories() const {
    std::vector<std::pair<FileCategory, std::int64_t>> withBytes;
    for (const FileCategory category : allFileCategories) {
        const std::int64_t b = bytes(category);
        if (b > 0) withBytes.emplace_back(category, b);
    }
    // Counts of 5, 0, 9 and 5 come out as the third, first and fourth category: the zero was
    // dropped above.
    std::stable_sort(withBytes.begin(), withBytes.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<FileCategory> sorted;
    for (const auto& [category, b] : withBytes) sorted.push_back(category);
    return sorted;
}

} // namespace zelvane
