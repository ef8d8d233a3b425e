// Folders are opened by name in the folder above, never through a link, and each is checked to
// be the folder that was listed: what is counted is what a removal by the same names reaches.
#include "ZelvaneCore/Platform/StorageTally.h"

#include "ZelvaneCore/Platform/FolderListing.h"
#include "ZelvaneCore/Platform/ItemPlace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace zelvane {

std::vector<std::pair<std::string, ItemPlace::Identity>> StorageTally::list(int folder, const ItemPlace::Facts& top,
                                                                          std::vector<std::byte>& buffer) {
    std::vector<std::pair<std::string, ItemPlace::Identity>> subfolders;
    // A listing cut short counts what it gave: the removal takes no more than it can reach.
    FolderListing::eachName(folder, buffer, [&](const char* name, unsigned char) {
        int error = 0;
        const auto facts = ItemPlace::examine(folder, name, error);
        if (!facts) return;
        if (!facts->isFolder) {
            met(*facts);
            return;
        }
        const bool sameMount = !top.mount || !facts->mount || *top.mount == *facts->mount;
        if (facts->isMountRoot || facts->identity.device != top.identity.device || !sameMount) return;
        subfolders.emplace_back(name, facts->identity);
    });
    return subfolders;
}

void StorageTally::walk(int top, const ItemPlace::Facts& item) {
    // Only the folder being listed is held open: going down opens the next one by name, going
    // back up opens ".." and checks it is the folder that was left, so a tree of any depth
    // costs two descriptors.
    struct Level {
        ItemPlace::Identity identity;
        std::vector<std::pair<std::string, ItemPlace::Identity>> subfolders;
        std::size_t next = 0;
    };
    std::vector<std::byte> buffer(32 * 1024);
    int here = top;
    std::vector<Level> levels;
    levels.push_back({item.identity, list(here, item, buffer)});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next < level.subfolders.size()) {
            const auto [name, identity] = level.subfolders[level.next++];
            const int child = ::openat(here, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            int error = 0;
            const auto opened = child < 0 ? std::nullopt : ItemPlace::examine(child, "", error);
            if (!opened || opened->identity != identity) {
                if (child >= 0) ::close(child);
                continue;
            }
            ::close(here);
            here = child;
            levels.push_back({identity, list(here, item, buffer)});
            continue;
        }
        levels.pop_back();
        if (levels.empty()) break;
        const int up = ::openat(here, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(here);
        here = up;
        int error = 0;
        const auto above = up < 0 ? std::nullopt : ItemPlace::examine(up, "", error);
        // Moved away meanwhile: what lies above now is not the item.
        if (!above || above->identity != levels.back().identity) break;
    }
    if (here >= 0) ::close(here);
}

StorageTally StorageTally::of(const std::string& path) {
    StorageTally tally;
    int error = 0;
    const auto place = ItemPlace::reach(path, error);
    if (!place) return tally;
    const ItemPlace::Facts& item = place->item();
    if (!item.isFolder) {
        tally.met(item);
        return tally;
    }
    if (item.isMountRoot) return tally;
    const int folder = ::openat(place->folder(), place->name().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return tally;
    // Swapped for another folder since it was reached: that one is not the item.
    const auto opened = ItemPlace::examine(folder, "", error);
    if (!opened || opened->identity != item.identity) {
        ::close(folder);
        return tally;
    }
    tally.walk(folder, item);
    return tally;
}

void StorageTally::met(const ItemPlace::Facts& file) {
    if (file.links <= 1) {
        namedOnce_ += file.allocated;
        return;
    }
    SeveralNames& seen = severalNames_[{file.identity.device, file.identity.inode}];
    seen.allocated = file.allocated;
    seen.links = file.links;
    ++seen.met;
}

void StorageTally::add(const StorageTally& other) {
    namedOnce_ += other.namedOnce_;
    for (const auto& [key, file] : other.severalNames_) {
        SeveralNames& mine = severalNames_[key];
        mine.allocated = file.allocated;
        mine.links = std::max(mine.links, file.links);
        mine.met += file.met;
    }
}

std::int64_t StorageTally::bytes() const {
    std::int64_t sum = namedOnce_;
    for (const auto& [key, file] : severalNames_) {
        if (file.met >= file.links) sum += file.allocated;
    }
    return sum;
}

} // namespace zelvane
