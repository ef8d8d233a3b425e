/*
 * Pairs anonymous mmap with munmap, storing no sizes, so callers must hand back the size they
 * asked for.
 */
#include "ZelvaneCore/Platform/MappedMemory.h"

#include <sys/mman.h>

namespace zelvane::MappedMemory {

void* map(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return block;
}

void unmap(void* block, std::size_t bytes) noexcept {
    // Zero becomes 1 as in `map`, since munmap rejects a zero length.
    if (block) ::munmap(block, bytes == 0 ? 1 : bytes);
}

} // namespace zelvane::MappedMemory
