// Handing memory the program has freed back to the system. The C library keeps freed blocks
// for later use, and after a tree of millions of nodes is dropped that can be most of the
// program's size: the window would stay as large as its largest scan ever made it.
#pragma once

namespace zelvane::FreedMemory {

// Returns the free pages of every allocation arena to the system; a no-op where the C library
// has no way to do so. Costs a walk over the free lists: call it after dropping something
// large, not after every small release.
void giveBack();

} // namespace zelvane::FreedMemory
