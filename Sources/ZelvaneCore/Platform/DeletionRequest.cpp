#include "ZelvaneCore/Platform/DeletionRequest.h"

#include "ZelvaneCore/Platform/Trash.h"
#include "ZelvaneCore/Text/PathText.h"

#include <charconv>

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

std::string line(std::size_t number, const ItemRemoval::Outcome& outcome) {
    if (outcome.ok) return std::to_string(number) + "\tdeleted\n";
    if (outcome.vanished()) return std::to_string(number) + "\tgone\n";
    // Printable: a tab or a line break in the reason would end its field or its line.
    return std::to_string(number) + (outcome.partly ? "\tpartly" : "\tfailed") + "\treason=" +
           PathText::printable(outcome.reason()) + "\n";
}

std::vector<std::optional<Result>> results(std::string_view output, std::size_t count) {
    std::vector<std::optional<Result>> found(count);
    for (const auto text : fields(output, '\n')) {
        const auto parts = fields(text, '\t');
        const auto index = number(parts.front());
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
            const auto equals = parts[i].find('=');
            if (equals == std::string_view::npos) continue;
            if (parts[i].substr(0, equals) == "reason") result.reason = std::string(parts[i].substr(equals + 1));
        }
        found[*index - 1] = std::move(result);
    }
    return found;
}

} // namespace zelvane::DeletionRequest
