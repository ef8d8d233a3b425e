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
    // `slot`: which of the thread's contexts; two digests alive at once take different ones.
    explicit Digest(std::size_t slot = 0) : ctx_(threadContext(slot)) {
        ok_ = ctx_ && EVP_DigestInit_ex(ctx_, sha256(), nullptr) == 1;
    }
    // Goes on from a digest kept aside, which stays as it is.
    explicit Digest(const EVP_MD_CTX* from) : ctx_(threadContext(0)) {
        ok_ = ctx_ && from && EVP_MD_CTX_copy_ex(ctx_, from) == 1;
    }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    // A copy of the digest so far, to go on from later; null when it failed.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> kept() const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> copy(ok_ ? EVP_MD_CTX_new() : nullptr, &EVP_MD_CTX_free);
        if (copy && EVP_MD_CTX_copy_ex(copy.get(), ctx_) != 1) copy.reset();
        return copy;
    }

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
    // Two a thread: a quick fingerprint digests its head twice at once.
    static EVP_MD_CTX* threadContext(std::size_t slot) {
        using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
        thread_local const std::array<Context, 2> contexts{Context(EVP_MD_CTX_new(), &EVP_MD_CTX_free),
                                                           Context(EVP_MD_CTX_new(), &EVP_MD_CTX_free)};
        return contexts[slot % contexts.size()].get();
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

struct Head {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest; // over the first `read` bytes alone
    std::int64_t read = 0;
    std::int64_t length = 0; // of the file then
};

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
    // Past 64 KiB the whole content may be wanted next: its digest starts here, with the head
    // in the buffer, so that no byte read now is read again for it.
    std::shared_ptr<Head> kept;
    if (length > edge && static_cast<std::int64_t>(*head) == edge) {
        Digest content(1);
        content.update(buffer.data(), *head);
        if (auto copy = content.kept()) kept = std::make_shared<Head>(Head{std::move(copy), edge, length});
    }

    if (length > 2 * edge) {
        const auto tail = file.readAt(length - edge, buffer.data(), edgeBytes);
        if (!tail || *tail == 0) return std::nullopt;
        digest.update(buffer.data(), *tail);
    }
    auto hex = digest.hex();
    if (!hex) return std::nullopt;
    // Every byte up to the length, and not one more, went into the digest.
    const bool whole = length <= edge && static_cast<std::int64_t>(*head) == length;
    return Result{std::move(*hex), file.identity(), whole, std::move(kept)};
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
    return Result{std::move(*hex), file.identity(), false, nullptr};
}

std::optional<Result> fullAfter(VerifiedFile& file, const Result& quick, const std::function<bool()>& isCancelled) {
    if (quick.whole) return quick;
    if (!quick.head) return full(file, isCancelled);
    const Head& head = *quick.head;
    constexpr auto edge = static_cast<std::int64_t>(edgeBytes);
    if (file.openedLength() != head.length) return std::nullopt;
    // The tail the quick fingerprint took in is not read again: its hex, folded in last, stands for it.
    const std::int64_t end = head.length > 2 * edge ? head.length - edge : head.length;
    ::posix_fadvise(file.descriptor(), head.read, end - head.read, POSIX_FADV_SEQUENTIAL);

    if (isCancelled()) return std::nullopt;
    Digest digest(head.digest.get());
    constexpr std::size_t pieceBytes = 128 * 1024;
    auto& buffer = threadBuffer(pieceBytes);
    std::int64_t at = head.read;
    while (at < end) {
        const std::int64_t chunkEnd = std::min(end, at + static_cast<std::int64_t>(chunkBytes));
        while (at < chunkEnd) {
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(chunkEnd - at, pieceBytes));
            const auto got = file.readAt(at, buffer.data(), want);
            if (!got || *got != want) return std::nullopt; // shorter than it was: changed meanwhile
            digest.update(buffer.data(), *got);
            at += static_cast<std::int64_t>(*got);
        }
        if (isCancelled()) return std::nullopt;
    }
    digest.update(quick.hex.data(), quick.hex.size());
    auto hex = digest.hex();
    if (!hex) return std::nullopt;
    return Result{std::move(*hex), file.identity(), false, nullptr};
}

} // namespace zelvane::ContentFingerprint
