/*
 * Carries a chosen mode out: modes that need only the core are tried first and their status ends
 * the run, and the switch hands the others to their own entry points.
 */
#include "Zelvane/Shell/Entry.h"

#include "Zelvane/Models/AutoScan.h"
#include "Zelvane/CommandLine/CommandLineScan.h"
#include "Zelvane/Shell/ZelvaneApp.h"
#include "Zelvane/Shell/RenderCommand.h"

#include <cstdio>

namespace zelvane::Entry {

int run(const Choice& choice, int argc, char* argv[]) {
    if (const auto status = runWithoutToolkit(choice)) return *status;
    switch (choice.mode) {
    case Mode::scan:
    case Mode::scanArchive: break; // run above
    case Mode::autoScan: AutoScan::runHeadless(choice.arguments[0]);
    case Mode::safety: return CommandLineScan::safety(choice.arguments);
    case Mode::apps: return CommandLineScan::listApps();
    // choose() picks this mode only when two words follow the option, so both indexes exist.
    case Mode::render: return RenderCommand::main(argv[0], choice.arguments[0], choice.arguments[1]);
    case Mode::deleteVerified: return CommandLineScan::deleteVerified(choice.arguments);
    case Mode::window: return ZelvaneApp::run(argc, argv);
    }
    return 0;
}

} // namespace zelvane::Entry
