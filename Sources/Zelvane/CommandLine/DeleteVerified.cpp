// "--delete-verified": the private mode behind every deletion as administrator, run as root by
// the program itself. Each item is deleted only while it is still the file the user confirmed
// (the same device and inode; for a duplicate copy, also the content the search read, with one
// of the copies that stay still as the search read it), reached from "/" without a symbolic
// link, and never past its own file system; one line per item says what happened to it.
#include "Zelvane/CommandLine/CommandLineScan.h"

#include "ZelvaneCore/Platform/DeletionRequest.h"
#include "ZelvaneCore/Platform/ItemRemoval.h"

#include <cerrno>
#include <cstdio>

namespace zelvane::CommandLineScan {

int deleteVerified(const std::vector<std::string>& words) {
    const auto mounts = ItemRemoval::mountPoints();
    bool everything = true;
    for (std::size_t i = 0; i < words.size(); ++i) {
        ItemRemoval::Outcome outcome{false, EINVAL, {}};
        if (const auto target = DeletionRequest::parse(words[i])) {
            outcome = ItemRemoval::permanently(target->path, mounts, target->expected());
        }
        everything = everything && outcome.ok;
        const std::string line = DeletionRequest::line(i + 1, outcome);
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    std::fflush(stdout);
    return everything ? 0 : 1;
}

} // namespace zelvane::CommandLineScan
