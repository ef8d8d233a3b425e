/*
 * Has the kernel fill the caller's buffer with packed records, batch after batch, and hands on
 * each name before the next batch overwrites it.
 */
#include "ZelvaneCore/Platform/FolderListing.h"

#include <cerrno>
#include <cstdint>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelvane::FolderListing {

namespace {

// The record getdents64 writes; glibc declares no type for it.
struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

} // namespace

int eachName(int folder, std::span<std::byte> buffer,
             const std::function<void(const char* name, unsigned char listedType)>& each) {
    for (;;) {
        const long got = ::syscall(SYS_getdents64, folder, buffer.data(), buffer.size());
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno != 0 ? errno : EIO;
        }
        for (long at = 0; at < got;) {
            const auto* record = reinterpret_cast<const LinuxDirent64*>(buffer.data() + at);
            // Records vary in length, so d_reclen leads to the next; stepping before the filter
            // lets its continue move on too.
            at += record->d_reclen;
            const char* name = record->d_name;
            // A hidden name such as "..a" fails this test at its third byte and is passed on.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            each(name, record->d_type);
        }
    }
}

} // namespace zelvane::FolderListing
