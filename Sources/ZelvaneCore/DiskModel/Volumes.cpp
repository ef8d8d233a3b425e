// The volume facts, from resource values read through a VolumeSource.
#include "ZelvaneCore/DiskModel/Volumes.h"

#include "ZelvaneCore/Text/PathText.h"

#include "ZelvaneCore/Platform/VolumeSource.h"

namespace zelvane {

namespace {


// The order decides: a startup disk stays one even if ejectable, and network comes before
// external. Missing values count as local, internal and not ejectable, so a volume with no facts
// is a "local disk".
const char* kindWord(bool isStartup, const VolumeValues& values) {
    if (isStartup) return "startup disk";
    if (!values.isLocal.value_or(true)) return "network disk";
    if (values.isEjectable.value_or(false)) return "external disk";
    if (!values.isInternal.value_or(true)) return "external disk";
    return "local disk";
}

} // namespace

double VolumeInfo::usedFraction() const {
    if (total <= 0) return 0;
    // With total 100, used 60 and free 30, the room is 90 and the share about 0.67, not 0.6.
    const std::int64_t room = usedSpace ? *usedSpace + free : total;
    if (room <= 0) return 0;
    return double(used()) / double(room);
}

std::optional<VolumeInfo> VolumeInfo::make(std::string url, const VolumeValues& values) {
    if (!values.totalCapacity || *values.totalCapacity < 1) return std::nullopt;
    VolumeInfo info;
    info.total = *values.totalCapacity;
    info.free = values.availableCapacity.value_or(0);
    info.usedSpace = values.usedCapacity;
    // Purgeable space is what important usage could have beyond the free space: 50 against 40
    // gives 10. A missing or smaller figure gives 0.
    std::int64_t important = values.availableCapacityForImportantUsage.value_or(info.free);
    info.purgeable = important - info.free < 1 ? 0 : important - info.free;
    info.isStartup = url == "/";
    std::string word = kindWord(info.isStartup, values);
    info.kind = values.localizedFormatDescription ? *values.localizedFormatDescription + " " + word : word;
    info.name = values.name ? *values.name : std::string(PathText::lastPathComponent(url));
    info.isEjectable = values.isEjectable.value_or(false);
    info.isReadOnly = values.isReadOnly.value_or(false);
    // Moved last, because the startup check and the fallback name above still read it.
    info.url = std::move(url);
    return info;
}

std::optional<VolumeInfo> VolumeInfo::info(std::string_view path, std::optional<VolumeKeys> keys,
                                           const VolumeSource& source) {
    std::string url(path);
    // No keys asks for all of them. The url is moved only after this read, which still needs it.
    auto values = source.values(url, keys.value_or(VolumeKeys::all()));
    if (!values) return std::nullopt;
    return make(std::move(url), *values);
}

std::optional<VolumeInfo> VolumeInfo::info(std::string_view path, std::optional<VolumeKeys> keys) {
    return info(path, keys, VolumeSource::system());
}

std::vector<VolumeInfo> VolumeInfo::mounted(const VolumeSource& source) {
    std::vector<VolumeInfo> volumes;
    // The source may have no mount reader at all, which gives an empty list just as a failed read
    // does.
    auto text = source.mountInfo ? source.mountInfo() : std::nullopt;
    if (!text) return volumes;
    for (const MountEntry& mount : visibleMounts(parseMountInfo(*text))) {
        // A volume that yields no facts is skipped without ending the list.
        if (auto volume = info(mount.mountPoint, VolumeKeys::all(), source)) volumes.push_back(std::move(*volume));
    }
    return volumes;
}

std::vector<VolumeInfo> VolumeInfo::mounted() { return mounted(VolumeSource::system()); }

} // namespace zelvane
