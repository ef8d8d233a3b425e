// Memory of their own for the nodes a scan makes. A scan builds its tree while the tree it
// replaces still lives; from the C library's heap the two end up interleaved page by page, so
// once the old tree goes most of its pages stay resident under a few nodes of the new one,
// and every rescan leaves the program larger. Here each scanning thread takes its nodes in
// order from large pieces of its own, and a piece goes back to the system whole as soon as
// the last node in it is gone.
#pragma once

#include <cstddef>
#include <memory>

namespace zelvane::NodeMemory {

// While one lives on a thread, the nodes that thread makes come from pieces of their own.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// True while a Scope lives on this thread.
bool inScope();

// A megabyte holds some five thousand nodes: few pieces for a whole disk, and little held
// back by the odd node that outlives its tree.
inline constexpr std::size_t pieceSize = std::size_t{1} << 20;

// How many pieces are held now, for all threads: to see that they go back.
std::size_t piecesHeld();

void* allocate(std::size_t bytes, std::size_t alignment);
void deallocate(void* block, std::size_t bytes) noexcept;

// A block for a node, its name or its list of children: from this thread's pieces inside a
// Scope, from the heap outside one or when it is too large for a piece. `pooled` says which,
// for `give` to send it back the same way.
void* take(std::size_t bytes, bool& pooled);
void give(void* block, std::size_t bytes, bool pooled) noexcept;

} // namespace zelvane::NodeMemory
