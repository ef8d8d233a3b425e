// The scan archive: a scanned tree in a compact binary file, written by the administrator
// scan's child process and read back by the user's own process. Names and the base path are
// kept as the raw bytes the file system gave, so every path still finds its file.
#pragma once

#include "ZelvaneCore/Archive/ChunkedFileWriter.h"
#include "ZelvaneCore/DiskModel/FileNode.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelvane::TreeArchive {

inline constexpr std::string_view magic{"KRSCAN2\n", 8};

// The smallest node record: five flag bytes, size, file count, an empty name, no children.
inline constexpr std::size_t smallestRecord = 5 + 8 + 8 + 4 + 4;

// `notAnArchive` also stands for a tree no scan makes: a child named "", ".", ".." or with a
// "/" or NUL in it, a negative size or count, children under anything but a folder, or a base
// path that is not absolute. Such a tree could name places outside the scanned folder. So does
// a tree whose sizes, breakdown cells or file counts, all records together, pass 64 bits: adding
// them up in the window would overflow. Bytes after the root's record are `notAnArchive` too.
enum class Failure : std::uint8_t { notAnArchive, truncated };

struct ReadResult {
    FileNode::Ptr root;             // null when reading failed
    std::optional<Failure> failure; // the bytes are not a sound archive
    int systemError = 0;            // the file could not be opened or mapped
    bool ok() const { return root != nullptr; }
};

// Creates the file at `path`, replacing an existing one.
FileOutcome write(const FileNode& root, const std::string& path);
// Writes into a file the caller opened (with whatever care it needs); closes the descriptor.
FileOutcome write(const FileNode& root, int descriptor);
// Writes through a writer the caller made, so tests can look at its chunks.
FileOutcome write(const FileNode& root, ChunkedFileWriter& writer);

ReadResult read(const std::string& path);
// Decodes archive bytes already in memory. No count in the bytes is trusted: nothing is
// allocated for more children than the remaining bytes could hold.
ReadResult decode(std::span<const std::uint8_t> bytes);

} // namespace zelvane::TreeArchive
