// Blocks of one size for a scan's folders, from slabs mapped apart from the heap, so a walk that
// waits on millions of folders leaves nothing resident in the threads' allocation arenas.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define ZELVANE_FOLDER_SLOTS_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVANE_FOLDER_SLOTS_POISON 1
#endif
#endif
#if defined(ZELVANE_FOLDER_SLOTS_POISON)
#include <sanitizer/asan_interface.h>
#endif

namespace zelvane {

// A thread takes from the blocks it gave back before carving new ones; a block goes back to the
// list of the thread that finished with it, whichever thread it came from, so a thread's slabs
// must outlive every walking thread's use of them: they go when the walk is over.
class FolderSlots {
public:
    FolderSlots() = default;
    FolderSlots(const FolderSlots&) = delete;
    FolderSlots& operator=(const FolderSlots&) = delete;
    ~FolderSlots();

    void* take(std::size_t bytes) {
        bytes = (bytes + alignment - 1) & ~(alignment - 1);
        if (free_) {
            unpoison(free_, bytes);
            return std::exchange(free_, free_->next);
        }
        if (!slab_ || next_ + bytes > slabEnd_) mapSlab();
        return std::exchange(next_, next_ + bytes);
    }

    // Blocks given back are poisoned past their link, so the sanitizer still sees a folder
    // used after it went.
    void give(void* block, std::size_t bytes) noexcept {
        free_ = new (block) Free{free_};
        bytes = (bytes + alignment - 1) & ~(alignment - 1);
        poison(static_cast<char*>(block) + sizeof(Free), bytes - sizeof(Free));
    }

private:
    struct Free {
        Free* next;
    };

    void mapSlab();

    static void poison([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes) {
#if defined(ZELVANE_FOLDER_SLOTS_POISON)
        ASAN_POISON_MEMORY_REGION(start, bytes);
#endif
    }
    static void unpoison([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes) {
#if defined(ZELVANE_FOLDER_SLOTS_POISON)
        ASAN_UNPOISON_MEMORY_REGION(start, bytes);
#endif
    }

    static constexpr std::size_t slabSize = 64 * 1024;
    static constexpr std::size_t alignment = 64;

    void* slab_ = nullptr;
    char* next_ = nullptr;
    char* slabEnd_ = nullptr;
    Free* free_ = nullptr;
};

} // namespace zelvane
