// The two SHA-256 fingerprints that decide whether files are identical: a quick one over the
// length, the head and the tail, and a full one over the whole content.
#pragma once

#include "ZelvaneCore/Platform/VerifiedFile.h"

#include <functional>
#include <optional>
#include <string>

namespace zelvane::ContentFingerprint {

inline constexpr std::size_t edgeBytes = 65'536;
inline constexpr std::size_t chunkBytes = 1'048'576;

struct Result {
    std::string hex; // 64 lowercase hexadecimal digits
    FileIdentity identity; // of the file that was read, so two links to it count once
    // A quick fingerprint that took in the length and every byte (a file of at most 64 KiB):
    // files sharing it are identical, and their whole content need not be hashed again.
    bool whole = false;
};

// SHA-256 over the length (8 bytes, little-endian), the first 64 KiB and, when the file is
// longer than 128 KiB, the last 64 KiB. None when the file cannot be opened or read, or is empty.
std::optional<Result> quick(const std::string& path);
std::optional<Result> quick(const VerifiedFile& file);

// SHA-256 over the whole content, read in 1 MiB chunks; `isCancelled` is asked before the first
// chunk and after each one. None on cancellation or when the file cannot be opened or read.
std::optional<Result> full(const std::string& path, const std::function<bool()>& isCancelled);
std::optional<Result> full(VerifiedFile& file, const std::function<bool()>& isCancelled);

} // namespace zelvane::ContentFingerprint
