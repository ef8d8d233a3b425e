// Where volume facts come from on this platform: the mount table of /proc/self/mountinfo,
// statvfs and the block devices' sysfs entries. Tests swap each function to feed captured text.
#pragma once

#include "ZelvaneCore/DiskModel/Volumes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

// The resource values of one volume; a missing value is empty.
struct VolumeValues {
    std::optional<std::string> name = std::nullopt;
    std::optional<std::int64_t> totalCapacity = std::nullopt;
    std::optional<std::int64_t> availableCapacity = std::nullopt;
    std::optional<std::int64_t> availableCapacityForImportantUsage = std::nullopt;
    // Bytes the file system counts as used; read with the total capacity.
    std::optional<std::int64_t> usedCapacity = std::nullopt;
    std::optional<bool> isInternal = std::nullopt;
    std::optional<bool> isEjectable = std::nullopt;
    std::optional<bool> isReadOnly = std::nullopt;
    std::optional<bool> isLocal = std::nullopt;
    std::optional<std::string> localizedFormatDescription = std::nullopt;
};

// One line of /proc/self/mountinfo, with its escapes (\040 and friends) decoded.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;        // the folder of the file system mounted here; "/" unless a bind mount
    std::string mountPoint;
    std::string options;     // per-mount options, e.g. "ro,nosuid"
    std::string fileSystem;  // e.g. "ext4", "nfs4", "fuse.sshfs"
    std::string source;      // e.g. "/dev/sdb1", "server:/export"
    std::string superOptions;

    bool isReadOnly() const;
    bool isNetwork() const;
    // Pseudo and overlay file systems, snap packages and anything not backed by a disk or a
    // network share: never offered as a volume.
    bool isPseudo() const;
    // The partitions the machine starts from (the kernels' and the firmware's): hidden volumes,
    // never offered for scanning.
    bool isBootPartition() const;
};

// Unparseable lines are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// The mounts that are volumes, in mount order: "/" always; otherwise neither pseudo nor a bind
// mount (a sub-folder of a file system, or a file system already listed at another point).
std::vector<MountEntry> visibleMounts(const std::vector<MountEntry>& mounts);

// The mount that holds `path` (absolute, resolved): the last mounted of the longest mount
// points that contain it.
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, std::string_view path);

// Whether the block device numbered major:minor, as the sysfs tree at `sysfs` describes it, can
// be unplugged: a removable disk, a disk on USB, a partition of one, or a device-mapper volume
// (an unlocked encrypted disk, a logical volume) all of whose underlying disks can.
bool blockDeviceIsRemovable(const std::string& sysfs, unsigned major, unsigned minor);

struct VolumeSource {
    struct Capacity {
        std::int64_t total = 0;
        std::int64_t available = 0; // what an ordinary user may still write
        // In use by files; the blocks kept back for the administrator are not in it. Empty
        // where the file system does not say.
        std::optional<std::int64_t> used = std::nullopt;

        // From statvfs's figures: block count, free blocks (counting the ones kept back),
        // blocks an ordinary user may take, all in units of the fragment size.
        static Capacity fromBlocks(std::uint64_t fragmentSize, std::uint64_t blocks, std::uint64_t freeBlocks,
                                   std::uint64_t availableBlocks);
    };

    std::function<std::optional<std::string>()> mountInfo;
    std::function<std::optional<Capacity>(const std::string& path)> capacity;
    // The absolute path without symbolic links; empty when it does not exist.
    std::function<std::optional<std::string>(const std::string& path)> resolve;
    // Whether the block device (or the disk it is a partition of) is removable.
    std::function<bool(unsigned major, unsigned minor)> isRemovable;
    // The file-system label of a mount's device, if it has one.
    std::function<std::optional<std::string>(const MountEntry& mount)> label;

    static const VolumeSource& system();

    std::optional<VolumeValues> values(const std::string& path, VolumeKeys keys) const;
};

} // namespace zelvane
