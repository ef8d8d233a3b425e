// Lets a test process that runs as root meet permissions as any owner does: a folder made
// unreadable stays unreadable. Drops the capabilities that override file modes from the
// calling thread; threads started afterwards inherit that. Programs the test starts get them
// back, as root's programs always do.
#pragma once

#include <initializer_list>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelvane::fixtures {

// `on` false drops them, true takes back those the thread is permitted.
inline bool setFileOverrides(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        const unsigned bit = 1u << (capability % 32);
        auto& set = data[capability / 32];
        set.effective = on ? set.effective | (set.permitted & bit) : set.effective & ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

inline bool dropFileOverrides() { return setFileOverrides(false); }

} // namespace zelvane::fixtures
