// The mount table and the volume facts of this platform.
#include "ZelvaneCore/Platform/VolumeSource.h"

#include "ZelvaneCore/Text/PathText.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace zelvane {

namespace {

// mountinfo writes blanks, tabs, newlines and backslashes in paths as a backslash and three
// octal digits.
std::string decodeOctal(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape cut short by the end of the field, or one with a digit outside 0 to 7, is kept
        // as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
            if (isOctal(field[i + 1]) && isOctal(field[i + 2]) && isOctal(field[i + 3])) {
                // Three bits a digit: "\040" gives 0, 4 * 8 and 0, so 32, a blank.
                out.push_back(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
                // With the loop's own step this passes all four characters, so decoded output is
                // never read again: "\134040" becomes the text "\040", not a blank.
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// udev writes unsafe bytes of a label in its /dev/disk/by-label name as \x and two hex digits.
std::string decodeHex(std::string_view name) {
    std::string out;
    // The digit's value, or -1 for any other character; the test below needs both digits valid
    // before their values are combined.
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            hex(name[i + 2]) >= 0 && hex(name[i + 3]) >= 0) {
            // "\x20" gives 2 * 16 + 0 = 32, a blank.
            out.push_back(char(hex(name[i + 2]) * 16 + hex(name[i + 3])));
            i += 3;
            continue;
        }
        out.push_back(name[i]);
    }
    return out;
}

// Compares whole comma-separated options, so "ro" is not found inside "errors=remount-ro".
bool hasOption(std::string_view options, std::string_view option) {
    while (!options.empty()) {
        auto comma = options.find(',');
        if (options.substr(0, comma) == option) return true;
        if (comma == std::string_view::npos) break;
        options.remove_prefix(comma + 1);
    }
    return false;
}

// The value of the first `key=value` option, as a view into `options` that must not outlive that
// text. A bare key without "=" counts as not found.
std::optional<std::string_view> optionValue(std::string_view options, std::string_view key) {
    while (!options.empty()) {
        auto comma = options.find(',');
        auto option = options.substr(0, comma);
        // The size test keeps the index in range, and the "=" right after the key tells
        // "subvol=/@home" from "subvolid=256".
        if (option.size() > key.size() && option.substr(0, key.size()) == key && option[key.size()] == '=')
            return option.substr(key.size() + 1);
        if (comma == std::string_view::npos) break;
        options.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

// Whether `path` is `folder` or inside it, component by component.
bool isWithin(std::string_view path, std::string_view folder) {
    // The root ends in the slash that the general test looks for after the folder, so "/home"
    // would fail it there.
    if (folder == "/") return path.starts_with("/");
    // "/home/a" is in "/home" but "/home2" is not. The character after the prefix is read only
    // when the path is longer than the folder. `folder` must carry no trailing slash.
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// None when the file cannot be opened. The stream is read to its end without asking for a size
// first, as files under /proc report a size of 0.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// A device-mapper volume (an unlocked encrypted disk, a logical volume) stands on other block
// devices, listed in its "slaves" folder; it goes with them when they are unplugged.
bool deviceIsRemovable(const std::string& sysfs, const std::string& device, int depth) {
    // This also ends the recursion, whatever the folders hold, by answering "not removable".
    if (depth > 8) return false; // a stack deeper than any real one
    std::vector<std::string> underlying;
    if (DIR* dir = ::opendir((device + "/slaves").c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            // The entries are links. The recursion needs the real device folder, since it looks at
            // the parent folder and at the names along the path.
            if (auto path = PathText::resolved(device + "/slaves/" + name)) underlying.push_back(std::move(*path));
        }
        ::closedir(dir);
    }
    if (!underlying.empty()) {
        // One fixed disk is enough to make the volume fixed: a logical volume across a USB disk
        // and a built-in one is not removable.
        return std::all_of(underlying.begin(), underlying.end(),
                           [&](const std::string& below) { return deviceIsRemovable(sysfs, below, depth + 1); });
    }
    // A partition has no "removable" of its own; its disk is the folder above.
    auto flag = readFile(device + "/removable");
    // For ".../block/sdb/sdb1" this reads ".../block/sdb/removable".
    if (!flag) flag = readFile(device.substr(0, device.rfind('/')) + "/removable");
    // The file ends in a newline, so only its first character is compared. A 0 or a missing file
    // does not settle it: the device's path below sysfs is then searched for a USB bus.
    if (flag && flag->starts_with("1")) return true;
    // USB disks often call themselves fixed, yet they are unplugged like any stick.
    return std::string_view(device).substr(std::min(device.size(), sysfs.size())).find("/usb") != std::string_view::npos;
}

// Finds the label by going through the by-label links until one leads to the mount's device,
// matched by number or by resolved path. None when the folder cannot be opened or no link matches.
std::optional<std::string> systemLabel(const MountEntry& mount) {
    const std::string folder = "/dev/disk/by-label";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> sourceDevice;
    // The path is a second way to match, for file systems such as btrfs whose mounts carry a
    // device number that is not the disk's own.
    if (mount.source.starts_with("/dev/")) sourceDevice = PathText::resolved(mount.source);
    std::optional<std::string> label;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string link = folder + "/" + name;
        struct stat info {};
        // stat follows the link to the device node, whose st_rdev is the number of the device
        // itself; st_dev would be that of the file system holding the node.
        if (::stat(link.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) continue;
        bool sameNumber = major(info.st_rdev) == mount.major && minor(info.st_rdev) == mount.minor;
        // `sourceDevice` is tested first because two empty optionals compare equal: without it, a
        // link that fails to resolve would match a source that has no path.
        bool sameDevice = sourceDevice && PathText::resolved(link) == sourceDevice;
        if (sameNumber || sameDevice) {
            label = decodeHex(name);
            break;
        }
    }
    ::closedir(dir);
    return label;
}

} // namespace

bool blockDeviceIsRemovable(const std::string& sysfs, unsigned major, unsigned minor) {
    // Both paths are resolved so that the root is a true prefix of the device's path and can be
    // cut off by its length. For 8:17 the link is "dev/block/8:17"; if either path does not
    // resolve, the answer is false.
    const auto root = PathText::resolved(sysfs);
    const auto device = PathText::resolved(sysfs + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor));
    return root && device && deviceIsRemovable(*root, *device, 0);
}

// A mount can be read-only over a writable file system, and the other way round; either one
// prevents writing.
bool MountEntry::isReadOnly() const { return hasOption(options, "ro") || hasOption(superOptions, "ro"); }

bool MountEntry::isNetwork() const {
    // Full type names, compared exactly, so a FUSE type is listed with its "fuse." prefix. The
    // array's size must be kept equal to the number of names.
    static const std::array<std::string_view, 17> network = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "fuse.glusterfs",
        "fuse.sshfs", "sshfs", "davfs", "fuse.davfs2", "fuse.rclone", "lustre", "coda",
    };
    return std::find(network.begin(), network.end(), fileSystem) != network.end();
}

bool MountEntry::isBootPartition() const {
    return mountPoint == "/boot" || mountPoint == "/boot/efi" || mountPoint == "/efi";
}

bool MountEntry::isPseudo() const {
    // Settled by type before the source is looked at: a squashfs image on a loop device has a
    // source under /dev/ and would otherwise pass as a disk.
    static const std::array<std::string_view, 5> never = {"overlay", "aufs", "squashfs", "tmpfs", "ramfs"};
    if (std::find(never.begin(), never.end(), fileSystem) != never.end()) return true;
    if (isWithin(mountPoint, "/snap") || isWithin(mountPoint, "/var/lib/snapd")) return true;
    // Must come before the source test, as a share's source, such as "server:/share", does not
    // start with /dev/.
    if (isNetwork()) return false;
    // A disk-backed file system names its device; ZFS names its dataset instead.
    return !(source.starts_with("/dev/") || fileSystem == "zfs");
}

// Reads one mount a line and skips a line it cannot make sense of, going on with the next. The
// table's order is kept, because `visibleMounts` and `mountHolding` take the later of two mounts
// on one point as the one on top.
std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    while (!text.empty()) {
        auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

        std::vector<std::string_view> fields;
        while (!line.empty()) {
            auto blank = line.find(' ');
            // Blanks in a row add no empty field, so the positions used below stay right.
            if (blank != 0) fields.push_back(line.substr(0, blank));
            if (blank == std::string_view::npos) break;
            line.remove_prefix(blank + 1);
        }
        // A varying number of optional fields stands before the "-", so what follows is counted
        // from it. In "29 1 8:2 / / rw shared:1 - ext4 /dev/sda2 rw" it is field 7, and the type
        // and source are the two after it.
        auto separator = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 6 || separator == fields.end() || separator - fields.begin() < 6 ||
            fields.end() - separator < 3)
            continue;

        MountEntry mount;
        std::string_view device = fields[2];
        auto colon = device.find(':');
        if (colon == std::string_view::npos) continue;
        char* end = nullptr;
        std::string majorText(device.substr(0, colon)), minorText(device.substr(colon + 1));
        unsigned long majorNumber = std::strtoul(majorText.c_str(), &end, 10);
        if (majorText.empty() || *end) continue;
        unsigned long minorNumber = std::strtoul(minorText.c_str(), &end, 10);
        // strtoul accepts an empty text as 0, hence the separate test, and `*end` refuses trailing
        // characters as in "8x". The upper bound keeps the casts below from cutting a number
        // short.
        if (minorText.empty() || *end || majorNumber > UINT_MAX || minorNumber > UINT_MAX) continue;
        mount.major = unsigned(majorNumber);
        mount.minor = unsigned(minorNumber);
        // Decoded only after the line was split: "/media/My\040Disk" decoded earlier would fall
        // into two fields.
        mount.root = decodeOctal(fields[3]);
        mount.mountPoint = decodeOctal(fields[4]);
        mount.options = std::string(fields[5]);
        mount.fileSystem = decodeOctal(separator[1]);
        mount.source = decodeOctal(separator[2]);
        // The check above guarantees only the type and the source after the separator.
        mount.superOptions = separator + 3 != fields.end() ? std::string(separator[3]) : std::string();
        if (!mount.mountPoint.starts_with("/")) continue;
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

// The mounts to show as volumes, in table order. "/" passes every filter but that for covered
// mounts, so a system whose root is an overlay still has a volume.
std::vector<MountEntry> visibleMounts(const std::vector<MountEntry>& mounts) {
    // A later mount on the same point covers the earlier ones.
    std::unordered_map<std::string_view, std::size_t> topmost;
    // Later entries overwrite earlier ones, leaving the last index for each mount point. The keys
    // are views into `mounts`, which outlives the map.
    for (std::size_t i = 0; i < mounts.size(); ++i) topmost[mounts[i].mountPoint] = i;

    std::vector<MountEntry> visible;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const MountEntry& mount = mounts[i];
        if (topmost.at(mount.mountPoint) != i) continue;
        if (mount.mountPoint != "/") {
            if (mount.isPseudo() || mount.isBootPartition()) continue;
            // btrfs mounts its subvolumes by folder too; those are volumes, not bind mounts.
            bool subvolume = mount.fileSystem == "btrfs" && optionValue(mount.superOptions, "subvol") == mount.root;
            // A root other than "/" means that only a folder of the file system is mounted here,
            // as a bind mount does.
            if (mount.root != "/" && !subvolume) continue;
            // The same file system mounted in two places is listed once, at the first place kept.
            bool seen = std::any_of(visible.begin(), visible.end(), [&](const MountEntry& other) {
                return other.major == mount.major && other.minor == mount.minor && other.root == mount.root &&
                       other.source == mount.source;
            });
            if (seen) continue;
        }
        visible.push_back(mount);
    }
    return visible;
}

// The deepest mount around `path`, or null when none holds it. The pointer goes into `mounts` and
// is valid only as long as that vector is left unchanged.
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, std::string_view path) {
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts) {
        if (!isWithin(path, mount.mountPoint)) continue;
        // Every candidate is a prefix of the same path, so the longest is the deepest: "/home"
        // beats "/" for "/home/a". On equal length the later one wins, as it covers the earlier.
        if (!best || mount.mountPoint.size() >= best->mountPoint.size()) best = &mount;
    }
    return best;
}

// Used space is counted from the free blocks, not the available ones, so used and available need
// not add up to the total. With 4096-byte fragments, 1000 blocks, 300 free and 250 available, used
// is 700 blocks, and the 50 reserved ones are in neither figure.
VolumeSource::Capacity VolumeSource::Capacity::fromBlocks(std::uint64_t fragmentSize, std::uint64_t blocks,
                                                         std::uint64_t freeBlocks, std::uint64_t availableBlocks) {
    const auto bytes = [fragmentSize](std::uint64_t count) { return std::int64_t(count) * std::int64_t(fragmentSize); };
    // Unsigned figures: a nonsensical report of more free blocks than blocks must not wrap round.
    const std::uint64_t usedBlocks = freeBlocks < blocks ? blocks - freeBlocks : 0;
    return Capacity{bytes(blocks), bytes(availableBlocks), bytes(usedBlocks)};
}

// None when the mount table, the path, its mount or a requested capacity cannot be had. Any other
// fact that is unknown just leaves its field unset.
std::optional<VolumeValues> VolumeSource::values(const std::string& path, VolumeKeys keys) const {
    auto text = mountInfo ? mountInfo() : std::nullopt;
    // The table holds real paths, so a link in /home to a folder on a stick must be resolved
    // first, or the volume of /home would be found. Without a resolver the path is taken as given.
    auto resolved = resolve ? resolve(path) : std::optional<std::string>(path);
    if (!text || !resolved) return std::nullopt;
    auto mounts = parseMountInfo(*text);
    const MountEntry* mount = mountHolding(mounts, *resolved);
    if (!mount) return std::nullopt;

    VolumeValues values;
    if (keys.contains(VolumeKey::totalCapacity) || keys.contains(VolumeKey::availableCapacity)) {
        // One call serves both figures, and none is made when neither is asked for.
        auto space = capacity ? capacity(path) : std::nullopt;
        if (!space) return std::nullopt;
        if (keys.contains(VolumeKey::totalCapacity)) {
            values.totalCapacity = space->total;
            values.usedCapacity = space->used;
        }
        if (keys.contains(VolumeKey::availableCapacity)) values.availableCapacity = space->available;
    }
    // Nothing here frees space on demand, so the important-usage figure stays unknown.
    bool blockDevice = mount->major != 0;
    bool removable = blockDevice && isRemovable && isRemovable(mount->major, mount->minor);
    if (keys.contains(VolumeKey::name) && label) values.name = label(*mount);
    if (keys.contains(VolumeKey::isLocal)) values.isLocal = !mount->isNetwork();
    if (keys.contains(VolumeKey::isEjectable)) values.isEjectable = removable;
    if (keys.contains(VolumeKey::isInternal) && blockDevice) values.isInternal = !removable;
    if (keys.contains(VolumeKey::isReadOnly)) values.isReadOnly = mount->isReadOnly();
    if (keys.contains(VolumeKey::localizedFormatDescription) && !mount->fileSystem.empty()) {
        std::string_view type = mount->fileSystem;
        // "fuse.sshfs" is described as "sshfs"; "fuseblk" has no dot and stays whole.
        if (type.starts_with("fuse.")) type.remove_prefix(5);
        values.localizedFormatDescription = std::string(type);
    }
    return values;
}

const VolumeSource& VolumeSource::system() {
    // Built once, on the first call, and shared by all callers. It holds only functions, so the
    // mount table is read anew for each query and later mounts are seen.
    static const VolumeSource source{
        .mountInfo = [] { return readFile("/proc/self/mountinfo"); },
        .capacity = [](const std::string& path) -> std::optional<Capacity> {
            // statvfs counts its blocks in units of f_frsize; f_bsize is the preferred transfer
            // size and may differ.
            struct statvfs info {};
            if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
            return Capacity::fromBlocks(info.f_frsize, info.f_blocks, info.f_bfree, info.f_bavail);
        },
        .resolve = PathText::resolved,
        .isRemovable = [](unsigned major, unsigned minor) { return blockDeviceIsRemovable("/sys", major, minor); },
        .label = systemLabel,
    };
    return source;
}

} // namespace zelvane
