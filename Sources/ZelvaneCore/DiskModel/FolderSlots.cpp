#include "ZelvaneCore/DiskModel/FolderSlots.h"

#include "ZelvaneCore/Platform/MappedMemory.h"

namespace zelvane {

FolderSlots::~FolderSlots() {
    while (slab_) {
        void* previous = *static_cast<void**>(slab_);
        unpoison(slab_, slabSize); // whatever is mapped here next starts clean
        MappedMemory::unmap(slab_, slabSize);
        slab_ = previous;
    }
}

void FolderSlots::mapSlab() {
    void* slab = MappedMemory::map(slabSize);
    *static_cast<void**>(slab) = slab_; // the slabs form a list through their first bytes
    slab_ = slab;
    next_ = static_cast<char*>(slab) + alignment;
    slabEnd_ = static_cast<char*>(slab) + slabSize;
}

} // namespace zelvane
