// Facts of one mounted volume: capacity, free and purgeable space, a kind text for display and
// three flags. Read fresh on every call; nothing is cached.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

struct VolumeSource;
struct VolumeValues;

// The resource values a volume query may ask for.
enum class VolumeKey : std::uint8_t {
    name,
    totalCapacity,
    availableCapacity,
    availableCapacityForImportantUsage,
    isInternal,
    isEjectable,
    isReadOnly,
    isLocal,
    localizedFormatDescription,
};

// A set of VolumeKey values.
class VolumeKeys {
public:
    constexpr VolumeKeys() = default;
    constexpr VolumeKeys(std::initializer_list<VolumeKey> keys) {
        for (VolumeKey key : keys) bits_ |= bit(key);
    }
    // The nine keys both volume queries use by default.
    static constexpr VolumeKeys all() {
        VolumeKeys keys;
        keys.bits_ = (1u << 9) - 1;
        return keys;
    }
    constexpr bool contains(VolumeKey key) const { return (bits_ & bit(key)) != 0; }
    constexpr bool operator==(const VolumeKeys&) const = default;

private:
    static constexpr std::uint16_t bit(VolumeKey key) { return std::uint16_t(1u << unsigned(key)); }
    std::uint16_t bits_ = 0;
};

struct VolumeInfo {
    std::string url; // the path it was made for; for mounted(), the mount point
    std::string name;
    std::int64_t total = 1;
    std::int64_t free = 0; // what the user can still write
    std::int64_t purgeable = 0;
    std::string kind; // e.g. "ext4 startup disk", "nfs4 network disk", "local disk"
    bool isStartup = false;
    bool isEjectable = false;
    bool isReadOnly = false;
    // What the file system counts as used. The blocks it keeps back for the administrator are
    // neither used nor free, so this is not total - free; without the figure, used() falls back
    // to that difference.
    std::optional<std::int64_t> usedSpace = std::nullopt;

    const std::string& id() const { return url; }
    // Not clamped: a volume reporting more free than total space has a negative use.
    std::int64_t used() const { return usedSpace.value_or(total - free); }
    // The used share as df gives it: used over used and free, so a disk the user cannot write
    // to any more reads full whatever its file system keeps back. Without the used figure that
    // is (total - free) / total. 0 when there is nothing to share.
    double usedFraction() const;

    bool operator==(const VolumeInfo&) const = default;

    // The volumes offered for scanning, in mount order; pseudo, overlay, snap and bind mounts
    // are left out, and so is any volume whose facts cannot be read.
    static std::vector<VolumeInfo> mounted();
    static std::vector<VolumeInfo> mounted(const VolumeSource& source);

    // The volume that holds `path`, described for that path. Empty when its facts cannot be
    // read or its total capacity is missing or below 1. No keys means VolumeKeys::all().
    static std::optional<VolumeInfo> info(std::string_view path,
                                          std::optional<VolumeKeys> keys = std::nullopt);
    static std::optional<VolumeInfo> info(std::string_view path, std::optional<VolumeKeys> keys,
                                          const VolumeSource& source);

    // Builds the value from resource values already read; the one place the kind rule lives.
    static std::optional<VolumeInfo> make(std::string url, const VolumeValues& values);
};

} // namespace zelvane
