// Memory mapped from the system for each request and unmapped when it is given back, never
// drawn from the C library's heap. For the buffers a scanning thread reuses from folder to
// folder: on the heap they would grow a thread's own allocation arena, whose top the C library
// keeps resident after the thread is gone. A mapping costs pages only where it is written, so
// a generous reserve costs nothing until a large folder needs it.
#pragma once

#include <cstddef>
#include <new>

namespace zelvane::MappedMemory {

// Whole pages, at least `bytes`; throws std::bad_alloc when the system has none.
void* map(std::size_t bytes);
void unmap(void* block, std::size_t bytes) noexcept;

// For standard containers.
template <typename T> struct Allocator {
    using value_type = T;

    Allocator() noexcept = default;
    template <typename U> Allocator(const Allocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(map(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept { unmap(block, count * sizeof(T)); }

    template <typename U> bool operator==(const Allocator<U>&) const noexcept { return true; }
};

// Blocks of `largeBlock` bytes and more mapped, smaller ones from the heap: for lists that are
// mostly short but now and then hold a large folder's hundreds or thousands of entries.
inline constexpr std::size_t largeBlock = 4 * 1024;

template <typename T> struct LargeAllocator {
    using value_type = T;

    LargeAllocator() noexcept = default;
    template <typename U> LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = count * sizeof(T);
        return static_cast<T*>(bytes >= largeBlock ? map(bytes) : ::operator new(bytes));
    }
    void deallocate(T* block, std::size_t count) noexcept {
        const std::size_t bytes = count * sizeof(T);
        if (bytes >= largeBlock) {
            unmap(block, bytes);
        } else {
            ::operator delete(block);
        }
    }

    template <typename U> bool operator==(const LargeAllocator<U>&) const noexcept { return true; }
};

} // namespace zelvane::MappedMemory
