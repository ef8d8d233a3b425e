// A file that opens but whose every read fails, as an on-access scanner makes it: a fanotify
// group of the process's own answers each read of the file's contents with a denial, so read()
// fails with EPERM while opening, looking at and renaming over the file still work.
#pragma once

#include <string>
#include <thread>

namespace zelvane::fixtures {

class DeniedReads {
public:
    // Denies reads of `path` (which must exist) until destroyed.
    explicit DeniedReads(const std::string& path);
    ~DeniedReads();
    DeniedReads(const DeniedReads&) = delete;
    DeniedReads& operator=(const DeniedReads&) = delete;

    // Why reads cannot be denied here (fanotify's permission events need CAP_SYS_ADMIN and a
    // kernel built with them); empty when they are.
    const std::string& unavailable() const { return unavailable_; }

private:
    void answer();

    int group_ = -1;
    int stop_[2] = {-1, -1};
    std::string unavailable_;
    std::thread answerer_;
};

} // namespace zelvane::fixtures
