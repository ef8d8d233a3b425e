/*
 * Keeps a folder's children in one block: a header with size, capacity and the pooled flag, then
 * the references themselves. A null block is the empty list. Growth goes through `regrow`, which
 * moves the references into a new block, so iterators and element references taken earlier no
 * longer hold. Insertion is in two steps: `makeGap` opens raw places, then the caller constructs
 * into them and raises the size.
 */
#include "ZelvaneCore/DiskModel/ChildList.h"

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/DiskModel/NodeMemory.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace zelvane {

ChildList::ChildList(ChildList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}

// The temporary ends up with the old block and releases it; moving a list onto itself keeps its
// contents.
ChildList& ChildList::operator=(ChildList&& other) noexcept {
    ChildList(std::move(other)).swap(*this);
    return *this;
}

// The new list is complete before the swap, so `nodes` may view this very list.
ChildList& ChildList::operator=(std::span<const value_type> nodes) {
    ChildList fresh;
    fresh.reserve(nodes.size());
    for (const auto& node : nodes) fresh.push_back(node);
    swap(fresh);
    return *this;
}

ChildList::~ChildList() { release(block_); }

void ChildList::release(Block* block) noexcept {
    if (!block) return;
    auto* first = reinterpret_cast<value_type*>(block + 1);
    std::destroy(first, first + block->size);
    // The byte count must equal the one `regrow` took, hence capacity here and not size.
    NodeMemory::give(block, sizeof(Block) + block->capacity * sizeof(value_type), block->pooled);
}

void ChildList::regrow(std::size_t capacity) {
    // The header holds capacity in 31 bits; a larger one is refused before anything changes.
    if (capacity > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
    bool pooled = false;
    auto* fresh = static_cast<Block*>(NodeMemory::take(sizeof(Block) + capacity * sizeof(value_type), pooled));
    fresh->size = 0;
    fresh->capacity = static_cast<std::uint32_t>(capacity);
    fresh->pooled = pooled;
    auto* target = reinterpret_cast<value_type*>(fresh + 1);
    if (block_) {
        // References move by their bits alone: no count changes.
        auto* source = items();
        for (std::uint32_t i = 0; i < block_->size; ++i) new (target + i) value_type(std::move(source[i]));
        fresh->size = block_->size;
    }
    release(block_);
    block_ = fresh;
}

void ChildList::reserve(std::size_t count) {
    if (count > capacity()) regrow(count);
}

void ChildList::makeGap(std::size_t offset, std::size_t count) {
    const std::size_t need = size() + count;
    // Grows by half: a full list of 8 asked for one more gets max(9, 12) = 12 places.
    if (need > capacity()) regrow(std::max(need, capacity() + capacity() / 2));
    value_type* first = items();
    // Shift the tail up, last first, into the places past the end.
    for (std::size_t i = size(); i > offset; --i) {
        // With size 3, offset 1 and count 2, element 2 goes to place 4 and element 1 to place 3,
        // leaving 1 and 2 unmade.
        new (first + i - 1 + count) value_type(std::move(first[i - 1]));
        first[i - 1].~value_type();
    }
}

void ChildList::push_back(const value_type& node) { insert(end(), node); }

void ChildList::push_back(value_type&& node) {
    const std::size_t at = size();
    makeGap(at, 1);
    new (items() + at) value_type(std::move(node));
    ++block_->size;
}

ChildList::iterator ChildList::insert(const_iterator at, const value_type& node) {
    // Kept as an offset because a regrow leaves `at` pointing into the released block.
    const auto offset = static_cast<std::size_t>(at - begin());
    value_type copy = node; // `node` may be one of ours, moved by the gap
    makeGap(offset, 1);
    new (items() + offset) value_type(std::move(copy));
    ++block_->size;
    return begin() + offset;
}

ChildList::iterator ChildList::erase(const_iterator at) { return erase(at, at + 1); }

ChildList::iterator ChildList::erase(const_iterator first, const_iterator last) {
    const auto from = static_cast<std::size_t>(first - begin());
    const auto count = static_cast<std::size_t>(last - first);
    // Also keeps an empty list, which has no block, from reaching the size update below.
    if (count == 0) return begin() + from;
    value_type* list = items();
    // Erasing places 1 and 2 of five moves 3 and 4 down, then destroys the last two places;
    // capacity stays.
    std::move(list + from + count, list + size(), list + from);
    std::destroy(list + size() - count, list + size());
    block_->size -= static_cast<std::uint32_t>(count);
    return begin() + from;
}

// The list must not be empty.
void ChildList::pop_back() { erase(end() - 1); }

void ChildList::clear() noexcept {
    release(block_);
    block_ = nullptr;
}

void ChildList::swap(ChildList& other) noexcept { std::swap(block_, other.block_); }

bool operator==(const ChildList& list, std::span<const ChildList::value_type> nodes) noexcept {
    return std::equal(list.begin(), list.end(), nodes.begin(), nodes.end());
}

} // namespace zelvane
