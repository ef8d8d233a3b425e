/*
 * Checks whether files at a path may share storage, judged by the type of file system there. The
 * table of cases is built at run time: a fixed path that does not exist, plus those places whose
 * type statfs confirms, so a machine without btrfs, say, just runs fewer cases.
 */
#include "ZelvaneCore/Platform/ExtentSharing.h"
#include "Fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/vfs.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {
std::optional<std::uint32_t> typeOf(const std::string& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return std::nullopt;
    // f_type may be a signed type; cut to 32 unsigned bits, a value with the top bit set, such as
    // 0x9123683E, still compares equal.
    return static_cast<std::uint32_t>(info.f_type);
}
} // namespace

TEST(ExtentSharing, TakenFromTheFileSystemsType) {
    constexpr std::uint32_t ext4 = 0xEF53, tmpfs = 0x01021994, btrfs = 0x9123683E, xfs = 0x58465342, proc = 0x9FA0;
    struct Case {
        const char* what;
        std::string path;
        bool possible;
    };
    // The file systems this machine has, each where it is known to be.
    std::vector<Case> cases = {{"a path that cannot be looked at: the extent map is still asked", "/nonexistent-zelvane/x", true}};
    TempFolder folder;
    const std::string temporary = folder.path().string();
    // An empty optional equals no constant, so a place that statfs cannot read adds no case.
    if (typeOf(temporary) == ext4) cases.push_back({"ext4 never shares a block", temporary, false});
    if (typeOf(temporary) == btrfs || typeOf(temporary) == xfs) cases.push_back({"btrfs and xfs clone", temporary, true});
    if (typeOf("/dev/shm") == tmpfs) cases.push_back({"tmpfs never shares a block", "/dev/shm", false});
    if (typeOf("/proc") == proc) cases.push_back({"a type not known to keep storage apart may share", "/proc", true});
    for (const auto& c : cases) EXPECT_EQ(ExtentSharing::possibleAt(c.path), c.possible) << c.what;
}
