// Buffers are per thread: the finder hashes on several threads, and a fresh 1 MiB buffer per
// file would cost more than small files take to read.
#include "ZelvaneCore/Duplicates/ContentFingerprint.h"

#include <openssl/evp.h>

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace zelvane::ContentFingerprint {

namespace {

const EVP_MD* sha256() {
    // Fetched once: an implicit fetch on every digest costs more than hashing a small file.
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, "SHA256", nullptr),
                                                                     &EVP_MD_free);
    return md.get();
}

// One digest at a time on each thread, in a context the thread keeps: a context made and
// freed per file costs more than hashing a small file.
class Digest {
public:
    Digest() : ctx_(threadContext()) { ok_ = ctx_ && EVP_DigestInit_ex(ctx_, sha256(), nullptr) == 1; }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void update(const void* bytes, std::size_t count) {
        if (ok_ && count > 0) ok_ = EVP_DigestUpdate(ctx_, bytes, count) == 1;
    }

    std::optional<std::string> hex() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (!ok_ || EVP_DigestFinal_ex(ctx_, digest.data(), &length) != 1) return std::nullopt;
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        text.reserve(length * 2);
        for (unsigned int i = 0; i < length; ++i) {
            text.push_back(digits[digest[i] >> 4]);
            text.push_back(digits[digest[i] & 0x0f]);
        }
        return text;
    }

private:
    static EVP_MD_CTX* threadContext() {
        thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                                          &EVP_MD_CTX_free);
        return context.get();
    }

    EVP_MD_CTX* ctx_;
    bool ok_ = false;
};

std::vector<unsigned char>& threadBuffer(std::size_t size) {
    thread_local std::vector<unsigned char> buffer;
    if (buffer.size() < size) buffer.resize(size);
    return buffer;
}

} // namespace

std::optional<Result> quick(const std::string& path) {
    const auto file = VerifiedFile::open(path);
    if (!file) return std::nullopt;
    return quick(*file);
}

std::optional<Result> quick(const VerifiedFile& file) {
    // The length the open file was checked with: the offset a seek to its end gives then.
    const std::int64_t length = file.openedLength();
    constexpr auto edge = static_cast<std::int64_t>(edgeBytes);

    Digest digest;
    std::array<unsigned char, 8> lengthBytes{};
    const auto unsignedLength = static_cast<std::uint64_t>(length);
    for (std::size_t i = 0; i < lengthBytes.size(); ++i) lengthBytes[i] = static_cast<unsigned char>(unsignedLength >> (8 * i));
    digest.update(lengthBytes.data(), lengthBytes.size());

    auto& buffer = threadBuffer(edgeBytes);
    // One read is enough once it reaches the length (as it does for any local file); asking
    // for the whole 64 KiB all the same shows a file that has grown since.
    const auto head = file.readAt(0, buffer.data(), edgeBytes, static_cast<std::size_t>(std::min(length, edge)));
    if (!head || *head == 0) return std::nullopt;
    digest.update(buffer.data(), *head);

    if (length > 2 * edge) {
        const auto tail = file.readAt(length - edge, buffer.data(), edgeBytes);
        if (!tail || *tail == 0) return std::nullopt;
        digest.update(buffer.data(), *tail);
    }
    auto hex = digest.hex();
    if (!hex) return std::nullopt;
    // Every byte up to the length, and not one more, went into the digest.
    const bool whole = length <= edge && static_cast<std::int64_t>(*head) == length;
    return Result{std::move(*hex), file.identity(), whole};
}

std::optional<Result> full(const std::string& path, const std::function<bool()>& isCancelled) {
    auto file = VerifiedFile::open(path);
    if (!file) return std::nullopt;
    return full(*file, isCancelled);
}

std::optional<Result> full(VerifiedFile& file, const std::function<bool()>& isCancelled) {
    ::posix_fadvise(file.descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);

    if (isCancelled()) return std::nullopt;
    Digest digest;
    // A chunk is read in pieces that stay in the processor's cache between the copy out of
    // the page cache and the digest; cancellation is still asked once per chunk.
    constexpr std::size_t pieceBytes = 128 * 1024;
    auto& buffer = threadBuffer(pieceBytes);
    while (true) {
        std::size_t chunk = 0;
        while (chunk < chunkBytes) {
            const auto got = file.readNext(buffer.data(), pieceBytes);
            if (!got) return std::nullopt;
            digest.update(buffer.data(), *got);
            chunk += *got;
            if (*got < pieceBytes) break;
        }
        if (chunk == 0) break;
        if (isCancelled()) return std::nullopt;
        if (chunk < chunkBytes) break;
    }
    auto hex = digest.hex();
    if (!hex) return std::nullopt;
    return Result{std::move(*hex), file.identity()};
}

} // namespace zelvane::ContentFingerprint
