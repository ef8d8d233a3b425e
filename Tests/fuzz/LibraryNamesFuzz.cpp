// Names from outside (mount tables, Library entries, bundle paths) through every parser that
// takes them apart.
#include "ZelvaneCore/Cleanup/AppInfo.h"
#include "ZelvaneCore/Cleanup/Leftovers.h"
#include "ZelvaneCore/Cleanup/LibraryIndex.h"
#include "ZelvaneCore/Platform/VolumeSource.h"

#include <cstddef>
#include <cstdint>
#include <string>

// One input plays each role in turn: mount table, Library entry name, bundle path. Most results
// are dropped, so apart from the two size traps a failure shows only as a crash or sanitizer
// report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    auto mounts = zelvane::parseMountInfo(text);
    auto visible = zelvane::visibleMounts(mounts);
    // Filtering may drop mounts but must not add any.
    if (visible.size() > mounts.size()) __builtin_trap();
    for (const auto& mount : mounts) zelvane::mountHolding(mounts, mount.mountPoint + "/x");

    std::string identifier = zelvane::LibraryIndex::identifier(text, zelvane::LibraryLocation::caches);
    // An identifier may be as long as the entry name it came from, never longer.
    if (identifier.size() > text.size()) __builtin_trap();
    zelvane::Leftovers::isReverseDNS(identifier);
    zelvane::Leftovers::vendor(identifier);
    zelvane::BundlePath::standardized(text);
    zelvane::BundlePath::stem(text);

    // Raw text and its derived identifier sit side by side, so the lookups below meet both forms.
    const zelvane::LibraryIndex index("/L", {{zelvane::LibraryLocation::caches, {text, identifier}},
                                             {zelvane::LibraryLocation::preferences, {text + ".plist"}}});
    // Empty input skips this lookup but still reaches the leftover search.
    if (!text.empty()) index.items({"/A/x.app", text, text, ""}, {text + ".x"});
    zelvane::Leftovers::find(index, {});
    return 0;
}
