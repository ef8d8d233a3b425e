// Texts the user sees speak of this desktop: the table turns macOS words into this platform's,
// and no text written into the program's sources still carries one of them.
#include "ZelvaneCore/Text/PlatformWords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace zelvane;

namespace {

// One text found in a source, after its escapes are decoded and its adjacent pieces joined. The
// line is where the first piece starts, counted from 1, so a failure message can point at it.
struct Literal {
    std::string text;
    int line = 0;
};

// Adds one code point to the text as one to four UTF-8 bytes. U+2318 takes the three-byte branch:
// 0x2318 >> 12 is 2, giving E2; the middle six bits are 0x0C, giving 8C; the low six are 0x18,
// giving 98. The sources write such signs as escapes, so without this step the table's words would
// not match them.
void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The string literals of a C++ source, with their escapes decoded; literals that follow one
// another with only space between them are one text, as the compiler joins them.
std::vector<Literal> literals(const std::string& source) {
    std::vector<Literal> found;
    // True while the last thing read was a string literal. Spaces, line breaks and comments leave
    // it as it is, so a text split over several lines stays one text; other code clears it. It is
    // set only after a push, so found.back() exists whenever it is true.
    bool joinable = false;
    int line = 1;
    std::size_t i = 0;
    const auto isIdentifier = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (i < source.size()) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Comments are passed over before quotes are looked at; an apostrophe or a quoted word in
        // a comment would otherwise open a literal.
        if (source.compare(i, 2, "//") == 0) {
            while (i < source.size() && source[i] != '\n') ++i;
            continue;
        }
        if (source.compare(i, 2, "/*") == 0) {
            const std::size_t end = source.find("*/", i + 2);
            // The line breaks inside the comment still count, or each later literal would report
            // too small a line. An unclosed comment makes find return npos, which min cuts to the
            // end of the source.
            for (std::size_t k = i; k < std::min(end, source.size()); ++k) line += source[k] == '\n';
            i = end == std::string::npos ? source.size() : end + 2;
            continue;
        }
        // A quote after a hexadecimal digit is a digit separator. Only that one character is
        // skipped: 200'000 holds a single quote, and reading it as a character literal would
        // swallow the code up to the next quote.
        if (c == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(source[i - 1]))) { // 1'000'000
            ++i;
            joinable = false;
            continue;
        }
        // A character literal is stepped over whole, so that '"' does not start a string. An
        // escape counts as two characters, which keeps the quote in '\'' from ending it early.
        if (c == '\'') {
            ++i;
            while (i < source.size() && source[i] != '\'') i += source[i] == '\\' ? 2 : 1;
            ++i;
            joinable = false;
            continue;
        }
        // An R before a quote starts a raw string only when it is a word of its own or follows an
        // encoding prefix, as in u8R; an R that merely ends a longer name does not.
        if (c == 'R' && i + 1 < source.size() && source[i + 1] == '"' && (i == 0 || !isIdentifier(source[i - 1]) ||
                                                                           source[i - 1] == 'u' || source[i - 1] == '8' ||
                                                                           source[i - 1] == 'L' || source[i - 1] == 'U')) {
            const std::size_t open = source.find('(', i + 2);
            // The closing mark repeats the delimiter between the quote and the parenthesis:
            // R"x(a)x" gives )x" and the text a. A plain )" inside the text therefore does not end
            // it.
            const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = source.find(close, open);
            const std::string text = source.substr(open + 1, end - open - 1);
            if (joinable) found.back().text += text;
            else found.push_back({text, line});
            // Counted after the push, so the literal keeps the line it starts on. Nothing is
            // decoded in a raw string; its line breaks are real ones in the source.
            for (char k : text) line += k == '\n';
            i = end + close.size();
            joinable = true;
            continue;
        }
        if (c == '"') {
            std::string text;
            ++i;
            while (i < source.size() && source[i] != '"') {
                if (source[i] != '\\') {
                    text += source[i++];
                    continue;
                }
                const char e = source[i + 1];
                if (e == 'u' || e == 'U') {
                    const int digits = e == 'u' ? 4 : 8;
                    appendUtf8(text, static_cast<unsigned>(std::stoul(source.substr(i + 2, digits), nullptr, 16)));
                    i += 2 + digits;
                } else {
                    // Escapes other than n and t give the character after the backslash, which is
                    // right for a quote or a backslash. Taking both characters at once keeps an
                    // escaped quote from ending the loop.
                    text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                    i += 2;
                }
            }
            ++i;
            if (joinable) found.back().text += text;
            else found.push_back({text, line});
            joinable = true;
            continue;
        }
        // Other code, such as a comma or a semicolon, ends the text: {"a", "b"} gives two entries,
        // while "a" "b" gives one.
        joinable = false;
        ++i;
    }
    return found;
}

// Texts that are never shown on this platform and that speak of macOS on purpose.
struct Allowed {
    std::string file;
    std::string begins;
};
const std::vector<Allowed> notShown{
    // the space sheet's snapshot texts, shown only where macOS's snapshot tool exists
    {"Sources/Zelvane/Start/SpaceSheet.h", "This space is taken by Time Machine"},
    {"Sources/Zelvane/Start/SpaceSheet.cpp", "Snapshots not made by Time Machine"},
    {"Sources/Zelvane/Start/SpaceSheet.cpp", "Paste in Terminal and press Return to delete the Time Machine"},
    {"Sources/Zelvane/Start/SpaceSheet.cpp", "Zelvane wants to delete Time Machine"},
    // the table itself
    {"Sources/ZelvaneCore/Text/PlatformWords.cpp", ""},
};

} // namespace

TEST(PlatformWords, TurnsMacWordsIntoThisDesktops) {
    // Each pair is a whole sentence, because the wording depends on its place: macOS becomes "The
    // system" at the start of a sentence and "the system" within one. The last four pairs must
    // come back unchanged.
    const struct {
        std::string mac;
        std::string here;
    } cases[] = {
        {"Show in Finder", "Show in File Manager"},
        {"Show Current Folder in Finder", "Show Current Folder in File Manager"},
        {"Safe to remove once what it installs is on your Mac.", "Safe to remove once what it installs is on this computer."},
        {"Sounds play at your Mac\u2019s alert volume.", "Sounds play at this computer\u2019s alert volume."},
        {"cloud storage \u00B7 files downloaded to this Mac", "cloud storage \u00B7 files downloaded to this computer"},
        {"macOS needs this folder.", "The system needs this folder."},
        {"Part of macOS. Removing it can stop the Mac from starting.",
         "Part of the system. Removing it can stop this computer from starting."},
        {"Settings (\u2318,)", "Settings (Ctrl+,)"},
        {"Switch to the treemap (\u2318T)", "Switch to the treemap (Ctrl+T)"},
        {"Tilt (\u2318" "3)", "Tilt (Ctrl+3)"},
        {"Key saved to your keychain.", "Key saved to your keyring."},
        {"Copy Script to Pasteboard", "Copy Script to Clipboard"},
        // whole words only
        {"the Machine room", "the Machine room"},
        {"DuplicateFinder", "DuplicateFinder"},
        {"Contents/MacOS", "Contents/MacOS"},
        {"~/Library/Keychains", "~/Library/Keychains"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlatformWords::apply(c.mac), c.here) << c.mac;
    // No replacement may itself hold a macOS word; otherwise a text put through the table would
    // still be reported by the scan of the sources below.
    for (const auto& row : PlatformWords::table()) {
        EXPECT_EQ(PlatformWords::firstMacWord(row.here), std::string_view()) << row.here;
    }
}

// Features this platform lacks are found, so a text naming one is rewritten; the words inside
// other words or names are not.
TEST(PlatformWords, FindsFeaturesWithoutACounterpart) {
    // An empty word means that nothing is to be found. "Docker Desktop" begins with the letters of
    // Dock and "Sandbox container" shares a word with "same container", yet neither may match.
    const struct {
        std::string text;
        std::string_view word;
    } cases[] = {
        {"Add it under Full Disk Access, relaunch, and rescan.", "Full Disk Access"},
        {"other volumes in the same container, and by snapshots", "same container"},
        {"Deleted by Time Machine.", "Time Machine"},
        {"an APFS volume", "APFS"},
        {"Open System Settings", "System Settings"},
        {"Keep it in the Dock.", "Dock"},
        {"com.docker.docker", ""},
        {"Docker Desktop", ""},
        {"Sandbox container", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PlatformWords::firstMacWord(c.text), c.word) << c.text;
    // A name without a counterpart passes through apply unchanged, so replacing words cannot mend
    // a text that holds one; the sentence has to be written anew.
    for (const std::string_view name : PlatformWords::withoutCounterpart()) {
        EXPECT_EQ(PlatformWords::apply(name), name) << "a name without a counterpart is not mapped";
    }
}

// Every text the program can show is written in its sources: none may still name a macOS
// program, key or machine.
TEST(PlatformWords, NoShownTextCarriesMacWords) {
    const std::filesystem::path root = ZELVANE_SOURCE_DIR;
    std::size_t scanned = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "Sources")) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        // Read as binary, the bytes arrive as they are stored; the carriage returns this may leave
        // are skipped as space by literals().
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        // The generic form has forward slashes on every platform, as the paths in notShown do, and
        // the two are compared as plain strings.
        const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
        for (const Literal& literal : literals(buffer.str())) {
            ++scanned;
            const std::string_view word = PlatformWords::firstMacWord(literal.text);
            if (word.empty()) continue;
            const bool allowed = std::any_of(notShown.begin(), notShown.end(), [&](const Allowed& a) {
                return a.file == relative && literal.text.starts_with(a.begins);
            });
            // EXPECT rather than ASSERT lets the scan go on, so one run lists all the offending
            // texts. The suggested wording is what the table makes of the text; for a name without
            // a counterpart it still holds that name.
            EXPECT_TRUE(allowed) << relative << ":" << literal.line << " shows \"" << word << "\" in \"" << literal.text
                                 << "\"; write \"" << PlatformWords::apply(literal.text) << "\"";
        }
    }
    // Guards against a scan that passes because it saw nothing: had literals() stopped finding
    // texts, the loop would report no fault at all. Joined pieces count once, and quoted include
    // paths count too.
    EXPECT_GT(scanned, 1000u);
}
