// History files read back from disk: bytes up to the first NUL are the older file, the rest the
// newer one (all of it when there is no NUL). Whatever decodes must write back to itself, and
// two decoded files go through the comparison and the alerts the way the history uses them.
#include "ZelvaneCore/History/AlertRules.h"
#include "ZelvaneCore/History/ScanComparison.h"
#include "ZelvaneCore/History/ScanSnapshot.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace {

std::optional<zelvane::ScanSnapshot> decoded(std::string_view text) {
    auto snapshot = zelvane::ScanSnapshot::fromJson(text);
    if (snapshot && zelvane::ScanSnapshot::fromJson(snapshot->json()) != snapshot) std::abort();
    return snapshot;
}

void compare(const zelvane::ScanSnapshot& from, const zelvane::ScanSnapshot& to) {
    for (const std::int64_t minimum : {std::int64_t{1}, zelvane::ScanComparison::defaultMinimum,
                                       std::numeric_limits<std::int64_t>::max()}) {
        const auto changes = zelvane::ScanComparison::changes(from, to, minimum, 40);
        if (changes.size() > 40) std::abort();
        std::set<std::string_view> paths;
        for (const auto& change : changes) {
            if (change.before == change.after || !paths.insert(change.path).second) std::abort();
        }
    }
    const zelvane::AlertSettings settings{.lowSpacePercent = 50.0, .growthBytes = 1};
    const auto date = [](double seconds) { return std::to_string(seconds); };
    if (zelvane::AlertRules::evaluate(from, to, "Disk", settings, "/home/u", date).size() > 2) std::abort();
    if (zelvane::AlertRules::evaluate(std::nullopt, to, "Disk", {}, "/", date).size() > 1) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    const auto newer = decoded(split == std::string_view::npos ? input : input.substr(split + 1));
    const auto older = split == std::string_view::npos ? newer : decoded(input.substr(0, split));
    if (newer) compare(older.value_or(*newer), *newer);
    if (older && newer) compare(*newer, *older);
    return 0;
}
