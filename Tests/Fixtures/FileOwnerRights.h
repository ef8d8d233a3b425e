// Lets a test process that runs as root meet permissions as any owner does: a folder made
// unreadable stays unreadable. Drops the capabilities that override file modes from the
// calling thread; threads started afterwards inherit that. Programs the test starts get them
// back, as root's programs always do.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelvane::fixtures {

inline bool dropFileOverrides() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[capability / 32].effective &= ~(1u << (capability % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace zelvane::fixtures
