// The compact record of one finished scan that the history keeps: when, which source, how
// much was found, the volume's numbers when the source is a whole volume, and the sizes of
// the large folders and files near the top of the tree.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/DiskModel/Volumes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelvane {

struct ScanSnapshot {
    static constexpr int defaultDepth = 4;
    static constexpr std::int64_t defaultMinimum = 20'000'000;

    double date = 0;           // seconds since 1970
    std::string sourcePath;
    std::int64_t scannedBytes = 0;
    std::optional<std::int64_t> volumeTotal;
    std::optional<std::int64_t> volumeFree;
    std::map<std::string, std::int64_t> entries; // absolute path, in the file system's bytes -> bytes
    // What the file system counted as used. Total - free would also count the blocks it keeps
    // back for the administrator; files written before this was recorded lack it.
    std::optional<std::int64_t> volumeUsed;
    // The size of the largest item left out to keep the snapshot within `entriesBudget`: every
    // entry is at least this large and every item left out at most. None when nothing was left
    // out, so an item missing from the entries is below the threshold or gone.
    std::optional<std::int64_t> entriesCutAt;

    // `volume` is given only when the source is a whole volume. The entries are the largest
    // items first, as many as `entriesBudget` holds.
    static ScanSnapshot capture(const FileNode& root, const std::optional<VolumeInfo>& volume, double date,
                                int maxDepth = defaultDepth, std::int64_t minBytes = defaultMinimum);

    // The volume's used space as recorded, else total - free when both are known, else what the
    // scan found.
    std::int64_t usedBytes() const;

    // One compact JSON object. Slashes are written escaped. The source's path, when it is not
    // valid UTF-8, gets U+FFFD in place of its bad bytes, as it always has; an entry whose path is
    // not valid UTF-8 is written under "byteEntries" in the form `bytePathKey` gives, which reads
    // back to the same bytes.
    std::string json() const;
    // Nothing for text that is not JSON, lacks a required key or holds a value of the wrong
    // type (a fractional byte count, a date that is not a number), for a byte count that no disk
    // could hold (negative, or over `largestByteCount`), for text longer than `largestJson` and
    // for values nested deeper than a snapshot's keys could need.
    static std::optional<ScanSnapshot> fromJson(std::string_view text);
    // The same without the entries, for readers that need only the date, the source and the
    // totals: the entries are still checked, so this is nothing exactly when `fromJson` is.
    static std::optional<ScanSnapshot> withoutEntriesFromJson(std::string_view text);

    // A snapshot holds the large items of a few levels: one of a whole startup disk with 26 GB
    // in use measured 7.3 KB; a disk of thousands of large files near the top would give a few
    // hundred, which capture keeps within `entriesBudget`. Anything longer than this (about 70
    // times the one measured) is no snapshot and is not read at all: a reader of a history may
    // meet 60 files of this length.
    static constexpr std::size_t largestJson = 512 * 1024;
    // What a captured snapshot's entries may take of its JSON: a quarter of what a reader takes,
    // so a disk of thousands of large files, or of long names, still gives a snapshot that is
    // written and read back. About two thousand entries of ordinary paths.
    static constexpr std::size_t entriesBudget = largestJson / 4;
    // 2^60 bytes, an exbibyte: more than any disk holds.
    static constexpr std::int64_t largestByteCount = std::int64_t(1) << 60;

    bool operator==(const ScanSnapshot&) const = default;
};

// after - before, held at the ends of the 64-bit range instead of overflowing (history files
// come from outside and may hold any number).
std::int64_t clampedDifference(std::int64_t after, std::int64_t before);

// The text as it reads back from the history's JSON: invalid UTF-8 replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// A path that is not valid UTF-8 as a snapshot keeps it: each byte that is not part of a UTF-8
// character, and each "%", written as "%" and two uppercase hex digits; the rest as it is.
std::string bytePathKey(std::string_view path);
// The path's bytes again; nothing for a key with a "%" not followed by two hex digits.
std::optional<std::string> pathOfByteKey(std::string_view key);

} // namespace zelvane
