// What deleted apps left in the user's Library: entries named after a reverse-DNS identifier
// whose vendor owns no installed app, grouped per product, kept only with enough evidence.
#pragma once

#include "ZelvaneCore/Cleanup/LibraryIndex.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zelvane {

struct LeftoverGroup {
    std::string identifier;         // the first three components of the entries' identifiers
    std::vector<RelatedItem> items; // by path, ascending

    const std::string& id() const { return identifier; }
    std::string displayName() const;
    bool operator==(const LeftoverGroup&) const = default;
};

namespace Leftovers {

// Vendors never reported: the operating system's own.
const std::unordered_set<std::string>& systemVendors();
// Locations whose entries show that an app once ran.
bool isAppEvidence(LibraryLocation location);

// Sorted by identifier, compared in lower case.
std::vector<LeftoverGroup> find(const LibraryIndex& index, const std::unordered_set<std::string>& installedIDs);

bool isReverseDNS(std::string_view identifier);
// The first two components, lower-cased: "Com.Example.Editor" gives "com.example".
std::string vendor(std::string_view identifier);

} // namespace Leftovers

} // namespace zelvane
