// The leftover finder works on the names of a LibraryIndex only; it touches no files.
#include "ZelvaneCore/Cleanup/Leftovers.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace zelvane {

namespace {

// Finds Library entries whose vendor owns no installed app and groups them by product. The search
// reduces each entry name to an identifier through LibraryIndex, drops it when its shape is not
// reverse-DNS or its vendor is already known, and files the rest under a key of three components.
// A group survives only when the folders its entries lie in give enough evidence that an app ran.
// The shape test, the vendor and the group key all rest on the same splitting at dots, so a change
// there moves all three.
std::vector<std::string_view> pieces(std::string_view text, bool keepEmpty) {
    std::vector<std::string_view> result;
    for (;;) {
        auto dot = text.find('.');
        // On the last piece find() gives npos and substr() takes all that is left. Empty text
        // therefore yields one empty piece when empty ones are kept, and none otherwise.
        std::string_view piece = text.substr(0, dot);
        if (keepEmpty || !piece.empty()) result.push_back(piece);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return result;
}

// Letters and digits in Unicode's sense; the callback sees each code point's category.
template <typename Accept>
bool everyCodePoint(std::string_view text, std::size_t& count, Accept accept) {
    auto bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t at = 0, size = utf8proc_ssize_t(text.size());
    count = 0;
    while (at < size) {
        utf8proc_int32_t codepoint = 0;
        utf8proc_ssize_t step = utf8proc_iterate(bytes + at, size - at, &codepoint);
        // Bytes that are not UTF-8 give a negative step, so one bad byte refuses the whole text.
        if (step < 1 || !accept(codepoint, utf8proc_category(codepoint))) return false;
        at += step;
        ++count;
    }
    // Empty text passes with a count of 0, so callers test for emptiness themselves.
    return true;
}

bool isLetter(utf8proc_int32_t, utf8proc_category_t category) {
    return category == UTF8PROC_CATEGORY_LU || category == UTF8PROC_CATEGORY_LL || category == UTF8PROC_CATEGORY_LT ||
           category == UTF8PROC_CATEGORY_LM || category == UTF8PROC_CATEGORY_LO;
}

bool isPieceCharacter(utf8proc_int32_t codepoint, utf8proc_category_t category) {
    return isLetter(codepoint, category) || category == UTF8PROC_CATEGORY_ND || codepoint == '-' || codepoint == '_';
}

std::string lowercased(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    auto bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t at = 0, size = utf8proc_ssize_t(text.size());
    while (at < size) {
        utf8proc_int32_t codepoint = 0;
        utf8proc_ssize_t step = utf8proc_iterate(bytes + at, size - at, &codepoint);
        if (step < 1) { // not UTF-8: the byte stays as it is
            result.push_back(char(bytes[at]));
            ++at;
            continue;
        }
        // Four bytes hold any code point in UTF-8. A lower-case form may differ in length from its
        // original, hence the new string instead of an edit in place.
        utf8proc_uint8_t encoded[4];
        utf8proc_ssize_t length = utf8proc_encode_char(utf8proc_tolower(codepoint), encoded);
        result.append(reinterpret_cast<const char*>(encoded), std::size_t(length));
        at += step;
    }
    return result;
}

} // namespace

std::string LeftoverGroup::displayName() const {
    // "com.example.Editor" shows as "Editor". Empty pieces are dropped so that a trailing dot does
    // not give an empty name; an identifier of dots alone is shown as it is.
    auto parts = pieces(identifier, false);
    return parts.empty() ? identifier : std::string(parts.back());
}

namespace Leftovers {

const std::unordered_set<std::string>& systemVendors() {
    static const std::unordered_set<std::string> vendors{"com.apple", "is.workflow"};
    return vendors;
}

bool isAppEvidence(LibraryLocation location) {
    switch (location) {
    case LibraryLocation::applicationSupport:
    case LibraryLocation::caches:
    case LibraryLocation::preferences:
    case LibraryLocation::savedState:
    case LibraryLocation::containers:
    case LibraryLocation::httpStorages:
    case LibraryLocation::webKit:
    case LibraryLocation::cookies: return true;
    // Entries in the other locations, such as logs and group containers, can join a group but do
    // not help it to be kept.
    default: return false;
    }
}

bool isReverseDNS(std::string_view identifier) {
    // Empty pieces are kept here so that "com..Editor" is refused instead of being read as two
    // good pieces.
    auto parts = pieces(identifier, true);
    if (parts.size() < 3) return false;
    std::size_t count = 0;
    if (!everyCodePoint(parts.front(), count, isLetter) || count < 2 || count > 6) return false;
    return std::all_of(parts.begin(), parts.end(), [](std::string_view piece) {
        std::size_t length = 0;
        return !piece.empty() && everyCodePoint(piece, length, isPieceCharacter);
    });
}

std::string vendor(std::string_view identifier) {
    auto parts = pieces(identifier, false);
    std::string joined;
    for (std::size_t i = 0; i < parts.size() && i < 2; ++i) {
        if (i) joined += '.';
        joined += parts[i];
    }
    return lowercased(joined);
}

std::vector<LeftoverGroup> find(const LibraryIndex& index, const std::unordered_set<std::string>& installedIDs) {
    std::unordered_set<std::string> knownVendors = systemVendors();
    // One installed app shields its whole vendor: with "com.example.Editor" installed, nothing of
    // "com.example.Viewer" is reported.
    for (const std::string& id : installedIDs) knownVendors.insert(vendor(id));

    std::map<std::string, std::vector<RelatedItem>> groups;
    for (LibraryLocation location : allLibraryLocations) {
        if (location == LibraryLocation::hostPreferences) continue;
        auto found = index.names.find(location);
        if (found == index.names.end()) continue;
        for (const std::string& name : found->second) {
            std::string id = LibraryIndex::identifier(name, location);
            if (!isReverseDNS(id) || knownVendors.contains(vendor(id))) continue;
            // isReverseDNS() has ensured at least three pieces, so the three indexes exist.
            // "com.example.Editor.helper" is filed with "com.example.Editor".
            auto parts = pieces(id, true);
            std::string key = std::string(parts[0]) + "." + std::string(parts[1]) + "." + std::string(parts[2]);
            groups[key].push_back(index.item(location, name));
        }
    }

    std::vector<LeftoverGroup> kept;
    for (auto& [key, items] : groups) {
        std::set<LibraryLocation> evidence;
        for (const RelatedItem& item : items) {
            if (isAppEvidence(item.location)) evidence.insert(item.location);
        }
        // Saved window state is enough alone; otherwise two different locations are needed. Caches
        // with Preferences passes, while two entries in Caches count once and fail, as do Caches
        // with Logs.
        if (!evidence.contains(LibraryLocation::savedState) && evidence.size() < 2) continue;
        std::stable_sort(items.begin(), items.end(),
                         [](const RelatedItem& a, const RelatedItem& b) { return a.url < b.url; });
        kept.push_back(LeftoverGroup{key, std::move(items)});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const LeftoverGroup& a, const LeftoverGroup& b) {
        return lowercased(a.identifier) < lowercased(b.identifier);
    });
    return kept;
}

} // namespace Leftovers

} // namespace zelvane
