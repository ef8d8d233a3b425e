#include "Zelvane/Shell/Entry.h"

#include "Zelvane/Models/AutoScan.h"
#include "Zelvane/CommandLine/CommandLineScan.h"
#include "Zelvane/Shell/ZelvaneApp.h"
#include "Zelvane/Shell/RenderCommand.h"

#include <cstdio>

namespace zelvane::Entry {

int main(int argc, char* argv[]) {
    const Choice choice = choose(std::vector<std::string>(argv, argv + argc));
    switch (choice.mode) {
    case Mode::scan: return CommandLineScan::run(choice.arguments[0]);
    case Mode::autoScan: AutoScan::runHeadless(choice.arguments[0]);
    case Mode::safety: return CommandLineScan::safety(choice.arguments);
    case Mode::apps: return CommandLineScan::listApps();
    case Mode::scanArchive: return CommandLineScan::archive(choice.arguments[0], choice.arguments[1], choice.arguments.size() > 2);
    case Mode::render: return RenderCommand::main(argv[0], choice.arguments[0], choice.arguments[1]);
    case Mode::deleteVerified: return CommandLineScan::deleteVerified(choice.arguments);
    case Mode::window: return ZelvaneApp::run(argc, argv);
    }
    return 0;
}

} // namespace zelvane::Entry
