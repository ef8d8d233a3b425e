// The application module's one exported entry: runs the mode the executable chose, every one that
// needs the toolkit, and the window. Built from the same tree as the executable, it shares its types.
#include "Zelvane/Shell/Entry.h"

extern "C" __attribute__((visibility("default"))) int zelvane_application_main(const zelvane::Entry::Choice* choice,
                                                                               int argc, char* argv[]) {
    return zelvane::Entry::run(*choice, argc, argv);
}
