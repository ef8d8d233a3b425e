// A folder's children: one pointer wide in the node, with the count and the references in one
// block from the scan's own memory, so a rescan leaves no list behind on the heap among the
// next tree's. Reads and edits like the vector it replaced.
#pragma once

#include "ZelvaneCore/DiskModel/NodeRef.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

namespace zelvane {

class ChildList {
public:
    using value_type = NodeRef<FileNode>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = value_type&;
    using const_reference = const value_type&;
    using iterator = value_type*;
    using const_iterator = const value_type*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    ChildList() noexcept = default;
    ChildList(ChildList&& other) noexcept;
    ChildList& operator=(ChildList&& other) noexcept;
    ChildList(const ChildList&) = delete;
    // Copies the references, as assigning a vector of them did.
    ChildList& operator=(std::span<const value_type> nodes);
    ~ChildList();

    iterator begin() noexcept { return items(); }
    iterator end() noexcept { return items() + size(); }
    const_iterator begin() const noexcept { return items(); }
    const_iterator end() const noexcept { return items() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    std::size_t size() const noexcept { return block_ ? block_->size : 0; }
    bool empty() const noexcept { return size() == 0; }
    std::size_t capacity() const noexcept { return block_ ? block_->capacity : 0; }
    value_type* data() noexcept { return items(); }
    const value_type* data() const noexcept { return items(); }
    value_type& operator[](std::size_t at) noexcept { return items()[at]; }
    const value_type& operator[](std::size_t at) const noexcept { return items()[at]; }
    value_type& front() noexcept { return items()[0]; }
    const value_type& front() const noexcept { return items()[0]; }
    value_type& back() noexcept { return items()[size() - 1]; }
    const value_type& back() const noexcept { return items()[size() - 1]; }

    // Room for exactly `count`: a scan knows each folder's count, and a list that grew by
    // doubling would leave its outgrown blocks in the scan's memory until the tree goes.
    void reserve(std::size_t count);
    void push_back(const value_type& node);
    void push_back(value_type&& node);
    iterator insert(const_iterator at, const value_type& node);
    template <typename Iterator> iterator insert(const_iterator at, Iterator first, Iterator last) {
        const auto offset = at - begin();
        std::vector<value_type> arriving(first, last);
        makeGap(static_cast<std::size_t>(offset), arriving.size());
        for (std::size_t i = 0; i < arriving.size(); ++i) new (items() + offset + i) value_type(std::move(arriving[i]));
        block_->size += static_cast<std::uint32_t>(arriving.size());
        return begin() + offset;
    }
    iterator erase(const_iterator at);
    iterator erase(const_iterator first, const_iterator last);
    void pop_back();
    void clear() noexcept;
    void swap(ChildList& other) noexcept;

    // A copy of the references, for a caller that keeps a list of its own.
    std::vector<value_type> copy() const { return {begin(), end()}; }
    operator std::span<const value_type>() const noexcept { return {begin(), end()}; }

    friend bool operator==(const ChildList& list, std::span<const value_type> nodes) noexcept;

private:
    struct Block {
        std::uint32_t size;
        std::uint32_t capacity : 31;
        std::uint32_t pooled : 1;
    };
    static_assert(sizeof(Block) == 8);

    value_type* items() const noexcept {
        return block_ ? reinterpret_cast<value_type*>(const_cast<Block*>(block_) + 1) : nullptr;
    }
    void regrow(std::size_t capacity);
    // Opens `count` unmade places at `offset`; the caller fills them and adds them to the size.
    void makeGap(std::size_t offset, std::size_t count);
    static void release(Block* block) noexcept;

    Block* block_ = nullptr;
};

} // namespace zelvane
