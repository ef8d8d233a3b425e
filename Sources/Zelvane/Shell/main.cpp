// Process entry. The scans that need nothing but the core ("--scan", "--scan-archive") run
// here directly; every other mode and the window live in the application module, loaded only
// when asked for, so a command-line scan carries none of the toolkit's weight.
#include "Zelvane/Shell/Entry.h"
#include "ZelvaneCore/Platform/StandardOutput.h"

#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

std::string executableFolder() {
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return ".";
    std::string path(buffer, static_cast<std::size_t>(length));
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

int runApplicationModule(const zelvane::Entry::Choice& choice, int argc, char* argv[]) {
    // Beside the executable in a build, in lib/zelvane of an installed copy.
    const std::string folder = executableFolder();
    std::string failure;
    for (const std::string& candidate : {folder + "/libzelvane-app.so", folder + "/../lib/zelvane/libzelvane-app.so"}) {
        if (::access(candidate.c_str(), F_OK) != 0) continue;
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            failure = ::dlerror();
            break;
        }
        using Main = int (*)(const zelvane::Entry::Choice*, int, char**);
        if (const auto start = reinterpret_cast<Main>(::dlsym(module, "zelvane_application_main"))) {
            return start(&choice, argc, argv);
        }
        failure = "it has no entry point";
        break;
    }
    if (failure.empty()) failure = "it is not installed beside the program";
    std::fprintf(stderr, "Zelvane cannot start: its application module could not be loaded (%s).\n", failure.c_str());
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace zelvane;
    StandardOutput::closeAtExit();
    // Under a file size limit a write past it would end the process at once, leaving its
    // temporary files and saying nothing; ignored, that write fails with "File too large" and
    // each mode reports it as any other failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    // The one place the mode is chosen.
    const Entry::Choice choice = Entry::choose(std::vector<std::string>(argv, argv + argc));
    const auto coreStatus = Entry::runWithoutToolkit(choice);
    const int status = coreStatus ? *coreStatus : runApplicationModule(choice, argc, argv);
    StandardOutput::close();
    return status;
}
