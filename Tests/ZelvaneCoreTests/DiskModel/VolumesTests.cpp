/*
 * Checks how mount table text, capacities, labels and removable flags turn into the volumes
 * offered to a user and into the description of a single path. Most tests fill a FakeMachine, take
 * its source() and pass that to VolumeInfo::mounted or VolumeInfo::info, so the table, sizes and
 * labels come from the test and not from the host. Others call one step directly: VolumeInfo::make
 * for kind and name, used() and usedFraction() for the arithmetic, parseMountInfo for the text,
 * and blockDeviceIsRemovable for a made-up sysfs tree. ReadsThisMachine alone queries the real
 * system, so it asserts only broad facts.
 */
#include "ZelvaneCore/DiskModel/Volumes.h"

#include "ZelvaneCore/Platform/VolumeSource.h"

#include "Fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <filesystem>
#include <fstream>

using namespace zelvane;

namespace {

constexpr std::int64_t GB = 1'000'000'000;

// A laptop: system and home partitions, an EFI partition, a snap, a USB stick, an NFS share,
// a read-only archive disk, a btrfs subvolume, bind mounts, a disk covered by a later mount on
// the same point, and the usual pseudo file systems.
const char* const laptop = R"(22 28 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw
23 28 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:2 - sysfs sysfs rw
24 28 0:5 / /dev rw,nosuid,relatime shared:8 - devtmpfs udev rw,size=8026748k,nr_inodes=2006687,mode=755
25 24 0:23 / /dev/pts rw,nosuid,noexec,relatime shared:9 - devpts devpts rw,gid=5,mode=620,ptmxmode=000
26 28 0:25 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1611932k,mode=755
28 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro
31 23 0:27 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw,nsdelegate
45 28 7:0 / /snap/core22/1122 ro,nodev,relatime shared:23 - squashfs /dev/loop0 ro,errors=continue
47 28 259:1 / /boot/efi rw,relatime shared:27 - vfat /dev/nvme0n1p1 rw,fmask=0077,dmask=0077,codepage=437
52 28 259:3 / /home rw,relatime shared:29 - ext4 /dev/nvme0n1p3 rw
60 28 259:3 /al/shared /srv/shared rw,relatime shared:29 - ext4 /dev/nvme0n1p3 rw
61 26 0:45 / /run/user/1000 rw,nosuid,nodev,relatime shared:40 - tmpfs tmpfs rw,size=1611928k,mode=700,uid=1000
62 61 0:46 / /run/user/1000/gvfs rw,nosuid,nodev,relatime shared:41 - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000
70 26 8:17 / /media/al/KINGSTON\040USB rw,nosuid,nodev,relatime shared:50 - vfat /dev/sdb1 rw,uid=1000,gid=1000
74 28 8:65 / /mnt/nas rw,relatime shared:54 - ext4 /dev/sde1 rw
75 28 0:50 / /mnt/nas rw,relatime shared:55 - nfs4 nas.local:/export/media rw,vers=4.2,rsize=1048576
80 28 8:33 / /mnt/archive ro,relatime shared:60 - ext4 /dev/sdc1 ro
81 28 8:33 / /mnt/archive-again ro,relatime shared:60 - ext4 /dev/sdc1 ro
85 28 0:60 / /var/lib/docker/overlay2/4f1/merged rw,relatime - overlay overlay rw,lowerdir=/var/lib/docker/l
90 28 0:35 /@data /data rw,relatime shared:70 - btrfs /dev/sda2 rw,ssd,space_cache=v2,subvolid=257,subvol=/@data
91 28 0:35 /@data/photos /photos rw,relatime shared:70 - btrfs /dev/sda2 rw,ssd,space_cache=v2,subvolid=257,subvol=/@data
95 28 0:70 / /mnt/stale rw,relatime shared:80 - cifs //server/gone rw,vers=3.1.1
96 28 8:49 / /mnt/empty rw,relatime shared:81 - ext4 /dev/sdd1 rw
this line is not a mount
97 28 bad / /mnt/bad rw - ext4 /dev/sde1 rw
)";

// Stands in for the operating system. Its fields are plain data that a test may still change after
// construction, because the callbacks built by source() read them at the time of the call.
struct FakeMachine {
    std::string mountInfo;
    std::map<std::string, VolumeSource::Capacity> capacities; // by mount point
    // Major and minor device numbers, as in the third field of a mount line: 8:17 is {8, 17}.
    std::set<std::pair<unsigned, unsigned>> removable;
    std::map<std::string, std::string> labels; // by device

    // The callbacks that need data capture this and hold no copy of it, so the machine must stay
    // alive and in place for as long as the returned source is used. The tests keep it in a local
    // variable and call source() within the query.
    VolumeSource source() const {
        return VolumeSource{
            .mountInfo = [this] { return std::optional<std::string>(mountInfo); },
            .capacity = [this](const std::string& path) -> std::optional<VolumeSource::Capacity> {
                // statvfs answers for the mount that holds the path.
                auto mounts = parseMountInfo(mountInfo);
                const MountEntry* mount = mountHolding(mounts, path);
                // A mount with no entry has no capacity at all, which differs from an entry of {0,
                // 0}. The laptop has one of each: /mnt/stale is missing from the map and
                // /mnt/empty is present with zeros. Neither may be listed or described.
                if (!mount || !capacities.contains(mount->mountPoint)) return std::nullopt;
                return capacities.at(mount->mountPoint);
            },
            .resolve = [](const std::string& path) -> std::optional<std::string> {
                // Paths resolve to themselves without touching the disk, so the made-up paths need
                // not exist. One that contains "/missing" plays the path that cannot be resolved.
                if (path.find("/missing") != std::string::npos) return std::nullopt;
                return path;
            },
            .isRemovable = [this](unsigned major, unsigned minor) { return removable.contains({major, minor}); },
            .label = [this](const MountEntry& mount) -> std::optional<std::string> {
                // Labels belong to the device, not the mount point. /home and /srv/shared both
                // come from /dev/nvme0n1p3, so both carry the label "Home".
                if (!labels.contains(mount.source)) return std::nullopt;
                return labels.at(mount.source);
            },
        };
    }
};

// Builds the machine for the laptop table: 8:17, the USB stick's partition, is the one removable
// device, and two devices have labels.
FakeMachine laptopMachine() {
    FakeMachine machine{laptop, {}, {{8, 17}}, {{"/dev/nvme0n1p3", "Home"}, {"/dev/sdb1", "KINGSTON"}}};
    // /proc, /run, the snap and the EFI partition get a capacity too. If they had none, their
    // absence from the list would prove only that they could not be measured, not that they are
    // filtered out. Keys are mount points after unescaping, hence "KINGSTON USB" with a real space
    // where the table has \040.
    for (const char* point : {"/", "/boot/efi", "/home", "/srv/shared", "/media/al/KINGSTON USB", "/mnt/nas", "/mnt/archive",
                              "/mnt/archive-again", "/data", "/photos", "/proc", "/run", "/snap/core22/1122"}) {
        machine.capacities[point] = {500 * GB, 120 * GB};
    }
    // A file system that answers but reports no size. /mnt/stale is left without an entry, so its
    // capacity query fails instead.
    machine.capacities["/mnt/empty"] = {0, 0};
    return machine;
}

// Builds an expected result with the same 500 GB total and 120 GB free that laptopMachine gives
// its measurable mounts, so a test spells out only what differs between volumes.
VolumeInfo volume(std::string url, std::string name, std::string kind, bool startup = false, bool ejectable = false,
                  bool readOnly = false) {
    return VolumeInfo{std::move(url), std::move(name), 500 * GB, 120 * GB, 0, std::move(kind), startup, ejectable, readOnly};
}

} // namespace

// Each device is offered once, under its first mount in the table: /srv/shared repeats 259:3 after
// /home, /mnt/archive-again repeats 8:33, and /photos repeats 0:35 after /data. At /mnt/nas the
// later nfs4 mount wins over the ext4 disk it covers. The comparison is ordered, and the expected
// volumes stand in the order of their mount lines. A volume without a label is named after the
// last part of its mount point, as with "nas".
TEST(Volumes, ListsTheDisksAndSharesOfAMachine) {
    FakeMachine machine = laptopMachine();
    const std::vector<VolumeInfo> expected{
        volume("/", "/", "ext4 startup disk", true), // not the EFI partition: the machine starts from it
        volume("/home", "Home", "ext4 local disk"),
        volume("/media/al/KINGSTON USB", "KINGSTON", "vfat external disk", false, true),
        volume("/mnt/nas", "nas", "nfs4 network disk"),
        volume("/mnt/archive", "archive", "ext4 local disk", false, false, true),
        volume("/data", "data", "btrfs local disk"),
    };
    EXPECT_EQ(VolumeInfo::mounted(machine.source()), expected);
}

// The root is listed even where its file system would otherwise speak against it: an overlay
// without a disk, a stick marked removable, a network share. In each case "startup disk" takes
// precedence over the external or network kind.
TEST(Volumes, TheRootIsAlwaysTheStartupDisk) {
    const struct {
        const char* mountInfo;
        const char* kind;
    } cases[] = {
        {"1 0 0:50 / / rw,relatime - overlay overlay rw,lowerdir=/var/lib/docker/l\n"
         "2 1 254:0 /srv/work /work rw,relatime - ext4 /dev/vda rw\n"
         "3 1 0:51 / /proc rw - proc proc rw\n",
         "overlay startup disk"},
        {"1 0 8:1 / / ro,relatime - ext4 /dev/sda1 ro\n", "ext4 startup disk"}, // a removable live stick
        {"1 0 0:40 / / rw - nfs server:/root rw\n", "nfs startup disk"},
    };
    for (const auto& c : cases) {
        // Only "/" has a capacity, so /work in the first case cannot be measured and one volume
        // remains. 8:1 is removable in every case but is the root's device only in the second.
        FakeMachine machine{c.mountInfo, {{"/", {10 * GB, GB}}}, {{8, 1}}, {}};
        auto volumes = VolumeInfo::mounted(machine.source());
        ASSERT_EQ(volumes.size(), 1u) << c.mountInfo;
        EXPECT_EQ(volumes[0].url, "/");
        EXPECT_EQ(volumes[0].kind, c.kind);
        EXPECT_TRUE(volumes[0].isStartup);
    }
}

// The result carries the path that was asked for as its url, while capacity, kind and label come
// from the mount holding it. Mounts that the list leaves out as duplicates, such as /srv/shared,
// are still described here. "/homework" must match whole path components: it lies on "/", and
// since its url is not "/" it reads as a local disk, not the startup disk.
TEST(Volumes, DescribesTheVolumeHoldingAnyPath) {
    FakeMachine machine = laptopMachine();
    const struct {
        const char* path;
        std::optional<VolumeInfo> info;
    } cases[] = {
        {"/media/al/KINGSTON USB/photos", volume("/media/al/KINGSTON USB/photos", "KINGSTON", "vfat external disk", false, true)},
        {"/home/al/Documents", volume("/home/al/Documents", "Home", "ext4 local disk")},
        {"/homework", volume("/homework", "homework", "ext4 local disk")}, // on "/", not "/home"
        {"/mnt/nas/films", volume("/mnt/nas/films", "films", "nfs4 network disk")},
        {"/srv/shared/x", volume("/srv/shared/x", "Home", "ext4 local disk")},
        {"/mnt/archive-again", volume("/mnt/archive-again", "archive-again", "ext4 local disk", false, false, true)},
        {"/", volume("/", "/", "ext4 startup disk", true)},
        {"/missing/file", std::nullopt},
        {"/mnt/stale/file", std::nullopt},
        {"/mnt/empty", std::nullopt},
    };
    // Passing std::nullopt for the keys asks for every value. The last three cases fail for
    // different reasons: the path does not resolve, the mount has no capacity, and the total is
    // zero.
    for (const auto& c : cases) EXPECT_EQ(VolumeInfo::info(c.path, std::nullopt, machine.source()), c.info) << c.path;

    // Only the keys asked for are read: without the name key the path names the volume.
    auto bare = VolumeInfo::info("/media/al/KINGSTON USB", VolumeKeys{VolumeKey::totalCapacity}, machine.source());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, "KINGSTON USB");
    // File system and ejectable flag were not asked for, so the kind falls back to its plainest
    // form although this is the removable stick.
    EXPECT_EQ(bare->kind, "local disk");
    // The total capacity is required: asking for the name alone yields no volume, even for a mount
    // that has a size.
    EXPECT_FALSE(VolumeInfo::info("/home", VolumeKeys{VolumeKey::name}, machine.source()));
}

// The rows fix the order in which the kind is decided. The url "/" wins over everything, then a
// volume that is not local is a network disk even if ejectable, then one that is ejectable or not
// internal is external, and the rest are local. Absent flags count as local and internal. A format
// description, where there is one, goes in front, as in "SMB network disk".
TEST(Volumes, KindPurgeableAndNameFollowFromTheResourceValues) {
    const struct {
        const char* url;
        VolumeValues values;
        const char* kind;
        const char* name;
        std::int64_t purgeable;
    } cases[] = {
        {"/", {.totalCapacity = 100, .isEjectable = true, .isLocal = false}, "startup disk", "/", 0},
        {"/Volumes/Share", {.totalCapacity = 100, .isEjectable = true, .isLocal = false}, "network disk", "Share", 0},
        {"/Volumes/Share", {.totalCapacity = 100, .isLocal = false, .localizedFormatDescription = "SMB"}, "SMB network disk",
         "Share", 0},
        {"/Volumes/Fixed", {.totalCapacity = 100, .isInternal = false, .isEjectable = false}, "external disk", "Fixed", 0},
        {"/Volumes/Stick", {.totalCapacity = 100, .isInternal = true, .isEjectable = true}, "external disk", "Stick", 0},
        {"/Volumes/Plain", {.totalCapacity = 100}, "local disk", "Plain", 0},
        {"/Volumes/Plain/", {.name = "Data", .totalCapacity = 100, .isLocal = true}, "local disk", "Data", 0},
        {"/v", {.totalCapacity = 100, .availableCapacity = 20, .availableCapacityForImportantUsage = 50}, "local disk", "v", 30},
        {"/v", {.totalCapacity = 100, .availableCapacity = 20, .availableCapacityForImportantUsage = 10}, "local disk", "v", 0},
        {"/v", {.totalCapacity = 100, .availableCapacity = 20}, "local disk", "v", 0},
    };
    for (const auto& c : cases) {
        auto info = VolumeInfo::make(c.url, c.values);
        ASSERT_TRUE(info) << c.url;
        EXPECT_EQ(info->kind, c.kind) << c.url;
        EXPECT_EQ(info->name, c.name) << c.url;
        // Purgeable space is what important use could get beyond what is free now: 50 - 20 = 30.
        // With 10 against 20 the difference would be negative and is held at 0, and it is also 0
        // when the important-usage figure is absent.
        EXPECT_EQ(info->purgeable, c.purgeable) << c.url;
    }
    // A missing, zero or negative total gives no volume, so a volume obtained from make has a
    // positive total.
    EXPECT_FALSE(VolumeInfo::make("/v", {}));
    EXPECT_FALSE(VolumeInfo::make("/v", {.totalCapacity = 0}));
    EXPECT_FALSE(VolumeInfo::make("/v", {.totalCapacity = -1}));
}

// With no usedSpace set, used() is total minus free: 100 - 25 = 75. Free space above the total
// therefore gives a negative figure, 100 - 150 = -50, which is passed on as it is. A total of 0
// makes the fraction 0 instead of dividing by it.
TEST(Volumes, UsedSpaceIsNotClamped) {
    VolumeInfo info{"/v", "v", 100, 25, 0, "local disk"};
    EXPECT_EQ(info.used(), 75);
    EXPECT_DOUBLE_EQ(info.usedFraction(), 0.75);
    info.free = 150;
    EXPECT_EQ(info.used(), -50);
    EXPECT_DOUBLE_EQ(info.usedFraction(), -0.5);
    info.total = 0;
    EXPECT_DOUBLE_EQ(info.usedFraction(), 0);
}

// The bar's share is df's, so a disk with blocks kept back reads as df says, and one the user
// can no longer write to reads full.
TEST(Volumes, UsedShareIsUsedOverUsedAndFree) {
    const struct {
        std::int64_t total, free;
        std::optional<std::int64_t> used;
        double share;
    } cases[] = {
        {270'550'000'000, 80'330'000'000, 22'660'000'000, 22'660.0 / 102'990.0}, // not 8 % of the total
        {100, 0, 95, 1.0},                                                          // full for the user
        {100, 25, std::nullopt, 0.75},                                              // no used figure: of the total
        {100, 0, 0, 0.0},                                                           // nothing to share out
    };
    for (const auto& c : cases) {
        VolumeInfo info{"/v", "v", c.total, c.free, 0, "local disk"};
        // Setting usedSpace changes the divisor from the total to used plus free. The first case
        // gives 22.66 / (22.66 + 80.33), about 22 %. Without it the share is (total - free) /
        // total, here 75 / 100. In the last case used and free are both 0, and the result must be
        // 0, not a division by zero.
        info.usedSpace = c.used;
        EXPECT_DOUBLE_EQ(info.usedFraction(), c.share) << c.total << " " << c.free;
    }
}

// An ext4 disk as statvfs describes it in 4 KiB blocks: df says 45 GB used and 811 GB available
// of 1.02 TB, and 168 GB kept back for root. That rest is neither used nor free.
TEST(Volumes, BlocksKeptForTheAdministratorAreNeitherUsedNorFree) {
    constexpr std::int64_t block = 4096;
    // The arguments are block size, all blocks, free blocks and blocks available to ordinary
    // users. Used is all minus free, 250 - 239 = 11 million blocks. Subtracting the available ones
    // instead would give 52 million and count the 41 million kept-back blocks as used.
    const auto capacity = VolumeSource::Capacity::fromBlocks(block, 250'000'000, 239'000'000, 198'000'000);
    EXPECT_EQ(capacity.total, 250'000'000 * block);
    EXPECT_EQ(capacity.available, 198'000'000 * block);
    EXPECT_EQ(capacity.used, std::optional<std::int64_t>(11'000'000 * block));
    // More free blocks than blocks in all, 12 of 10, gives 0 used and not -2.
    EXPECT_EQ(VolumeSource::Capacity::fromBlocks(block, 10, 12, 12).used, std::optional<std::int64_t>(0));

    FakeMachine machine{"1 0 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n", {{"/", capacity}}, {}, {}};
    const auto volumes = VolumeInfo::mounted(machine.source());
    ASSERT_EQ(volumes.size(), 1u);
    const VolumeInfo& disk = volumes[0];
    EXPECT_EQ(disk.total, 250'000'000 * block);
    EXPECT_EQ(disk.free, 198'000'000 * block);
    EXPECT_EQ(disk.used(), 11'000'000 * block);
    // The used share is df's: used over used and free, 5 % here (df rounds up to 6 %), not 4.4 %.
    EXPECT_DOUBLE_EQ(disk.usedFraction(), 11.0 / 209.0);
    // Read with the total, by either query.
    EXPECT_EQ(VolumeInfo::info("/home/al", std::nullopt, machine.source())->used(), 11'000'000 * block);
}

// Octal escapes in a mount point become characters: \040 a space, \011 a tab, \134 a backslash.
// The number of optional fields before the lone dash varies, two in the first line and none in the
// second, so the file system has to be found from the dash and not at a fixed position. The third
// line is dropped for its relative mount point and the fourth because nothing follows the dash.
TEST(Volumes, ParsesEscapesAndFlagsOfTheMountTable) {
    auto mounts = parseMountInfo(
        "70 26 8:17 / /media/al/My\\040Disk\\011\\134x rw,nosuid shared:50 master:2 - vfat /dev/sdb1 rw\n"
        "71 26 8:18 / /mnt/ro rw - ext4 /dev/sdb2 ro,errors=continue\n"
        "72 26 8:19 / relative rw - ext4 /dev/sdb3 rw\n"
        "73 26 8:20 / /mnt/short rw -\n");
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].mountPoint, "/media/al/My Disk\t\\x");
    EXPECT_EQ(mounts[0].major, 8u);
    EXPECT_EQ(mounts[0].minor, 17u);
    EXPECT_EQ(mounts[0].fileSystem, "vfat");
    EXPECT_FALSE(mounts[0].isReadOnly());
    EXPECT_TRUE(mounts[1].isReadOnly()); // read-only at the file system, not the mount
}

// Runs with the default source, so the results depend on the host. It relies only on the root
// being measurable, marked as startup and listed first, and on the last path not existing.
TEST(Volumes, ReadsThisMachine) {
    auto root = VolumeInfo::info("/");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->isStartup);
    EXPECT_GE(root->total, 1);
    EXPECT_EQ(root->purgeable, 0);
    auto volumes = VolumeInfo::mounted();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front().url, "/");
    EXPECT_FALSE(VolumeInfo::info("/no/such/path/anywhere"));
}

// The partitions the machine starts from are hidden volumes, wherever the distribution mounts
// them; a folder inside one is still described.
TEST(Volumes, BootPartitionsAreNotOffered) {
    FakeMachine machine{"1 0 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n"
                        "2 1 259:1 / /boot rw - ext4 /dev/nvme0n1p1 rw\n"
                        "3 2 259:4 / /boot/efi rw - vfat /dev/nvme0n1p4 rw\n"
                        "4 1 259:5 / /efi rw - vfat /dev/nvme0n1p5 rw\n"
                        "5 1 259:6 / /boot-images rw - ext4 /dev/nvme0n1p6 rw\n",
                        {}, {}, {}};
    // Every mount gets a capacity, so a boot partition can be absent only because of where it is
    // mounted. "/boot-images" has to stay in the list: it shares the letters of "/boot" but is not
    // a folder below it.
    for (const char* point : {"/", "/boot", "/boot/efi", "/efi", "/boot-images"}) machine.capacities[point] = {GB, GB / 2};
    std::vector<std::string> offered;
    for (const VolumeInfo& volume : VolumeInfo::mounted(machine.source())) offered.push_back(volume.url);
    EXPECT_EQ(offered, (std::vector<std::string>{"/", "/boot-images"}));
    const auto inside = VolumeInfo::info("/boot/efi/EFI", std::nullopt, machine.source());
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->kind, "vfat local disk");
}

// A made-up sysfs: a USB stick that calls itself fixed, an internal NVMe disk, and device-mapper
// volumes (an unlocked encrypted stick, a logical volume inside it, an encrypted internal
// partition, and a logical volume spanning both disks) standing on them.
TEST(Volumes, ADeviceMapperVolumeIsRemovableWhenItsDisksAre) {
    // Builds the directory tree first and queries it at the end. Both disks have "0" in their
    // removable file, so that flag alone cannot tell them apart; what differs is where the device
    // sits, with the stick's path running through usb2.
    const fixtures::TempFolder temp;
    const std::filesystem::path sys = temp.path() / "sys";
    const auto folder = [&](const std::string& relative) {
        std::filesystem::create_directories(sys / relative);
        return (sys / relative).string();
    };
    // Opening an output stream does not create directories, so folder() must have made the
    // device's directory before write() puts a file in it.
    const auto write = [&](const std::string& relative, const char* text) { std::ofstream(sys / relative) << text; };
    // Takes the target first and the place of the link second, both relative to sys. The parent of
    // the link is created here because making a symlink needs it to exist.
    const auto link = [&](const std::string& target, const std::string& at) {
        std::filesystem::create_directories((sys / at).parent_path());
        std::filesystem::create_directory_symlink(sys / target, sys / at);
    };
    const std::string stick = "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
    const std::string nvme = "devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1";
    folder(stick + "/sdb1");
    write(stick + "/removable", "0\n");
    folder(nvme + "/nvme0n1p3");
    write(nvme + "/removable", "0\n");
    // Devices are looked up by "major:minor" under dev/block. These links lead to the partition's
    // directory, while the removable file lies one level up, in the directory of the whole disk.
    link(stick + "/sdb1", "dev/block/8:17");
    link(nvme + "/nvme0n1p3", "dev/block/259:3");
    for (const char* dm : {"dm-0", "dm-1", "dm-2", "dm-3"}) {
        folder(std::string("devices/virtual/block/") + dm + "/slaves");
        write(std::string("devices/virtual/block/") + dm + "/removable", "0\n");
    }
    // The slaves links say what each volume stands on. dm-1 reaches the stick only through dm-0,
    // so one level of lookup is not enough for it; dm-3 stands on the stick and the NVMe disk at
    // once.
    link(stick + "/sdb1", "devices/virtual/block/dm-0/slaves/sdb1");
    link("devices/virtual/block/dm-0", "devices/virtual/block/dm-1/slaves/dm-0");
    link(nvme + "/nvme0n1p3", "devices/virtual/block/dm-2/slaves/nvme0n1p3");
    link(stick + "/sdb1", "devices/virtual/block/dm-3/slaves/sdb1");
    link(nvme + "/nvme0n1p3", "devices/virtual/block/dm-3/slaves/nvme0n1p3");
    for (int i = 0; i < 4; ++i) link("devices/virtual/block/dm-" + std::to_string(i), "dev/block/254:" + std::to_string(i));

    // A volume counts as removable only when all the disks below it are. Minor 3 has one removable
    // and one internal disk and therefore gives false, while minor 1 gives true after two steps
    // down to the stick.
    const struct {
        unsigned minor;
        bool removable;
        const char* what;
    } cases[] = {{0, true, "encrypted stick"},
                 {1, true, "logical volume on the encrypted stick"},
                 {2, false, "encrypted internal partition"},
                 {3, false, "logical volume that also spans the internal disk"}};
    for (const auto& c : cases) EXPECT_EQ(blockDeviceIsRemovable(sys.string(), 254, c.minor), c.removable) << c.what;
    EXPECT_TRUE(blockDeviceIsRemovable(sys.string(), 8, 17));
    EXPECT_FALSE(blockDeviceIsRemovable(sys.string(), 259, 3));
    EXPECT_FALSE(blockDeviceIsRemovable(sys.string(), 8, 99)); // no such device
}
