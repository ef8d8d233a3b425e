// Paths are built while walking, from the parent's path, rather than asked of every node,
// which would climb to the root once per row.
#include "ZelvaneCore/Archive/CSVExport.h"

#include "ZelvaneCore/Text/Utf8.h"

#include <optional>
#include <vector>

namespace zelvane::CSVExport {

namespace {

bool needsQuotes(std::string_view field) {
    // Compares unsigned bytes, since a plain char may be signed and would then never equal 0xc2 or
    // 0xe2. The multi-byte breaks are matched in their UTF-8 form: c2 85 for NEL, e2 80 a8 and e2
    // 80 a9 for LS and PS.
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto byte = static_cast<unsigned char>(field[i]);
        if (byte == ',' || byte == '"' || (byte >= 10 && byte <= 13)) return true;
        if (byte == 0xc2 && i + 1 < field.size() && static_cast<unsigned char>(field[i + 1]) == 0x85) return true;
        if (byte == 0xe2 && i + 2 < field.size() && static_cast<unsigned char>(field[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(field[i + 2]);
            if (last == 0xa8 || last == 0xa9) return true;
        }
    }
    return false;
}

// A node's own base path wins over the parent's path. A real node below one without a path gets
// none either, unless it has a base path. The "/" case keeps "etc" from becoming "//etc".
std::optional<std::string> childPath(const FileNode& child, const std::optional<std::string>& parentPath) {
    if (!child.isReal()) return std::nullopt;
    if (const auto* base = child.basePath()) return *base;
    if (!parentPath) return std::nullopt;
    if (*parentPath == "/") return "/" + child.name;
    return *parentPath + "/" + child.name;
}

void putRow(std::string& out, const FileNode& node, const std::string& path) {
    out += quote(Utf8::escaped(path));
    out += ',';
    out += quote(Utf8::escaped(node.name));
    out += node.kind == FileNode::Kind::folder ? ",folder," : ",file,";
    out += std::to_string(node.size);
    out += ',';
    out += std::to_string(node.fileCount);
    out += '\n';
}

} // namespace

std::string quote(std::string_view field) {
    if (!needsQuotes(field)) return std::string(field);
    std::string quoted;
    // Room for the outer quotes only; doubled ones may grow it: a"b (3 bytes) becomes "a""b" (6).
    quoted.reserve(field.size() + 2);
    quoted += '"';
    for (const char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

FileOutcome write(const FileNode& root, const std::string& path) {
    ChunkedFileWriter writer(path);
    return write(root, writer);
}

FileOutcome write(const FileNode& root, ChunkedFileWriter& writer) {
    if (!writer.isOpen()) return writer.finish();
    writer.buffer().append(header);

    // Owns its path, because the parent's entry has left the stack by the time the child is
    // handled.
    struct Pending {
        const FileNode* node;
        std::optional<std::string> path;
    };
    std::vector<Pending> pending{{&root, childPath(root, std::nullopt)}};
    while (!pending.empty()) {
        Pending current = std::move(pending.back());
        pending.pop_back();
        // A node without a path gets no row, but its children are still visited, as one may have a
        // base path.
        if (current.path) {
            putRow(writer.buffer(), *current.node, *current.path);
            writer.recordDone();
        }
        const auto& children = current.node->children;
        // Pushed last to first, so the stack gives them back in their own order, each followed by
        // its whole subtree.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            pending.push_back({child->get(), childPath(**child, current.path)});
        }
    }
    return writer.finish();
}

} // namespace zelvane::CSVExport
