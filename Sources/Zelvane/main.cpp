/*
 * Hands the arguments to `Entry::main` and exits with its result.
 */
#include "Zelvane/Entry.h"

int main(int argc, char* argv[]) { return zelvane::Entry::main(argc, argv); }
