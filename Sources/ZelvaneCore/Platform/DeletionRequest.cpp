/*
 * Writes a deletion target and the copies that stay as one word, and each outcome as one line of
 * text, and reads both back. `word` and `parse` are one pair, `line` and `results` the other, so a
 * change to either format has to be made on both sides. A word is a comma-separated list of files
 * whose fields are split by colons, which works only while an encoded path holds neither sign.
 * Reading a word is all or nothing, while an unreadable output line is skipped and the others
 * still count.
 */
#include "ZelvaneCore/Platform/DeletionRequest.h"

#include "ZelvaneCore/Platform/Trash.h"
#include "ZelvaneCore/Text/PathText.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace zelvane::DeletionRequest {
namespace {

// Takes only the one plain spelling of a number: "0" passes, while "", "007", "+5" and "12a" do
// not. A value beyond 64 bits makes from_chars report an error and is refused too.
std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A signed number exactly as `std::to_string` writes it: no "+", no "-0", no leading zero.
std::optional<std::int64_t> signedNumber(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    const auto magnitude = number(text);
    if (!magnitude || (negative && *magnitude == 0)) return std::nullopt;
    // The same limit holds for negative numbers, so the negation below cannot overflow; the
    // smallest 64-bit value is refused.
    if (*magnitude > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    const auto value = static_cast<std::int64_t>(*magnitude);
    return negative ? -value : value;
}

// Lower-case digits are refused, so "%2F" can be read and "%2f" cannot.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The exact inverse of the Trash's path encoding: anything it would not have written is refused.
std::optional<std::string> decoded(std::string_view text) {
    std::string path;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            path.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text, so a "%4" at the end is refused rather than read
        // past.
        if (i + 2 >= text.size() || hexDigit(text[i + 1]) < 0 || hexDigit(text[i + 2]) < 0) return std::nullopt;
        path.push_back(static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
        i += 2;
    }
    // Encoding the result again catches what the loop lets through, such as an escape for a
    // character the encoder leaves plain. Each path thus has a single accepted spelling.
    if (Trash::encodedPath(path) != text) return std::nullopt;
    return path;
}

// Gives at least one part, even for an empty text, so callers may use front() unchecked. Empty
// parts are kept: "a::b" split at colons has three. The parts are views and last only as long as
// the text.
std::vector<std::string_view> fields(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// `readFile` tells the two forms apart by their field count, 3 without content and 8 with it, and
// reads the figures in this order.
std::string written(const std::string& path, const ItemRemoval::Identity& identity,
                    const std::optional<ItemRemoval::Content>& content) {
    std::string text = std::to_string(identity.device) + ":" + std::to_string(identity.inode) + ":";
    if (content) {
        for (const std::int64_t figure : {content->length, content->modifiedSeconds, content->modifiedNanoseconds,
                                          content->changedSeconds, content->changedNanoseconds})
            text += std::to_string(figure) + ":";
    }
    return text + Trash::encodedPath(path);
}

struct File {
    std::string path;
    ItemRemoval::Identity identity;
    std::optional<ItemRemoval::Content> content;
};

// The nanoseconds are the part below one second, so a billion or more is no valid figure.
bool isNanoseconds(std::int64_t value) { return value >= 0 && value < 1'000'000'000; }

// One file of a word: its identity and path, with or without the figures of its content.
std::optional<File> readFile(std::string_view text) {
    const auto parts = fields(text, ':');
    if (parts.size() != 3 && parts.size() != 8) return std::nullopt;
    const auto device = number(parts[0]);
    const auto inode = number(parts[1]);
    auto path = decoded(parts.back());
    if (!device || !inode || !path || !path->starts_with('/')) return std::nullopt;
    // "%00" decodes to a zero byte, at which a C string ends, so a system call would see a shorter
    // path than the one named here.
    if (path->find('\0') != std::string::npos) return std::nullopt;
    File file{std::move(*path), {*device, *inode}, std::nullopt};
    if (parts.size() == 8) {
        const auto length = number(parts[2]);
        // The length is read as unsigned, which rules out a minus sign, and has to fit the signed
        // field it is cast to.
        if (!length || *length > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        std::int64_t figures[5] = {static_cast<std::int64_t>(*length)};
        // Slot 0 already holds the length from parts[2], so this reads parts[3] to parts[6];
        // parts[7] is the path.
        for (std::size_t i = 1; i < 5; ++i) {
            const auto figure = signedNumber(parts[2 + i]);
            if (!figure) return std::nullopt;
            figures[i] = *figure;
        }
        if (!isNanoseconds(figures[2]) || !isNanoseconds(figures[4])) return std::nullopt;
        file.content = ItemRemoval::Content{figures[0], figures[1], figures[2], figures[3], figures[4]};
    }
    return file;
}

} // namespace

// The file to delete comes first and the copies that stay follow; `parse` tells them apart by
// position alone.
std::string word(const Target& target) {
    std::string text = written(target.path, target.identity, target.content);
    for (const auto& copy : target.keptCopies) text += "," + written(copy.path, copy.identity, copy.content);
    return text;
}

std::optional<Target> parse(std::string_view word) {
    const auto files = fields(word, ',');
    auto item = readFile(files.front());
    if (!item) return std::nullopt;
    Target target{std::move(item->path), item->identity, item->content, {}};
    // Copies that stay belong to a copy chosen for its content, and were read as it was.
    if (files.size() > 1 && !target.content) return std::nullopt;
    for (std::size_t i = 1; i < files.size(); ++i) {
        auto copy = readFile(files[i]);
        // Each copy that stays must carry its content figures, so only the eight-field form is
        // accepted here.
        if (!copy || !copy->content) return std::nullopt;
        target.keptCopies.push_back({std::move(copy->path), copy->identity, *copy->content});
    }
    return target;
}

// `number` counts from 1, as `results` expects. Item 3 deleted with 4096 bytes freed gives "3",
// "deleted" and "freed=4096" with tabs between them.
std::string line(std::size_t number, const ItemRemoval::Outcome& outcome) {
    std::string text = std::to_string(number);
    if (outcome.ok) text += "\tdeleted";
    else if (outcome.vanished()) text += "\tgone";
    // Printable: a tab or a line break in the reason would end its field or its line.
    else text += std::string(outcome.partly ? "\tpartly" : "\tfailed") + "\treason=" + PathText::printable(outcome.reason());
    // Written after any state when the figure is known, since a partly removed item can have freed
    // bytes too.
    if (outcome.freed) text += "\tfreed=" + std::to_string(*outcome.freed);
    return text + "\n";
}

// Gives one slot per item asked for. An empty slot means no readable line came for it, which
// differs from a failure, a result with none of the three flags set. A later line for the same
// item replaces an earlier one.
std::vector<std::optional<Result>> results(std::string_view output, std::size_t count) {
    std::vector<std::optional<Result>> found(count);
    for (const auto text : fields(output, '\n')) {
        const auto parts = fields(text, '\t');
        const auto index = number(parts.front());
        // The range check keeps the index into `found` valid. The empty text after the last line
        // break is dropped here as well, having no number.
        if (parts.size() < 2 || !index || *index < 1 || *index > count) continue;
        const std::string_view state = parts[1];
        Result result;
        if (state == "deleted") {
            result.deleted = true;
        } else if (state == "gone") {
            result.gone = true;
        } else if (state == "partly") {
            result.partly = true;
        } else if (state != "failed") {
            continue;
        }
        for (std::size_t i = 2; i < parts.size(); ++i) {
            // Only the first "=" splits, so "reason=a=b" keeps "a=b" whole. Parts without one and
            // unknown keys are passed over.
            const auto equals = parts[i].find('=');
            if (equals == std::string_view::npos) continue;
            const std::string_view key = parts[i].substr(0, equals), value = parts[i].substr(equals + 1);
            if (key == "reason") {
                result.reason = std::string(value);
            } else if (key == "freed") {
                const auto bytes = number(value);
                // A figure that cannot be read leaves only `freed` unset; the item's state still
                // counts.
                if (bytes && *bytes <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                    result.freed = static_cast<std::int64_t>(*bytes);
                }
            }
        }
        found[*index - 1] = std::move(result);
    }
    return found;
}

} // namespace zelvane::DeletionRequest
