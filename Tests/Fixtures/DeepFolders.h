// Folders nested far deeper than a path the system takes, and a limit of open files a few above
// what the process holds: a walk that keeps a descriptor for each level cannot get through.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace zelvane::fixtures {

// Folders nested `depth` deep under `top`, each named "d" and holding a file "f" with `content`;
// made by descriptor, as the whole path is far longer than any path the system takes.
inline void nest(const std::string& top, int depth, const std::string& content = "") {
    ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
    int folder = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (int level = 0; level < depth; ++level) {
        const int file = ::openat(folder, "f", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(file);
        ASSERT_EQ(::mkdirat(folder, "d", 0755), 0);
        const int next = ::openat(folder, "d", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        ASSERT_GE(next, 0);
        folder = next;
    }
    ::close(folder);
}

// Lowers this process's limit of open files to a few more than it holds now, until the end of
// the scope.
class FewDescriptors {
public:
    explicit FewDescriptors(int spare) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int probe = ::open("/", O_PATH | O_CLOEXEC);
        ::close(probe);
        struct rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(probe + spare);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FewDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    FewDescriptors(const FewDescriptors&) = delete;
    FewDescriptors& operator=(const FewDescriptors&) = delete;

private:
    struct rlimit saved_ {};
};

} // namespace zelvane::fixtures
