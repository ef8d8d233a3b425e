#include "ZelvaneCore/DiskModel/NodeMemory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZELVANE_NODE_MEMORY_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVANE_NODE_MEMORY_POISON 1
#endif
#endif
#if defined(ZELVANE_NODE_MEMORY_POISON)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace zelvane::NodeMemory {
namespace {

// The first bytes of every piece. A piece is aligned to its size, so a block finds its piece
// by rounding its address down.
struct alignas(64) Piece {
    // One for every block handed out and not yet given back, and one while a thread still
    // hands blocks out of it.
    std::atomic<std::size_t> users{1};
};
constexpr std::size_t firstBlock = sizeof(Piece);

std::atomic<std::size_t> held{0};

// The leak checker looks for the heap blocks of the nodes' names and lists from the nodes
// themselves, which live here rather than on the heap it knows.
void watch([[maybe_unused]] void* piece) {
#if defined(ZELVANE_NODE_MEMORY_POISON)
    __lsan_register_root_region(piece, pieceSize);
#endif
}

void unwatch([[maybe_unused]] void* piece) {
#if defined(ZELVANE_NODE_MEMORY_POISON)
    __lsan_unregister_root_region(piece, pieceSize);
#endif
}

void poison([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes) {
#if defined(ZELVANE_NODE_MEMORY_POISON)
    ASAN_POISON_MEMORY_REGION(start, bytes);
#endif
}

void unpoison([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes) {
#if defined(ZELVANE_NODE_MEMORY_POISON)
    ASAN_UNPOISON_MEMORY_REGION(start, bytes);
#endif
}

Piece* newPiece() {
    // Twice the size, so an aligned piece lies inside; the rest goes straight back.
    void* mapped = ::mmap(nullptr, 2 * pieceSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const auto aligned = (start + pieceSize - 1) & ~(pieceSize - 1);
    if (aligned > start) ::munmap(mapped, aligned - start);
    if (const auto end = start + 2 * pieceSize; end > aligned + pieceSize) {
        ::munmap(reinterpret_cast<void*>(aligned + pieceSize), end - (aligned + pieceSize));
    }
    auto* piece = new (reinterpret_cast<void*>(aligned)) Piece;
    poison(reinterpret_cast<char*>(aligned) + firstBlock, pieceSize - firstBlock);
    watch(piece);
    held.fetch_add(1, std::memory_order_relaxed);
    return piece;
}

void letGo(Piece* piece) noexcept {
    if (piece->users.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Whatever is mapped here next starts clean.
    unwatch(piece);
    unpoison(piece, pieceSize);
    piece->~Piece();
    ::munmap(piece, pieceSize);
    held.fetch_sub(1, std::memory_order_relaxed);
}

struct ThreadPieces {
    int scopes = 0;
    Piece* current = nullptr;
    std::size_t used = 0;

    void close() noexcept {
        if (current) letGo(current);
        current = nullptr;
        used = 0;
    }
    ~ThreadPieces() { close(); }
};

thread_local ThreadPieces pieces;

} // namespace

Scope::Scope() { ++pieces.scopes; }

Scope::~Scope() {
    // The last blocks of the open piece belong to nodes that live on; the piece goes when they do.
    if (--pieces.scopes == 0) pieces.close();
}

bool inScope() { return pieces.scopes > 0; }

std::size_t piecesHeld() { return held.load(std::memory_order_relaxed); }

void* allocate(std::size_t bytes, std::size_t alignment) {
    if (alignment > alignof(Piece) || bytes > pieceSize - firstBlock) throw std::bad_alloc();
    std::size_t offset = (pieces.used + alignment - 1) & ~(alignment - 1);
    if (!pieces.current || offset + bytes > pieceSize) {
        Piece* fresh = newPiece();
        pieces.close();
        pieces.current = fresh;
        offset = firstBlock;
    }
    pieces.used = offset + bytes;
    // Only this thread adds users while it holds the piece open, so the count cannot reach
    // zero underneath it.
    pieces.current->users.fetch_add(1, std::memory_order_relaxed);
    char* block = reinterpret_cast<char*>(pieces.current) + offset;
    unpoison(block, bytes);
    return block;
}

void deallocate(void* block, std::size_t bytes) noexcept {
    poison(block, bytes);
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    letGo(reinterpret_cast<Piece*>(address & ~(pieceSize - 1)));
}

void* take(std::size_t bytes, bool& pooled) {
    pooled = inScope() && bytes <= pieceSize / 4; // a huge list would leave most of a piece empty
    if (pooled) return allocate(bytes, 8);
    return ::operator new(bytes);
}

void give(void* block, std::size_t bytes, bool pooled) noexcept {
    if (pooled) {
        deallocate(block, bytes);
    } else {
        ::operator delete(block);
    }
}

} // namespace zelvane::NodeMemory
