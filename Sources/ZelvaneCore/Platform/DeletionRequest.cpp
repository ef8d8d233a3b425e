#include "ZelvaneCore/Platform/DeletionRequest.h"

#include "ZelvaneCore/Platform/Trash.h"
#include "ZelvaneCore/Text/PathText.h"

#include <charconv>
#include <cstdint>

namespace zelvane::DeletionRequest {
namespace {

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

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
        if (i + 2 >= text.size() || hexDigit(text[i + 1]) < 0 || hexDigit(text[i + 2]) < 0) return std::nullopt;
        path.push_back(static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
        i += 2;
    }
    if (Trash::encodedPath(path) != text) return std::nullopt;
    return path;
}

std::vector<std::string_view> fields(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

} // namespace

std::string word(const Target& target) {
    return std::to_string(target.identity.device) + ":" + std::to_string(target.identity.inode) + ":" +
           Trash::encodedPath(target.path);
}

std::optional<Target> parse(std::string_view word) {
    const auto first = word.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = word.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto device = number(word.substr(0, first));
    const auto inode = number(word.substr(first + 1, second - first - 1));
    auto path = decoded(word.substr(second + 1));
    if (!device || !inode || !path || !path->starts_with('/')) return std::nullopt;
    if (path->find('\0') != std::string::npos) return std::nullopt;
    return Target{std::move(*path), {*device, *inode}};
}

namespace {

std::string resultLine(std::size_t number, const ItemRemoval::Outcome& outcome) {
    if (outcome.ok) return std::to_string(number) + "\tdeleted\n";
    if (outcome.vanished()) return std::to_string(number) + "\tgone\n";
    return std::to_string(number) + (outcome.partly ? "\tpartly\t" : "\tfailed\t") +
           PathText::printable(outcome.reason()) + "\n";
}

} // namespace

std::string line(std::size_t number, const ItemRemoval::Outcome& outcome) {
    std::string lines = resultLine(number, outcome);
    if (outcome.freed) lines += std::to_string(number) + "\tfreed\t" + std::to_string(*outcome.freed) + "\n";
    return lines;
}

std::vector<std::optional<Result>> results(std::string_view output, std::size_t count) {
    std::vector<std::optional<Result>> found(count);
    std::vector<std::optional<std::int64_t>> freed(count);
    for (const auto text : fields(output, '\n')) {
        const auto parts = fields(text, '\t');
        const auto index = number(parts.front());
        if (!index || *index < 1 || *index > count) continue;
        if (parts.size() == 3 && parts[1] == "freed") {
            const auto bytes = number(parts[2]);
            if (bytes && *bytes <= static_cast<std::uint64_t>(INT64_MAX)) freed[*index - 1] = static_cast<std::int64_t>(*bytes);
        } else if (parts.size() == 2 && parts[1] == "deleted") {
            found[*index - 1] = Result{true, {}};
        } else if (parts.size() == 2 && parts[1] == "gone") {
            found[*index - 1] = Result{false, {}, false, true};
        } else if (parts.size() == 3 && (parts[1] == "failed" || parts[1] == "partly")) {
            found[*index - 1] = Result{false, std::string(parts[2]), parts[1] == "partly"};
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (found[i]) found[i]->freed = freed[i];
    }
    return found;
}

} // namespace zelvane::DeletionRequest
