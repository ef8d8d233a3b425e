/*
 * Checks the private size of files against what the file system allocated for them. The first test
 * builds files of different layouts in a scratch folder, then compares each answer with st_blocks
 * or a known count; paths that are not regular files must give no value. The second expects no
 * value on tmpfs. Both look at the file system type first and skip where it does not suit.
 */
#include "ZelvaneCore/Duplicates/DuplicateFinder.h"
#include "Fixtures/DiskFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {
std::int64_t allocated(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

// A failed statfs counts as no, so the test is skipped rather than failed on an unknown file
// system.
bool mapsExtents(const std::string& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return false;
    constexpr long ext4 = 0xEF53, xfs = 0x58465342, btrfs = 0x9123683E;
    return info.f_type == ext4 || info.f_type == xfs || info.f_type == btrfs;
}
} // namespace

TEST(PrivateSize, CountsTheFilesOwnExtents) {
    ScratchTree folder;
    if (!mapsExtents(folder.path())) GTEST_SKIP() << "the temporary folder's file system maps no extents";

    const std::string whole = folder.write("whole", noise(200'000, 1));
    const std::string empty = folder.write("empty", "");
    const std::string sparse = folder.at("sparse");
    {
        // These file systems may put off allocation until data is written back; the fsync below
        // forces it, so the blocks exist before they are measured.
        const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "tail", 4, 8 << 20), 4); // 8 MiB hole, then one block
        ::fsync(fd);
        ::close(fd);
    }

    // One block every other block: 600 extents, more than one batch of the map.
    const std::string scattered = folder.at("scattered");
    {
        const int fd = ::open(scattered.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const std::string block = noise(4096, 2);
        // Blocks start at 0, 8192, 16384 and so on, each followed by a 4096-byte hole, so no two
        // neighbours can merge into one extent.
        for (int i = 0; i < 600; ++i) ASSERT_EQ(::pwrite(fd, block.data(), block.size(), static_cast<off_t>(i) * 8192), 4096);
        ::fsync(fd);
        ::close(fd);
    }

    struct Case {
        const char* what;
        std::string path;
        // No value means the size cannot be told, which differs from 0, the right answer for an
        // empty file.
        std::optional<std::int64_t> expected;
    };
    const std::vector<Case> cases = {
        {"a written file: every allocated byte", whole, allocated(whole)},
        {"an empty file", empty, 0},
        {"a sparse file: the hole is no one's", sparse, allocated(sparse)},
        {"a file of many extents", scattered, 600 * 4096},
        {"a missing file", folder.at("missing"), std::nullopt},
        {"a symbolic link is not followed", folder.symlink("link", whole), std::nullopt},
        {"a FIFO", folder.fifo("pipe"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DuplicateFinder::privateSize(c.path), c.expected) << c.what;
    // The file is over 8 MiB long, so a bound of 1 MiB shows on its own that the hole was not
    // counted.
    EXPECT_LT(*DuplicateFinder::privateSize(sparse), 1 << 20);
}

TEST(PrivateSize, NoneWhereTheFileSystemCannotTell) {
    // tmpfs answers no extent map.
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    std::string pattern = "/dev/shm/zelvane-test-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real folder path from here on.
    if (!::mkdtemp(pattern.data())) GTEST_SKIP() << "cannot make a folder in /dev/shm";
    struct statfs info {};
    const bool tmpfs = ::statfs(pattern.c_str(), &info) == 0 && info.f_type == 0x01021994;
    const std::string path = pattern + "/file";
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        (void)::write(fd, "data", 4);
        ::close(fd);
    }
    const auto size = DuplicateFinder::privateSize(path);
    // Cleaning up comes before the skip and the check, because GTEST_SKIP returns at once and
    // would leave the folder behind.
    std::filesystem::remove_all(pattern);
    if (!tmpfs) GTEST_SKIP() << "/dev/shm is not tmpfs";
    EXPECT_EQ(size, std::nullopt);
}
