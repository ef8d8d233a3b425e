#include "ZelvaneCore/Duplicates/ConcurrentWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <linux/filter.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zelvane;

namespace {

// Makes every new thread of this process fail to start, as on a machine out of threads;
// processes may still be made. False when the system does not let us.
bool refuseNewThreads() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS), // the C library falls back to clone
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

TEST(ConcurrentWork, EveryIndexRunsOnceOnSeveralThreads) {
    for (const std::size_t count : {0u, 1u, 5u, 1000u}) {
        std::vector<std::atomic<int>> runs(count);
        ConcurrentWork::forEach(count, 8, [&](std::size_t i) { ++runs[i]; });
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i], 1) << count << " " << i;
    }
}

// Out of threads, the work still gets done, on the calling thread, and the process goes on.
TEST(ConcurrentWork, WithoutThreadsTheCallerDoesTheWork) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!refuseNewThreads()) ::_exit(3);
        try {
            std::thread([] {}).join();
            ::_exit(4); // threads still start: nothing to show here
        } catch (const std::system_error&) {
        }
        std::vector<int> runs(1000);
        const auto caller = std::this_thread::get_id();
        bool elsewhere = false;
        ConcurrentWork::forEach(runs.size(), 8, [&](std::size_t i) {
            ++runs[i];
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
        });
        for (const int run : runs) {
            if (run != 1) ::_exit(1);
        }
        ::_exit(elsewhere ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4) GTEST_SKIP() << "threads cannot be refused here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
