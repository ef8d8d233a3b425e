// The application module's one exported entry: every mode that needs the toolkit, and the window.
#include "Zelvane/Shell/Entry.h"

extern "C" __attribute__((visibility("default"))) int zelvane_application_main(int argc, char* argv[]) {
    return zelvane::Entry::main(argc, argv);
}
