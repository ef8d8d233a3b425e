#include "ZelvaneCore/Platform/FreedMemory.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zelvane::FreedMemory {

void giveBack() {
#if defined(__GLIBC__)
    // With 0 it keeps no slack at the top of the heap, and it releases the free pages inside
    // every arena, the scanning threads' arenas included, not only the top of the main heap.
    ::malloc_trim(0);
#endif
}

} // namespace zelvane::FreedMemory
