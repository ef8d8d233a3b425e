// FIEMAP in batches of extents until the one flagged last. No sync flag: the map of data not
// yet written out still gives the lengths, and asking for one would force writeback.
#include "ZelvaneCore/Platform/ExtentMap.h"
#include "ZelvaneCore/Platform/VerifiedFile.h"

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace zelvane::ExtentMap {

std::optional<std::int64_t> unsharedBytes(const std::string& path) {
    const auto file = VerifiedFile::open(path);
    if (!file) return std::nullopt;

    constexpr std::size_t batch = 256;
    std::vector<unsigned char> buffer(sizeof(struct fiemap) + batch * sizeof(struct fiemap_extent));
    auto* map = reinterpret_cast<struct fiemap*>(buffer.data());

    std::int64_t total = 0;
    std::uint64_t start = 0;
    while (true) {
        std::fill(buffer.begin(), buffer.end(), 0);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = batch;
        if (::ioctl(file->descriptor(), FS_IOC_FIEMAP, map) != 0) return std::nullopt;
        if (map->fm_mapped_extents == 0) return total;
        bool last = false;
        const std::uint64_t from = start;
        for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent& extent = map->fm_extents[i];
            if (!(extent.fe_flags & FIEMAP_EXTENT_SHARED)) total += static_cast<std::int64_t>(extent.fe_length);
            if (extent.fe_flags & FIEMAP_EXTENT_LAST) last = true;
            start = extent.fe_logical + extent.fe_length;
        }
        if (last || start <= from) return total; // the second: a map that no longer moves on
    }
}

} // namespace zelvane::ExtentMap
