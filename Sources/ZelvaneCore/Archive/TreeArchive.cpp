// Little-endian, unaligned fields; the tree in depth-first pre-order. Both directions walk
// with an explicit stack, so neither the depth of a tree nor a hostile file can exhaust the
// thread's stack.
#include "ZelvaneCore/Archive/TreeArchive.h"

#include "ZelvaneCore/DiskModel/NodeMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zelvane::TreeArchive {

namespace {

constexpr std::uint64_t largest32 = std::numeric_limits<std::uint32_t>::max();

void putU8(std::string& out, std::uint8_t value) { out.push_back(static_cast<char>(value)); }

void putU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void putI64(std::string& out, std::int64_t signedValue) {
    const auto value = static_cast<std::uint64_t>(signedValue);
    for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// A length or count that does not fit the format's 32 bits makes the archive unwritable;
// storing it cut short would give a file that reads back as a different tree.
bool putLength(ChunkedFileWriter& writer, std::size_t length) {
    if (length > largest32) {
        writer.fail(EOVERFLOW);
        return false;
    }
    putU32(writer.buffer(), static_cast<std::uint32_t>(length));
    return true;
}

void putRecord(ChunkedFileWriter& writer, const FileNode& node) {
    std::string& out = writer.buffer();
    putU8(out, static_cast<std::uint8_t>(node.kind));
    putU8(out, node.restricted ? 1 : 0);
    putU8(out, static_cast<std::uint8_t>(node.category));
    putU8(out, static_cast<std::uint8_t>(node.age));
    const auto* breakdown = node.breakdown();
    putU8(out, breakdown ? 1 : 0);
    if (breakdown) {
        for (const std::int64_t cell : *breakdown) putI64(out, cell);
    }
    putI64(out, node.size);
    putI64(out, node.fileCount);
    if (putLength(writer, node.name.size())) out.append(node.name);
    putLength(writer, node.children.size());
    writer.recordDone();
}

struct Malformed {
    Failure failure;
};

// The cursor over the archive's bytes; every read is checked against the end first.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t remaining() const { return data_.size() - offset_; }

    void skip(std::size_t count) {
        need(count);
        offset_ += count;
    }

    std::uint8_t u8() {
        need(1);
        return data_[offset_++];
    }

    std::uint32_t u32() {
        need(4);
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= std::uint32_t{data_[offset_++]} << (8 * i);
        return value;
    }

    std::int64_t i64() {
        need(8);
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= std::uint64_t{data_[offset_++]} << (8 * i);
        return static_cast<std::int64_t>(value);
    }

    std::string string() {
        const std::uint32_t length = u32();
        need(length);
        std::string text(reinterpret_cast<const char*>(data_.data() + offset_), length);
        offset_ += length;
        return text;
    }

private:
    void need(std::size_t count) const {
        if (count > remaining()) throw Malformed{Failure::truncated};
    }

    std::span<const std::uint8_t> data_;
    std::size_t offset_ = 0;
};

// A name a scan can give a child: one path component. Anything else would let a tree path
// name a place outside the scanned folder, which a deletion would then act on.
bool isEntryName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// What every record of the archive holds together: its sizes and breakdown cells (as
// magnitudes) and its file counts. Whatever the window later adds up (a folder's children when
// they join the live root, ancestors when an item is collected and put back, a flow diagram's
// cells) is a part of these totals, so while they fit, no such sum can overflow. A scanned tree
// counts each byte once per level, far below the limit.
struct Totals {
    std::int64_t bytes = 0;
    std::int64_t files = 0;

    void add(std::int64_t& total, std::int64_t value) {
        if (value == std::numeric_limits<std::int64_t>::min() || __builtin_add_overflow(total, value < 0 ? -value : value, &total)) {
            throw Malformed{Failure::notAnArchive};
        }
    }
};

// Reads one record's own fields; its children follow in the data. `promised` is the number of
// records announced but not yet read, each of which needs at least the smallest record's bytes.
FileNode::Ptr readRecord(Reader& reader, std::uint64_t promised, std::uint32_t& childCount, bool isRoot, Totals& totals) {
    const std::uint8_t kind = reader.u8();
    if (kind > static_cast<std::uint8_t>(FileNode::Kind::hidden)) throw Malformed{Failure::notAnArchive};
    const bool restricted = reader.u8() != 0;
    const auto category = fileCategoryFromRaw(reader.u8());
    if (!category) throw Malformed{Failure::notAnArchive};
    const auto age = ageBucketFromRaw(reader.u8());
    if (!age) throw Malformed{Failure::notAnArchive};
    std::optional<FileNode::Breakdown> breakdown;
    if (reader.u8() != 0) {
        breakdown.emplace();
        for (auto& cell : *breakdown) cell = reader.i64();
    }
    const std::int64_t size = reader.i64();
    const std::int64_t fileCount = reader.i64();
    std::string name = reader.string();
    // The root's name is only shown ("/" for the whole disk); its children's make paths.
    const bool nameFits = name.size() <= NodeName::longest &&
                          (isRoot ? name.find('\0') == std::string::npos : isEntryName(name));
    if (size < 0 || fileCount < 0 || !nameFits) throw Malformed{Failure::notAnArchive};
    totals.add(totals.bytes, size);
    totals.add(totals.files, fileCount);
    if (breakdown) {
        for (const std::int64_t cell : *breakdown) totals.add(totals.bytes, cell);
    }
    childCount = reader.u32();
    if (childCount > 0 && kind != static_cast<std::uint8_t>(FileNode::Kind::folder)) {
        throw Malformed{Failure::notAnArchive};
    }
    if ((promised + childCount) * smallestRecord > reader.remaining()) throw Malformed{Failure::truncated};

    auto node = FileNode::make(std::move(name), static_cast<FileNode::Kind>(kind), size, fileCount);
    node->restricted = restricted;
    node->category = *category;
    node->age = *age;
    if (breakdown) node->setBreakdown(breakdown);
    node->children.reserve(childCount);
    return node;
}

} // namespace

FileOutcome write(const FileNode& root, const std::string& path) {
    ChunkedFileWriter writer(path);
    return write(root, writer);
}

FileOutcome write(const FileNode& root, int descriptor) {
    ChunkedFileWriter writer(descriptor);
    return write(root, writer);
}

FileOutcome write(const FileNode& root, ChunkedFileWriter& writer) {
    if (!writer.isOpen()) return writer.finish();
    std::string& out = writer.buffer();
    out.append(magic);
    const std::string* basePath = root.basePath();
    const std::string_view base = basePath ? std::string_view(*basePath) : std::string_view();
    if (putLength(writer, base.size())) out.append(base);

    putRecord(writer, root);
    std::vector<std::pair<const FileNode*, std::size_t>> open{{&root, 0}};
    while (!open.empty()) {
        auto& [node, next] = open.back();
        if (next == node->children.size()) {
            open.pop_back();
            continue;
        }
        const FileNode& child = *node->children[next++];
        putRecord(writer, child);
        open.emplace_back(&child, 0);
    }
    return writer.finish();
}

ReadResult decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < magic.size() ||
        std::string_view(reinterpret_cast<const char*>(bytes.data()), magic.size()) != magic) {
        return {nullptr, Failure::notAnArchive};
    }
    Reader reader(bytes);
    reader.skip(magic.size());

    FileNode::Ptr root;
    try {
        std::string basePath = reader.string();
        if (!basePath.empty() && (basePath.front() != '/' || basePath.find('\0') != std::string::npos)) {
            throw Malformed{Failure::notAnArchive};
        }
        std::uint32_t childCount = 0;
        Totals totals;
        root = readRecord(reader, 0, childCount, true, totals);

        struct Open {
            FileNode* node;
            std::uint32_t left;
        };
        std::vector<Open> open{{root.get(), childCount}};
        std::uint64_t promised = childCount;
        while (!open.empty()) {
            if (open.back().left == 0) {
                open.pop_back();
                continue;
            }
            --open.back().left;
            --promised;
            FileNode* parent = open.back().node;
            auto child = readRecord(reader, promised, childCount, false, totals);
            child->parent = parent->weak_from_this();
            parent->children.push_back(child);
            promised += childCount;
            if (childCount > 0) open.push_back({child.get(), childCount});
        }
        // The root's record ends the archive: anything after it is not part of one, and may be
        // what is left of another file the archive was written over.
        if (reader.remaining() != 0) throw Malformed{Failure::notAnArchive};
        if (!basePath.empty()) root->setBasePath(std::move(basePath));
        return {std::move(root), std::nullopt};
    } catch (const Malformed& malformed) {
        return {nullptr, malformed.failure};
    }
}

ReadResult read(const std::string& path) {
    // The administrator's scan arrives as an archive; its tree replaces one as a scan's does.
    const NodeMemory::Scope ownMemory;
    // Non-blocking, so a FIFO put in the archive's place cannot hang the reader.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return {nullptr, std::nullopt, errno};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        return {nullptr, std::nullopt, error};
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return {nullptr, std::nullopt, S_ISDIR(status.st_mode) ? EISDIR : EINVAL};
    }
    const auto length = static_cast<std::size_t>(status.st_size);
    if (length == 0) {
        ::close(descriptor);
        return decode({});
    }
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor, 0);
    const int mapError = errno;
    ::close(descriptor);
    if (mapped == MAP_FAILED) return {nullptr, std::nullopt, mapError};
    ReadResult result = decode({static_cast<const std::uint8_t*>(mapped), length});
    ::munmap(mapped, length);
    return result;
}


} // namespace zelvane::TreeArchive
