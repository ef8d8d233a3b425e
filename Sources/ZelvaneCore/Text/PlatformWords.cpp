/*
 * Rewrites text worded for macOS into this desktop's words, and finds such words in a text. Both
 * tasks go through one whole-word, case-sensitive search over the same table. Rows are applied in
 * table order, each to the text the rows before it left, so the order of the table is part of the
 * result.
 */
#include "ZelvaneCore/Text/PlatformWords.h"

#include <array>

namespace zelvane::PlatformWords {
namespace {

// Shortcut glyphs become the key names this desktop writes, joined by "+"; "Ctrl+T", not "⌘T".
constexpr std::array<Replacement, 16> replacements{{
    {"Show in Finder", "Show in File Manager"},
    {"Finder", "File Manager"},
    {"keychain", "keyring"},
    {"Keychain", "Keyring"},
    {"Pasteboard", "Clipboard"},
    {"pasteboard", "clipboard"},
    {"your Mac\u2019s", "this computer\u2019s"},
    {"your Mac", "this computer"},
    {"this Mac", "this computer"},
    {"the Mac", "this computer"},
    {"a Mac", "a computer"},
    {"macOS", "the system"},
    {"\u2318", "Ctrl+"},
    {"\u2325", "Alt+"},
    {"\u21E7", "Shift+"},
    {"\u2303", "Ctrl+"},
}};

// Whole words, so "Docker" is not the Dock and the Library's "Keychains" folder keeps its name.
constexpr std::array<std::string_view, 10> unmatched{
    "Full Disk Access", "Time Machine", "APFS",    "same container", "System Settings",
    "System Preferences", "Spotlight",  "Launchpad", "Dock",         "Gatekeeper",
};

// In "Use it. macOS asks" the match is at 8 and stepping back over the space finds the full stop,
// so the text becomes "The system asks". A stop with no space after it, as in "x.macOS", begins no
// sentence.
bool beginsSentence(const std::string& text, std::size_t at) {
    std::size_t i = at;
    while (i > 0 && text[i - 1] == ' ') --i;
    return i == 0 || (i < at && (text[i - 1] == '.' || text[i - 1] == '!' || text[i - 1] == '?'));
}

bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where the row's words stand as whole words ("the Mac", never "the Machine"), from `from` on.
std::size_t find(std::string_view text, std::string_view mac, std::size_t from) {
    while ((from = text.find(mac, from)) != std::string_view::npos) {
        // An edge is tested only where the row's own edge is a word byte: "⌘" may touch the "T" of
        // "⌘T", while "the Mac" in "the Machine" is refused for the "h" after it.
        const bool startsWord = !isWordByte(mac.front()) || from == 0 || !isWordByte(text[from - 1]);
        const std::size_t end = from + mac.size();
        const bool endsWord = !isWordByte(mac.back()) || end == text.size() || !isWordByte(text[end]);
        if (startsWord && endsWord) return from;
        // A refused match moves on by one byte, so a later whole word is still found.
        ++from;
    }
    return std::string_view::npos;
}

} // namespace

std::span<const Replacement> table() { return replacements; }

std::string apply(std::string_view text) {
    std::string result(text);
    for (const Replacement& row : replacements) {
        std::size_t from = 0;
        while ((from = find(result, row.mac, from)) != std::string_view::npos) {
            std::string here(row.here);
            // Judged on the text as already rewritten; the test for a to z leaves rows such as
            // "Ctrl+" as they are.
            if (beginsSentence(result, from) && !here.empty() && here[0] >= 'a' && here[0] <= 'z') here[0] -= 'a' - 'A';
            result.replace(from, row.mac.size(), here);
            // Continues behind the inserted words, so a row never matches inside its own
            // replacement.
            from += here.size();
        }
    }
    return result;
}

std::span<const std::string_view> withoutCounterpart() { return unmatched; }

std::string_view firstMacWord(std::string_view text) {
    // The table's order decides, not the position in the text, and rows with a replacement come
    // before names without one.
    for (const Replacement& row : replacements) {
        if (find(text, row.mac, 0) != std::string_view::npos) return row.mac;
    }
    for (const std::string_view name : unmatched) {
        if (find(text, name, 0) != std::string_view::npos) return name;
    }
    return {};
}

} // namespace zelvane::PlatformWords
