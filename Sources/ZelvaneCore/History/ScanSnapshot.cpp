// Capture walks only the large items of the top levels; the JSON form is the history file's.
#include "ZelvaneCore/History/ScanSnapshot.h"
#include "ZelvaneCore/Text/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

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

constexpr char hexDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::string bytePathKey(std::string_view path) {
    std::string key;
    key.reserve(path.size() + 8);
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t length = Utf8::wellFormedLength(path, at);
        if (length == 0 || path[at] == '%') {
            const auto byte = static_cast<unsigned char>(path[at]);
            key += '%';
            key += hexDigits[byte >> 4];
            key += hexDigits[byte & 0xf];
            ++at;
            continue;
        }
        key.append(path, at, length);
        at += length;
    }
    return key;
}

std::optional<std::string> pathOfByteKey(std::string_view key) {
    std::string path;
    path.reserve(key.size());
    for (std::size_t at = 0; at < key.size(); ++at) {
        if (key[at] != '%') {
            path += key[at];
            continue;
        }
        if (key.size() - at < 3) return std::nullopt;
        const int high = hexValue(key[at + 1]);
        const int low = hexValue(key[at + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        path += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return path;
}

namespace {

// An entry's key as the file holds it: a path that is text as itself, one that is not by its
// escaped bytes, under the other key.
std::string writtenKey(const std::string& path) { return Utf8::isValid(path) ? path : bytePathKey(path); }

// What an entry adds to the snapshot's JSON: its path as the writer escapes it, the colon, the
// figure and the comma.
std::size_t entryLength(const std::string& path, std::int64_t size) {
    const std::string quoted = Json(writtenKey(path)).dump(-1, ' ', false, Json::error_handler_t::replace);
    const auto slashes = static_cast<std::size_t>(std::count(quoted.begin(), quoted.end(), '/'));
    return quoted.size() + slashes + 1 + std::to_string(size).size() + 1;
}

// Largest first across the levels (a folder is never smaller than what it holds), so when the
// budget runs out nothing left out is larger than what was kept, and a folder is kept before
// anything in it. Gives the size of the first item left out, if any was.
std::optional<std::int64_t> record(const FileNode& root, int maxDepth, std::int64_t minBytes,
                                   std::map<std::string, std::int64_t>& entries) {
    struct Candidate {
        const FileNode* node;
        int depth;
        std::size_t order; // among equal sizes, the one met first
    };
    const auto smaller = [](const Candidate& a, const Candidate& b) {
        return a.node->size != b.node->size ? a.node->size < b.node->size : a.order > b.order;
    };
    std::priority_queue<Candidate, std::vector<Candidate>, decltype(smaller)> waiting(smaller);
    std::size_t met = 0;
    const auto offer = [&](const FileNode& folder, int depth) {
        for (const auto& child : folder.children) {
            if (child->isReal() && child->size >= minBytes) waiting.push({child.get(), depth, met++});
        }
    };
    offer(root, 1);
    std::size_t used = 0;
    while (!waiting.empty()) {
        const Candidate next = waiting.top();
        waiting.pop();
        if (auto path = next.node->path()) {
            // The path's own bytes: two names that differ only in bytes that are not UTF-8 are
            // two entries, each with its size.
            const std::size_t length = entryLength(*path, next.node->size);
            if (used + length > ScanSnapshot::entriesBudget) return next.node->size;
            used += length;
            entries[std::move(*path)] = next.node->size;
        }
        if (next.depth < maxDepth && next.node->isContainer()) offer(*next.node, next.depth + 1);
    }
    return std::nullopt;
}

std::int64_t clampedSum(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (!__builtin_add_overflow(a, b, &result)) return result;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Reads a history file event by event into the snapshot it holds, without building the whole
// document first: a file that is no snapshot costs no more memory than its text, and one nested
// deeper than any snapshot is given up at once. Keys may repeat, and as in a parsed document the
// last one counts; unknown keys are passed over whatever they hold, if not nested too deep.
class SnapshotReader {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return scalar({Scalar::Kind::null, {}}); }
    bool boolean(bool) { return scalar({Scalar::Kind::boolean, {}}); }
    explicit SnapshotReader(bool keepEntries) : keepEntries_(keepEntries) {}

    // A byte count must be one a disk can hold; as a date any number will do.
    bool number_integer(number_integer_t value) {
        std::optional<std::int64_t> bytes;
        if (value >= 0 && value <= ScanSnapshot::largestByteCount) bytes = value;
        return scalar({Scalar::Kind::integer, bytes, static_cast<double>(value)});
    }
    bool number_unsigned(number_unsigned_t value) {
        std::optional<std::int64_t> bytes;
        if (value <= static_cast<number_unsigned_t>(ScanSnapshot::largestByteCount)) bytes = static_cast<std::int64_t>(value);
        return scalar({Scalar::Kind::integer, bytes, static_cast<double>(value)});
    }
    bool number_float(number_float_t value, const string_t&) { return scalar({Scalar::Kind::fraction, {}, value}); }
    bool string(string_t& value) { return scalar({Scalar::Kind::text, {}, 0, &value}); }
    bool binary(binary_t&) { return false; } // JSON text has none

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        if (skipping()) return true;
        if (depth_ == 1) {
            field_ = fieldNamed(name);
        } else if (depth_ == 2 && (inEntries_ || inByteEntries_)) {
            entryPath_ = std::move(name);
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    std::optional<ScanSnapshot> snapshot() {
        if (!isObject_ || !date_ || !source_ || !scanned_ || !entriesRead_ || !entriesSound_) return std::nullopt;
        if (!total_.sound || !free_.sound || !used_.sound || !cut_.sound || !byteEntriesSound_) return std::nullopt;
        ScanSnapshot snapshot;
        snapshot.date = *date_;
        snapshot.sourcePath = std::move(*source_);
        snapshot.scannedBytes = *scanned_;
        snapshot.volumeTotal = total_.value;
        snapshot.volumeFree = free_.value;
        snapshot.volumeUsed = used_.value;
        snapshot.entriesCutAt = cut_.value;
        snapshot.entries = std::move(entries_);
        // A path that is not text is never the same as one that is, so neither list hides the other.
        snapshot.entries.merge(byteEntries_);
        return snapshot;
    }

private:
    // A snapshot nests two levels (the object and its entries); this leaves room for keys of
    // other writers.
    static constexpr int deepest = 32;

    enum class Field : std::uint8_t {
        date,
        sourcePath,
        scannedBytes,
        volumeTotal,
        volumeFree,
        volumeUsed,
        entriesCutAt,
        entries,
        byteEntries,
        other
    };

    struct Scalar {
        enum class Kind : std::uint8_t { null, boolean, integer, fraction, text } kind;
        std::optional<std::int64_t> bytes; // an integer that fits
        double number = 0;
        string_t* text = nullptr;
    };

    // An optional byte count: absent (also as null) or present; not sound when of another type.
    struct Optional {
        std::optional<std::int64_t> value;
        bool sound = true;
        void set(const Scalar& read) {
            value = read.bytes;
            sound = read.kind == Scalar::Kind::null || read.bytes.has_value();
        }
    };

    static Field fieldNamed(std::string_view name) {
        if (name == "date") return Field::date;
        if (name == "sourcePath") return Field::sourcePath;
        if (name == "scannedBytes") return Field::scannedBytes;
        if (name == "volumeTotal") return Field::volumeTotal;
        if (name == "volumeFree") return Field::volumeFree;
        if (name == "volumeUsed") return Field::volumeUsed;
        if (name == "entriesCutAt") return Field::entriesCutAt;
        if (name == "entries") return Field::entries;
        if (name == "byteEntries") return Field::byteEntries;
        return Field::other;
    }

    bool skipping() const { return skipFrom_ != 0 && depth_ >= skipFrom_; }

    bool scalar(const Scalar& read) {
        if (depth_ == 0) return false; // the document is not an object
        if (skipping()) return true;
        if (depth_ == 1) {
            assign(read);
        } else if (depth_ == 2 && inEntries_) {
            if (read.bytes && read.kind == Scalar::Kind::integer) {
                if (keepEntries_) entries_[std::move(entryPath_)] = *read.bytes;
            } else {
                entriesSound_ = false;
            }
        } else if (depth_ == 2 && inByteEntries_) {
            auto path = pathOfByteKey(entryPath_);
            if (path && read.bytes && read.kind == Scalar::Kind::integer) {
                if (keepEntries_) byteEntries_[std::move(*path)] = *read.bytes;
            } else {
                byteEntriesSound_ = false;
            }
        }
        return true;
    }

    // A top-level key's value; each occurrence replaces what an earlier one of the key gave.
    void assign(const Scalar& read) {
        switch (field_) {
        case Field::date:
            date_.reset();
            if (read.kind == Scalar::Kind::integer || read.kind == Scalar::Kind::fraction) {
                if (std::isfinite(read.number)) date_ = read.number;
            }
            break;
        case Field::sourcePath:
            source_.reset();
            if (read.kind == Scalar::Kind::text) source_ = std::move(*read.text);
            break;
        case Field::scannedBytes:
            scanned_ = read.kind == Scalar::Kind::integer ? read.bytes : std::nullopt;
            break;
        case Field::volumeTotal: total_.set(read); break;
        case Field::volumeFree: free_.set(read); break;
        case Field::volumeUsed: used_.set(read); break;
        case Field::entriesCutAt: cut_.set(read); break;
        case Field::entries:
            entriesRead_ = false;
            entries_.clear();
            break;
        case Field::byteEntries:
            // Optional, but when given it is an object of sizes.
            byteEntriesSound_ = read.kind == Scalar::Kind::null;
            byteEntries_.clear();
            break;
        case Field::other: break;
        }
    }

    bool open(bool object) {
        if (++depth_ > deepest) return false;
        if (depth_ == 1) {
            isObject_ = object;
            return object;
        }
        if (skipping()) return true;
        if (depth_ == 2 && field_ == Field::entries && object) {
            entries_.clear();
            entriesRead_ = true;
            entriesSound_ = true;
            inEntries_ = true;
            return true;
        }
        if (depth_ == 2 && field_ == Field::byteEntries && object) {
            byteEntries_.clear();
            byteEntriesSound_ = true;
            inByteEntries_ = true;
            return true;
        }
        // Any other container is no value of a known key, nor an entry's size.
        if (depth_ == 2) markUnsound();
        if (depth_ == 3 && inEntries_) entriesSound_ = false;
        if (depth_ == 3 && inByteEntries_) byteEntriesSound_ = false;
        skipFrom_ = depth_;
        return true;
    }

    // A container given for a known key makes that key unsound, as a wrong scalar would.
    void markUnsound() {
        switch (field_) {
        case Field::date: date_.reset(); break;
        case Field::sourcePath: source_.reset(); break;
        case Field::scannedBytes: scanned_.reset(); break;
        case Field::volumeTotal: total_ = {std::nullopt, false}; break;
        case Field::volumeFree: free_ = {std::nullopt, false}; break;
        case Field::volumeUsed: used_ = {std::nullopt, false}; break;
        case Field::entriesCutAt: cut_ = {std::nullopt, false}; break;
        case Field::entries: entriesRead_ = false; break;
        case Field::byteEntries: byteEntriesSound_ = false; break;
        case Field::other: break;
        }
    }

    bool close() {
        if (skipFrom_ == depth_) skipFrom_ = 0;
        if (depth_ == 2) {
            inEntries_ = false;
            inByteEntries_ = false;
        }
        --depth_;
        return true;
    }

    bool keepEntries_ = true;
    int depth_ = 0;
    int skipFrom_ = 0; // the depth of the container being passed over, 0 when none
    bool isObject_ = false;
    Field field_ = Field::other;
    bool inEntries_ = false;
    bool inByteEntries_ = false;
    std::string entryPath_;

    std::optional<double> date_;
    std::optional<std::string> source_;
    std::optional<std::int64_t> scanned_;
    Optional total_;
    Optional used_;
    Optional free_;
    Optional cut_;
    bool entriesRead_ = false;
    bool entriesSound_ = true;
    std::map<std::string, std::int64_t> entries_;
    bool byteEntriesSound_ = true;
    std::map<std::string, std::int64_t> byteEntries_;
};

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
    snapshot.entriesCutAt = record(root, maxDepth, minBytes, snapshot.entries);
    if (volume) {
        snapshot.volumeTotal = volume->total;
        snapshot.volumeFree = volume->free;
        snapshot.volumeUsed = volume->usedSpace;
    }
    return snapshot;
}

std::int64_t ScanSnapshot::usedBytes() const {
    if (volumeUsed) return *volumeUsed;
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
    if (volumeUsed) object["volumeUsed"] = *volumeUsed;
    if (entriesCutAt) object["entriesCutAt"] = *entriesCutAt;
    Json list = Json::object();
    Json byteList = Json::object();
    for (const auto& [path, size] : entries) {
        if (Utf8::isValid(path)) list[path] = size;
        else byteList[bytePathKey(path)] = size;
    }
    object["entries"] = std::move(list);
    // Only when there are such paths, so a history of names that are all text reads as before,
    // also to a reader that knows nothing of this key.
    if (!byteList.empty()) object["byteEntries"] = std::move(byteList);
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

namespace {

std::optional<ScanSnapshot> read(std::string_view text, bool keepEntries) {
    if (text.size() > ScanSnapshot::largestJson) return std::nullopt;
    SnapshotReader reader(keepEntries);
    if (!Json::sax_parse(text, &reader)) return std::nullopt;
    return reader.snapshot();
}

} // namespace

std::optional<ScanSnapshot> ScanSnapshot::fromJson(std::string_view text) { return read(text, true); }

std::optional<ScanSnapshot> ScanSnapshot::withoutEntriesFromJson(std::string_view text) { return read(text, false); }

} // namespace zelvane
