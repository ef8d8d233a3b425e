// Arbitrary text as /proc/self/mountinfo, read through the volume source the way the volume
// list and a scan's volume facts read it; the disks themselves are stand-ins.
#include "ZelvaneCore/Platform/VolumeSource.h"
#include "ZelvaneCore/DiskModel/Volumes.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const zelvane::VolumeSource source{
        .mountInfo = [&text] { return std::optional<std::string>(text); },
        .capacity = [](const std::string&) {
            return std::optional<zelvane::VolumeSource::Capacity>({1'000'000'000'000, 250'000'000'000});
        },
        .resolve = [](const std::string& path) { return std::optional<std::string>(path); },
        .isRemovable = [](unsigned major, unsigned) { return major % 2 == 1; },
        .label = [](const zelvane::MountEntry& mount) { return std::optional<std::string>(mount.source); },
    };
    const auto volumes = zelvane::VolumeInfo::mounted(source);
    for (const auto& volume : volumes) {
        if (volume.url.empty()) std::abort();
        zelvane::VolumeInfo::info(volume.url + "/x", std::nullopt, source);
    }
    zelvane::VolumeInfo::info("/", std::nullopt, source);
    return 0;
}
