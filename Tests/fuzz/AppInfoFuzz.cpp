// Arbitrary bytes as a bundle's Info.plist, XML or binary, read the way the app listing reads it.
#include "ZelvaneCore/Cleanup/AppInfo.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string& folder() {
    static std::string path;
    return path;
}

// The fuzzer ends through exit() when its time is up; the folder goes with it.
void removeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
}

// One bundle in a private folder of the temporary directory, made once per fuzzing process.
const std::string& bundle() {
    static const std::string path = [] {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "zelvane-appinfo-fuzz-XXXXXX").string();
        if (error || !::mkdtemp(pattern.data())) std::abort();
        folder() = pattern;
        std::atexit(removeFolder);
        const std::string app = pattern + "/Some Tool.app";
        if (::mkdir(app.c_str(), 0700) != 0 || ::mkdir((app + "/Contents").c_str(), 0700) != 0) std::abort();
        return app;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string plist = bundle() + "/Contents/Info.plist";
    const int file = ::open(plist.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = ::write(file, data + done, size - done);
        if (wrote <= 0) std::abort();
        done += std::size_t(wrote);
    }
    ::close(file);
    const auto app = zelvane::AppInfo::read(bundle());
    if (app && (app->bundleID.empty() || app->name.empty() || app->url != bundle())) std::abort();
    return 0;
}
