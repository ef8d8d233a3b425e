// Condensing walks the folder's subtree once; everything after works on the few rows.
#include "ZelvaneCore/Layout/FlowData.h"

#include <algorithm>
#include <numeric>

namespace zelvane {

namespace {

constexpr int otherOfThePastMonth = FileClassifier::cell(FileCategory::other, AgeBucket::month);

void addLeaf(const FileNode& node, FileNode::Breakdown& row) {
    switch (node.kind) {
    case FileNode::Kind::file:
        row[FileClassifier::cell(node.category, node.age)] += node.size;
        break;
    case FileNode::Kind::smallFiles:
        if (const auto* breakdown = node.breakdown()) {
            for (int c = 0; c < FileClassifier::cellCount; ++c) row[c] += (*breakdown)[c];
        } else {
            row[otherOfThePastMonth] += node.size;
        }
        break;
    case FileNode::Kind::folder:
    case FileNode::Kind::hidden:
        break;
    }
}

// An explicit stack rather than recursion, since a tree may be as deep as the file system
// allows; it is shared across the folder's children so a folder of many files allocates once.
void accumulate(const FileNode& top, FileNode::Breakdown& row, std::vector<const FileNode*>& pending) {
    if (top.kind != FileNode::Kind::folder) {
        addLeaf(top, row);
        return;
    }
    pending.assign(1, &top);
    while (!pending.empty()) {
        const FileNode* folder = pending.back();
        pending.pop_back();
        for (const auto& child : folder->children) {
            if (child->kind == FileNode::Kind::folder) pending.push_back(child.get());
            else addLeaf(*child, row);
        }
    }
}

std::int64_t sum(const FileNode::Breakdown& row) { return std::accumulate(row.begin(), row.end(), std::int64_t{0}); }

} // namespace

FlowData FlowData::build(const FileNode& folder, int maxSources) {
    FlowData data;
    FileNode::Breakdown remainder{};
    std::int64_t remainderCount = 0;
    std::vector<const FileNode*> pending;
    for (const auto& child : folder.children) {
        if (child->kind == FileNode::Kind::hidden || child->size < 1) continue;
        if (static_cast<std::int64_t>(data.sources.size()) < static_cast<std::int64_t>(maxSources) - 1) {
            FileNode::Breakdown row{};
            accumulate(*child, row, pending);
            data.sources.push_back({child->isReal() ? child : nullptr, child->name, sum(row)});
            data.cells.push_back(row);
        } else {
            accumulate(*child, remainder, pending);
            ++remainderCount;
        }
    }
    if (remainderCount >= 1) {
        data.sources.push_back({nullptr, std::to_string(remainderCount) + " smaller items", sum(remainder)});
        data.cells.push_back(remainder);
    }
    for (const auto& source : data.sources) data.total += source.bytes;
    return data;
}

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
    std::stable_sort(withBytes.begin(), withBytes.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<FileCategory> sorted;
    for (const auto& [category, b] : withBytes) sorted.push_back(category);
    return sorted;
}

} // namespace zelvane
