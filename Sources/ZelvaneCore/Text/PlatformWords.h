// The one table of words that name a macOS program, key or machine, with what this desktop
// calls them. Texts shown to the user are written with the right-hand words; the table says
// which words those are, and turns a text written the macOS way into this platform's.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zelvane::PlatformWords {

struct Replacement {
    std::string_view mac;  // as the macOS program writes it
    std::string_view here; // as this desktop says it
};

// Longer phrases come before the words inside them, so "Show in Finder" is taken whole.
std::span<const Replacement> table();

// The text with every macOS word of the table replaced; a replacement that begins a sentence
// begins with a capital letter.
std::string apply(std::string_view text);

// Names of macOS features this platform has no counterpart for ("Full Disk Access", "Time
// Machine", …): a text that names one is not mapped but written anew for this platform.
std::span<const std::string_view> withoutCounterpart();

// The first macOS word of the table, or name without a counterpart, that the text holds, or an
// empty view.
std::string_view firstMacWord(std::string_view text);

} // namespace zelvane::PlatformWords
