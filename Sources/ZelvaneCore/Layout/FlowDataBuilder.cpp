// An explicit stack of folders rather than recursion: a tree may be as deep as the file system
// allows, and the stack is what lets a walk stop anywhere and go on later.
#include "ZelvaneCore/Layout/FlowDataBuilder.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>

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

std::int64_t sum(const FileNode::Breakdown& row) { return std::accumulate(row.begin(), row.end(), std::int64_t{0}); }

} // namespace

FlowDataBuilder::FlowDataBuilder(FileNode::ConstPtr folder, int maxSources)
    : folder_(std::move(folder)), maxSources_(static_cast<std::int64_t>(maxSources)) {}

bool FlowDataBuilder::advance(const Budget& budget) {
    if (done_) return true;
    std::int64_t left = std::max<std::int64_t>(1, budget.entries);
    const bool timed = budget.until != Clock::time_point::max();
    while (true) {
        const std::int64_t chunk = timed ? std::min(left, clockStride) : left;
        if (walk(chunk)) return true;
        left -= chunk;
        if (left <= 0) return false;
        if (timed && Clock::now() >= budget.until) return false;
    }
}

bool FlowDataBuilder::walk(std::int64_t entries) {
    while (true) {
        if (open_.empty()) {
            if (nextChild_ >= folder_->children.size()) {
                finish();
                return true;
            }
            if (entries-- <= 0) return false;
            beginChild(folder_->children[nextChild_++]);
            continue;
        }
        Level& level = open_.back();
        const ChildList& children = level.folder->children;
        if (level.next >= children.size()) {
            open_.pop_back();
            if (open_.empty()) endChild();
            continue;
        }
        if (entries-- <= 0) return false;
        const FileNode& child = *children[level.next++];
        if (child.kind == FileNode::Kind::folder) {
            if (!child.children.empty()) open_.push_back({&child, 0});
        } else {
            addLeaf(child, intoSource_ ? data_.cells.back() : remainder_);
        }
    }
}

void FlowDataBuilder::beginChild(const FileNode::Ptr& child) {
    if (child->kind == FileNode::Kind::hidden || child->size < 1) return;
    intoSource_ = static_cast<std::int64_t>(data_.sources.size()) < maxSources_ - 1;
    if (intoSource_) {
        data_.sources.push_back({child->isReal() ? child : nullptr, child->name, 0});
        data_.cells.push_back({});
    } else {
        ++remainderCount_;
    }
    if (child->kind == FileNode::Kind::folder) {
        if (!child->children.empty()) {
            open_.push_back({child.get(), 0});
            return;
        }
    } else {
        addLeaf(*child, intoSource_ ? data_.cells.back() : remainder_);
    }
    endChild();
}

void FlowDataBuilder::endChild() {
    if (intoSource_) data_.sources.back().bytes = sum(data_.cells.back());
}

void FlowDataBuilder::finish() {
    if (remainderCount_ >= 1) {
        data_.sources.push_back({nullptr, std::to_string(remainderCount_) + " smaller items", sum(remainder_)});
        data_.cells.push_back(remainder_);
    }
    for (const auto& source : data_.sources) data_.total += source.bytes;
    open_ = {};
    done_ = true;
}

FlowData FlowDataBuilder::take() { return std::move(data_); }

} // namespace zelvane
