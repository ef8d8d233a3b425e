// Capture walks only the large items of the top levels; the JSON form is the history file's.
#include "ZelvaneCore/History/ScanSnapshot.h"
#include "ZelvaneCore/Text/Utf8.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace zelvane {

using Json = nlohmann::json;

std::int64_t clampedDifference(std::int64_t after, std::int64_t before) {
    std::int64_t result = 0;
    if (!__builtin_sub_overflow(after, before, &result)) return result;
    return after > before ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::string validUtf8(std::string_view text) {
    if (Utf8::isValid(text)) return std::string(text);
    return Json::parse(Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace))
        .get<std::string>();
}

namespace {

void record(const FileNode& node, int depth, int maxDepth, std::int64_t minBytes,
            std::map<std::string, std::int64_t>& entries) {
    for (const auto& child : node.children) {
        if (!child->isReal() || child->size < minBytes) continue;
        if (auto path = child->path()) entries[validUtf8(*path)] = child->size;
        if (depth < maxDepth && child->isContainer()) record(*child, depth + 1, maxDepth, minBytes, entries);
    }
}

std::int64_t clampedSum(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (!__builtin_add_overflow(a, b, &result)) return result;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// A byte count must be a JSON integer that fits in 64 signed bits.
std::optional<std::int64_t> byteCount(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max()) {
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    return std::nullopt;
}

} // namespace

ScanSnapshot ScanSnapshot::capture(const FileNode& root, const std::optional<VolumeInfo>& volume, double date, int maxDepth,
                                   std::int64_t minBytes) {
    ScanSnapshot snapshot;
    snapshot.date = date;
    // Paths as the history file holds them, so this snapshot compares with the ones read back.
    snapshot.sourcePath = root.basePath() ? validUtf8(*root.basePath()) : "/";
    for (const auto& child : root.children) {
        if (child->isReal() || child->kind == FileNode::Kind::smallFiles) {
            snapshot.scannedBytes = clampedSum(snapshot.scannedBytes, child->size);
        }
    }
    record(root, 1, maxDepth, minBytes, snapshot.entries);
    if (volume) {
        snapshot.volumeTotal = volume->total;
        snapshot.volumeFree = volume->free;
    }
    return snapshot;
}

std::int64_t ScanSnapshot::usedBytes() const {
    if (volumeTotal && volumeFree) return clampedDifference(*volumeTotal, *volumeFree);
    return scannedBytes;
}

std::string ScanSnapshot::json() const {
    Json object = Json::object();
    object["date"] = date;
    object["sourcePath"] = sourcePath;
    object["scannedBytes"] = scannedBytes;
    if (volumeTotal) object["volumeTotal"] = *volumeTotal;
    if (volumeFree) object["volumeFree"] = *volumeFree;
    Json list = Json::object();
    for (const auto& [path, size] : entries) list[path] = size;
    object["entries"] = std::move(list);
    const std::string compact = object.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Every slash of compact JSON sits inside a string, so escaping each one keeps it valid.
    std::string escaped;
    escaped.reserve(compact.size() + compact.size() / 8);
    for (const char c : compact) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::optional<ScanSnapshot> ScanSnapshot::fromJson(std::string_view text) {
    const Json object = Json::parse(text, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    const auto date = object.find("date");
    const auto source = object.find("sourcePath");
    const auto scanned = object.find("scannedBytes");
    const auto entries = object.find("entries");
    if (date == object.end() || !date->is_number() || !std::isfinite(date->get<double>())) return std::nullopt;
    if (source == object.end() || !source->is_string()) return std::nullopt;
    if (scanned == object.end() || !byteCount(*scanned)) return std::nullopt;
    if (entries == object.end() || !entries->is_object()) return std::nullopt;

    ScanSnapshot snapshot;
    snapshot.date = date->get<double>();
    snapshot.sourcePath = source->get<std::string>();
    snapshot.scannedBytes = *byteCount(*scanned);
    for (const auto& [key, field] : {std::pair{"volumeTotal", &snapshot.volumeTotal},
                                     std::pair{"volumeFree", &snapshot.volumeFree}}) {
        const auto found = object.find(key);
        if (found == object.end() || found->is_null()) continue;
        const auto value = byteCount(*found);
        if (!value) return std::nullopt;
        *field = *value;
    }
    for (const auto& [path, size] : entries->items()) {
        const auto value = byteCount(size);
        if (!value) return std::nullopt;
        snapshot.entries[path] = *value;
    }
    return snapshot;
}

} // namespace zelvane
