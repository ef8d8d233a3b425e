// The two SHA-256 fingerprints that decide whether files are identical: a quick one over the
// length, the head and the tail, and a full one over the whole content.
#pragma once

#include "ZelvaneCore/Platform/VerifiedFile.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zelvane::ContentFingerprint {

inline constexpr std::size_t edgeBytes = 65'536;
inline constexpr std::size_t chunkBytes = 1'048'576;

// The content's own digest over the head a quick fingerprint read, for the whole content's
// fingerprint to go on from without reading the head again.
struct Head;

struct Result {
    std::string hex; // 64 lowercase hexadecimal digits
    FileIdentity identity; // of the file that was read, so two links to it count once
    // A quick fingerprint that took in the length and every byte (a file of at most 64 KiB):
    // files sharing it are identical, and their whole content need not be hashed again.
    bool whole = false;
    // A quick fingerprint of a longer file: where `fullAfter` goes on from. Shared, not copied.
    std::shared_ptr<const Head> head;
};

// SHA-256 over the length (8 bytes, little-endian), the first 64 KiB and, when the file is
// longer than 128 KiB, the last 64 KiB. None when the file cannot be opened or read, or is empty.
std::optional<Result> quick(const std::string& path);
std::optional<Result> quick(const VerifiedFile& file);

// SHA-256 over the whole content, read in 1 MiB chunks; `isCancelled` is asked before the first
// chunk and after each one. None on cancellation or when the file cannot be opened or read.
std::optional<Result> full(const std::string& path, const std::function<bool()>& isCancelled);
std::optional<Result> full(VerifiedFile& file, const std::function<bool()>& isCancelled);

// The whole content's fingerprint of the file `quick` was taken of (open again), reading only
// what the quick one did not: past the head, and short of the tail it took in. Its hex is no
// plain SHA-256 of the content, but two files' are equal exactly when their contents are: it
// covers every byte up to the tail, and then the quick fingerprint's hex, which holds the length
// and the tail. `quick` itself for a quick fingerprint that took in every byte. Cancellation as
// `full`; none as well when the file's length is no longer the one the quick fingerprint saw.
std::optional<Result> fullAfter(VerifiedFile& file, const Result& quick, const std::function<bool()>& isCancelled);

} // namespace zelvane::ContentFingerprint
