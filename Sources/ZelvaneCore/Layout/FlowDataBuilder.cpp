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
            // Without a breakdown the whole size goes into one fixed cell, so the row's sum still
            // includes it.
            row[otherOfThePastMonth] += node.size;
        }
        break;
    // A folder adds nothing itself: its bytes come from the files the walk reaches inside it, and
    // adding its size would count them twice.
    case FileNode::Kind::folder:
    case FileNode::Kind::hidden:
        break;
    }
}

std::int64_t sum(const FileNode::Breakdown& row) { return std::accumulate(row.begin(), row.end(), std::int64_t{0}); }

} // namespace

FlowDataBuilder::FlowDataBuilder(FileNode::ConstPtr folder, int maxSources)
    : folder_(std::move(folder)), maxSources_(static_cast<std::int64_t>(maxSources)) {}

// At least one entry is granted, so repeated calls always get on. The clock is read only between
// chunks: a deadline already past still lets one chunk through.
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

// Each loop keeps what it works with in locals: the rows are 64-bit counts like the builder's
// own counters, so stores into a row would otherwise make the compiler reload those.
bool FlowDataBuilder::walk(std::int64_t entries) {
    // Each child looked at costs one entry. Returning false leaves open_ and nextChild_ as the
    // place to resume.
    while (true) {
        if (open_.empty()) {
            const ChildList& top = folder_->children;
            if (nextChild_ >= top.size()) {
                finish();
                return true;
            }
            if (entries <= 0) return false;
            --entries;
            beginChild(top[nextChild_++]);
            continue;
        }
        Level& level = open_.back();
        const ChildList& children = level.folder->children;
        const std::size_t size = children.size();
        const std::size_t from = level.next;
        // With 10 children, next at 4 and 3 entries left, stop is 7; unless a folder is met first,
        // the next call resumes at 7.
        const std::size_t stop = from + static_cast<std::size_t>(std::min<std::int64_t>(entries, static_cast<std::int64_t>(size - from)));
        FileNode::Breakdown& row = *row_;
        const FileNode* inside = nullptr;
        std::size_t at = from;
        while (at < stop) {
            const FileNode& child = *children[at++];
            if (child.kind != FileNode::Kind::folder) {
                addLeaf(child, row);
            } else if (!child.children.empty()) {
                inside = &child;
                break;
            }
        }
        entries -= static_cast<std::int64_t>(at - from);
        // Stored before the push below, which may reallocate open_ and leave level dangling.
        level.next = at;
        if (inside) {
            open_.push_back({inside, 0});
        } else if (at >= size) {
            open_.pop_back();
            if (open_.empty()) endChild();
        } else {
            return false;
        }
    }
}

void FlowDataBuilder::beginChild(const FileNode::Ptr& child) {
    if (child->kind == FileNode::Kind::hidden || child->size < 1) return;
    // With maxSources 4 the first three children that pass the check above get their own rows and
    // later ones share remainder_. They are taken in list order, so they are the largest only if
    // the list is sorted that way.
    intoSource_ = static_cast<std::int64_t>(data_.sources.size()) < maxSources_ - 1;
    if (intoSource_) {
        data_.sources.push_back({child->isReal() ? child : nullptr, child->name, 0});
        data_.cells.push_back({});
        // Taken anew after each push, since growing cells can move the rows. It stays valid
        // through the child's subtree because no row is added until open_ is empty again.
        row_ = &data_.cells.back();
    } else {
        ++remainderCount_;
        row_ = &remainder_;
    }
    if (child->kind == FileNode::Kind::folder) {
        if (!child->children.empty()) {
            open_.push_back({child.get(), 0});
            return;
        }
    } else {
        addLeaf(*child, *row_);
    }
    endChild();
}

// The merged remainder is skipped here, as its sum is known only once the last child is done.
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

// Moves the data out, so it is meant to be called once, after advance has returned true; earlier,
// the remainder and the total are missing.
FlowData FlowDataBuilder::take() { return std::move(data_); }

} // namespace zelvane
