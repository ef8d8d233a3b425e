// Feeds arbitrary bytes to the scan archive reader. Whatever it accepts must survive a second
// trip through the writer and the reader unchanged, and its children must add up within 64
// bits when they join the live root of an administrator scan.
#include "ZelvaneCore/Archive/TreeArchive.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::string encoded(const zelvane::FileNode& root) {
    const int file = ::memfd_create("archive", MFD_CLOEXEC);
    if (file < 0) std::abort();
    const int reading = ::dup(file);
    if (!zelvane::TreeArchive::write(root, file).ok()) std::abort();
    std::string bytes;
    char chunk[4096];
    ::lseek(reading, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(reading, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(got));
    ::close(reading);
    return bytes;
}

bool addsUp(const zelvane::FileNode& root) {
    std::int64_t size = 0, count = 0;
    for (const auto& child : root.children) {
        if (__builtin_add_overflow(size, child->size, &size) || __builtin_add_overflow(count, child->fileCount, &count)) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto first = zelvane::TreeArchive::decode({data, size});
    if (!first.ok()) return 0;
    if (!addsUp(*first.root)) std::abort();
    const std::string bytes = encoded(*first.root);
    auto second = zelvane::TreeArchive::decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (!second.ok() || encoded(*second.root) != bytes) std::abort();
    return 0;
}
