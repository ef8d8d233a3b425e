// A folder whose entries cannot be removed while the pin lasts, by root as well where the file
// system allows: the immutable flag for root, else a folder without write permission, which
// binds every other user. Gone again when the pin ends, so the test's folder can be tidied.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace zelvane::fixtures {

class PinnedFolder {
public:
    explicit PinnedFolder(std::string path) : path_(std::move(path)) {
        if (::geteuid() == 0) {
            immutable_ = setFlag(true);
        } else {
            writable_ = ::chmod(path_.c_str(), 0555) == 0;
        }
    }
    ~PinnedFolder() { release(); }
    PinnedFolder(const PinnedFolder&) = delete;
    PinnedFolder& operator=(const PinnedFolder&) = delete;

    // Whether removing an entry of the folder is refused now.
    bool holds() const { return immutable_ || writable_; }

    void release() {
        if (immutable_) setFlag(false);
        if (writable_) ::chmod(path_.c_str(), 0755);
        immutable_ = writable_ = false;
    }

private:
    bool setFlag(bool on) const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::string path_;
    bool immutable_ = false;
    bool writable_ = false;
};

} // namespace zelvane::fixtures
