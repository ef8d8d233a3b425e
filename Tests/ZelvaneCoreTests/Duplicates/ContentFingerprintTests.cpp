/*
 * Checks content fingerprints against SHA-256 digests computed separately with OpenSSL, and checks
 * which paths can be opened as a verified file. Each test writes its own files into a scratch
 * folder, so the expected digest comes from bytes the test already holds. The file checks first
 * record an identity, then change what the path leads to, and then try to open it against that
 * identity.
 */
#include "ZelvaneCore/Duplicates/ContentFingerprint.h"
#include "ZelvaneCore/Platform/VerifiedFile.h"
#include "Fixtures/DiskFixture.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sys/stat.h>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

// Each snprintf writes two digits and a terminator, which the next pass overwrites; the extra byte
// in the buffer holds the last one. The explicit length lets content contain zero bytes.
std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    char hex[2 * EVP_MAX_MD_SIZE + 1];
    for (unsigned int i = 0; i < length; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 2 * length);
}

// Shifting gives the same bytes on any host: 65,537 becomes 01 00 01 and five zeros.
std::string littleEndian64(std::uint64_t value) {
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    return bytes;
}

} // namespace

TEST(ContentFingerprint, QuickCoversLengthHeadAndTail) {
    ScratchTree folder;
    // The lengths sit on both sides of two limits: 65,536, the last length taken in whole, and
    // 131,072, the last one hashed without a tail.
    const std::vector<std::size_t> lengths = {1, 65'535, 65'536, 65'537, 131'072, 131'073, 300'000};
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        const std::string content = noise(length, static_cast<std::uint32_t>(length));
        const std::string path = folder.write("f" + std::to_string(length), content);
        std::string expected = littleEndian64(length) + content.substr(0, 65'536);
        // At 131,073 the tail starts at offset 65,537, so just the byte at 65,536 is left out. At
        // 131,072 the second half is not hashed at all, which is why such a file must not count as
        // whole.
        if (length > 131'072) expected += content.substr(length - 65'536);
        const auto print = ContentFingerprint::quick(path);
        ASSERT_TRUE(print);
        EXPECT_EQ(print->hex, sha256Hex(expected));
        EXPECT_EQ(print->whole, length <= 65'536) << "every byte taken in";
    }
    EXPECT_FALSE(ContentFingerprint::quick(folder.write("empty", ""))) << "nothing to read at the start";
    EXPECT_FALSE(ContentFingerprint::quick(folder.at("missing")));
}

TEST(ContentFingerprint, FullStopsBetweenChunksWhenCancelled) {
    ScratchTree folder;
    const std::string content = noise(3 * ContentFingerprint::chunkBytes + 10, 11); // four chunks
    const std::string path = folder.write("big", content);

    struct Case {
        int cancelAtAsk; // 0: never
        int expectedAsks;
        bool expectPrint;
    };
    const std::vector<Case> cases = {
        {0, 5, true},  // before the first chunk and after each of four
        {1, 1, false}, // before reading anything
        {2, 2, false}, // after the first chunk
        {5, 5, false}, // after the last chunk: still no fingerprint
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancelAtAsk);
        int asks = 0;
        // The count starts at 1, so a cancelAtAsk of 0 never matches. Counting goes on after the
        // cancel, so one more ask would show up in the total.
        const auto print = ContentFingerprint::full(path, [&] { return ++asks == c.cancelAtAsk; });
        EXPECT_EQ(asks, c.expectedAsks);
        ASSERT_EQ(print.has_value(), c.expectPrint);
        if (print) {
            EXPECT_EQ(print->hex, sha256Hex(content));
        }
    }
}

TEST(VerifiedFile, OpensOnlyTheFileThatWasLookedAt) {
    struct Case {
        const char* name;
        void (*change)(const ScratchTree&);
        bool opens;
    };
    // An in-place rewrite changes the bytes but keeps the identity, so it still opens. In the last
    // case the new file is made while the old one exists, so it cannot reuse the old inode number.
    const std::vector<Case> cases = {
        {"unchanged", [](const ScratchTree&) {}, true},
        {"rewritten in place", [](const ScratchTree& f) { f.write("file", "other"); }, true},
        {"removed", [](const ScratchTree& f) { f.remove("file"); }, false},
        {"swapped for a FIFO (must not hang)", [](const ScratchTree& f) { f.remove("file"); f.fifo("file"); }, false},
        {"swapped for a link to a file", [](const ScratchTree& f) { f.remove("file"); f.symlink("file", f.at("other")); }, false},
        {"swapped for another file", [](const ScratchTree& f) { f.write("moved", "x"); ::rename(f.at("moved").c_str(), f.at("file").c_str()); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchTree folder;
        // Gives the link case a real target, so its refusal is not due to a dangling link.
        folder.write("other", "other content");
        const std::string path = folder.write("file", "content");
        const auto seen = VerifiedFile::lookAt(path);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->length, 7);
        c.change(folder);
        const auto file = VerifiedFile::openMatching(path, seen->identity);
        EXPECT_EQ(file.has_value(), c.opens);
        if (file) {
            EXPECT_EQ(file->identity(), seen->identity);
        }
    }
}

TEST(VerifiedFile, RefusesAnythingButARegularFile) {
    ScratchTree folder;
    folder.write("real", "x");
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"a link", folder.symlink("link", folder.at("real"))},
        {"a FIFO", folder.fifo("pipe")},
        {"a folder", folder.path()},
        {"nothing", folder.at("missing")},
    };
    for (const auto& [what, path] : refused) {
        EXPECT_FALSE(VerifiedFile::open(path)) << what;
        EXPECT_FALSE(VerifiedFile::lookAt(path)) << what;
    }
    // The link's target opens by its own path, so the link above is refused for being a link.
    EXPECT_TRUE(VerifiedFile::open(folder.at("real")));
    EXPECT_TRUE(VerifiedFile::lookAt(folder.at("real")));
}
