// Every step goes through a descriptor opened without following a link, so nothing renamed or
// swapped for a link after a check can redirect what is removed.
#include "ZelvaneCore/Platform/ItemRemoval.h"

#include "ZelvaneCore/Platform/FolderListing.h"
#include "ZelvaneCore/Platform/Trash.h"
#include "ZelvaneCore/Platform/VolumeSource.h"
#include "ZelvaneCore/Text/PathText.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace zelvane::ItemRemoval {
namespace {

// A folder's contents are listed again once they are all gone, in case something appeared
// meanwhile; a folder that keeps filling up is given up on.
constexpr int listingsPerFolder = 8;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

using Facts = ItemPlace::Facts;

Outcome failure(int error, bool partly = false) { return {false, error == 0 ? EIO : error, {}, partly}; }
Outcome held(std::string mountPoint, bool partly = false) { return {false, EBUSY, std::move(mountPoint), partly}; }

// A walk that met something other than a folder on the way was sent somewhere else than the
// path led before.
int walkError(int error) { return error == ENOTDIR ? ESTALE : error; }

// Opens a folder for listing and makes sure it is the one that was examined.
Descriptor openFolder(int parent, const char* name, const Identity& expected, int& error) {
    Descriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        error = errno == ELOOP || errno == ENOTDIR ? ESTALE : errno;
        return folder;
    }
    const auto opened = ItemPlace::examine(folder.get(), "", error);
    if (!opened) return Descriptor();
    if (opened->identity != expected) {
        error = ESTALE;
        return Descriptor();
    }
    return folder;
}

// Every name in the open folder, from its start; "." and ".." left out.
std::vector<std::string> names(int folder, std::vector<std::byte>& buffer, int& error) {
    std::vector<std::string> found;
    if (::lseek(folder, 0, SEEK_SET) < 0) {
        error = errno;
        return found;
    }
    if (const int failed = FolderListing::eachName(folder, buffer,
                                                   [&](const char* name, unsigned char) { found.emplace_back(name); }))
        error = failed;
    return found;
}

// Empties and removes the folder `name` of `parent`. Everything in it must lie on the item's
// own device and mount; a folder that does not stops the removal before it is entered. An
// entry that cannot be removed is passed by, so what can go goes and what is left is only what
// had to stay; the first such error is the one reported.
// Only the folder being emptied is held open: going down opens the next one by name, going
// back up opens ".." and checks it is the folder that was left, so a tree of any depth costs
// two descriptors, and a folder moved away meanwhile stops the removal instead of leading it
// elsewhere.
Outcome removeFolder(int parent, const std::string& name, const std::string& path, const Facts& item) {
    struct Level {
        Identity identity;
        std::string name; // in the folder above
        std::vector<std::string> entries; // of the last listing, still to be dealt with
        std::size_t next = 0;
        int listings = 0;
        std::unordered_set<std::string> kept; // entries that could not be removed
        bool unlisted = false;                // a listing failed: the folder cannot be emptied
    };
    bool removedAny = false;
    int firstError = 0;
    std::int64_t freed = 0; // by the files whose last name went
    const auto done = [&](Outcome outcome) {
        outcome.freed = freed;
        return outcome;
    };
    const auto keep = [&](Level& level, const std::string& entry, int error) {
        level.kept.insert(entry);
        if (firstError == 0) firstError = error == 0 ? EIO : error;
    };
    int error = 0;
    Descriptor here = openFolder(parent, name.c_str(), item.identity, error);
    if (here.get() < 0) return failure(error);
    std::vector<Level> levels;
    levels.push_back({item.identity, name, {}, 0, 0, {}, false});
    std::vector<std::byte> buffer(32 * 1024);

    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            if (!level.unlisted && level.listings < listingsPerFolder) {
                ++level.listings;
                error = 0;
                level.entries = names(here.get(), buffer, error);
                std::erase_if(level.entries, [&](const std::string& entry) { return level.kept.contains(entry); });
                level.next = 0;
                if (error != 0) {
                    level.unlisted = true;
                    if (firstError == 0) firstError = error;
                }
                if (!level.entries.empty()) continue;
            }
            // Emptied, or as empty as it can be made: climb to the folder above and remove it
            // there, unless something in it had to stay.
            const bool emptied = level.kept.empty() && !level.unlisted;
            if (levels.size() == 1) {
                here.reset();
                if (emptied && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && firstError == 0) firstError = errno;
                if (firstError != 0) return done(failure(firstError, removedAny));
                return done({true, 0, {}, false});
            }
            Descriptor up(::openat(here.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (up.get() < 0) return done(failure(errno, removedAny));
            const auto above = ItemPlace::examine(up.get(), "", error);
            if (!above) return done(failure(error, removedAny));
            if (above->identity != levels[levels.size() - 2].identity) return done(failure(ESTALE, removedAny));
            here = std::move(up);
            const std::string gone = std::move(level.name);
            levels.pop_back();
            Level& into = levels.back();
            if (!emptied) {
                into.kept.insert(gone);
            } else if (::unlinkat(here.get(), gone.c_str(), AT_REMOVEDIR) == 0) {
                removedAny = true;
            } else if (errno != ENOENT) {
                keep(into, gone, errno);
            }
            continue;
        }
        const std::string entry = level.entries[level.next++];
        const auto facts = ItemPlace::examine(here.get(), entry.c_str(), error);
        if (!facts) {
            if (error != ENOENT) keep(level, entry, error); // else gone already
            continue;
        }
        if (!facts->isFolder) {
            if (::unlinkat(here.get(), entry.c_str(), 0) == 0) {
                removedAny = true;
                // The count as examined just before the name went: the last name frees the file.
                if (facts->links <= 1) freed += facts->allocated;
            } else if (errno != ENOENT) {
                keep(level, entry, errno);
            }
            continue;
        }
        const bool sameMount = !item.mount || !facts->mount || *item.mount == *facts->mount;
        if (facts->isMountRoot || facts->identity.device != item.identity.device || !sameMount) {
            std::string entryPath = path;
            for (std::size_t i = 1; i < levels.size(); ++i) entryPath += "/" + levels[i].name;
            return done(held(entryPath + "/" + entry, removedAny));
        }
        Descriptor child = openFolder(here.get(), entry.c_str(), facts->identity, error);
        if (child.get() < 0) {
            keep(level, entry, error);
            continue;
        }
        here = std::move(child);
        levels.push_back({facts->identity, entry, {}, 0, 0, {}, false});
    }
    return done({true, 0, {}, false});
}

bool isStill(const Facts& item, const Identity& identity, const std::optional<Content>& content) {
    if (item.identity != identity) return false;
    return !content || (!item.isFolder && item.content == *content);
}

// A copy that stays, looked at as the item is: reached from "/" with no link followed (a link
// put in its place is not it), and still the file with the figures it was read with.
bool isStillAsRead(const ReadFile& copy) {
    int error = 0;
    const auto place = ItemPlace::reach(copy.path, error);
    return place && isStill(place->item(), copy.identity, copy.content);
}

// Why the item just reached may not go as `expected` says; none while it may.
std::optional<Outcome> refusalAt(const Facts& item, const Expected& expected) {
    if (!isStill(item, expected.identity, expected.content)) {
        Outcome changed = failure(ESTALE);
        changed.contentChanged = expected.content.has_value();
        return changed;
    }
    if (!expected.content) return std::nullopt;
    // A copy named as the item itself would keep nothing once the item is gone.
    const bool oneStays = std::any_of(expected.keptCopies.begin(), expected.keptCopies.end(), [&](const ReadFile& copy) {
        return copy.identity != expected.identity && isStillAsRead(copy);
    });
    if (oneStays) return std::nullopt;
    Outcome lost = failure(ESTALE);
    lost.keptCopiesChanged = true;
    return lost;
}

bool isAtOrBelow(std::string_view path, std::string_view folder) {
    if (folder == "/") return true;
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

} // namespace

std::string Outcome::reason() const {
    if (!heldMount.empty()) return "Holds another disk: " + heldMount;
    if (contentChanged) return "Changed since the search";
    if (keptCopiesChanged) return "The copy kept is gone or changed since the search";
    if (error == ESTALE) return "Changed since it was chosen";
    if (holdsTrash) return "The Trash cannot be moved into itself";
    if (holdsOtherTrash) return "A Trash cannot be moved into another Trash";
    if (inTrash) return "Already in the Trash";
    if (!trashRefusal.empty()) return "The Trash cannot be used: " + trashRefusal;
    return std::strerror(error == 0 ? EIO : error);
}

std::vector<std::string> mountPoints() {
    const auto text = VolumeSource::system().mountInfo();
    std::vector<std::string> points;
    if (!text) return points;
    for (auto& mount : parseMountInfo(*text)) points.push_back(std::move(mount.mountPoint));
    return points;
}

std::optional<std::string> mountWithin(const std::string& path, const std::vector<std::string>& mountPoints) {
    std::string resolved = path;
    if (const auto folder = PathText::resolved(PathText::deletingLastPathComponent(path))) {
        const std::string_view name = PathText::lastPathComponent(path);
        resolved = *folder == "/" ? "/" + std::string(name) : *folder + "/" + std::string(name);
    }
    for (const auto& point : mountPoints) {
        if (point == "/") continue; // holds everything, and is never below an item
        if (isAtOrBelow(point, path) || isAtOrBelow(point, resolved)) return point;
    }
    return std::nullopt;
}

std::optional<Identity> identify(const std::string& path) {
    int error = 0;
    const auto place = ItemPlace::reach(path, error);
    if (!place) return std::nullopt;
    return place->item().identity;
}

std::optional<Outcome> refusal(const std::string& path, const Expected& expected) {
    int error = 0;
    const auto place = ItemPlace::reach(path, error);
    if (!place) return failure(walkError(error));
    return refusalAt(place->item(), expected);
}

Outcome toTrash(const std::string& path, const std::string& homeTrash, double now,
                const std::vector<std::string>& mountPoints, std::optional<Expected> expected) {
    int error = 0;
    const auto place = ItemPlace::reach(path, error);
    if (!place) return failure(walkError(error));
    if (expected) {
        if (auto refused = refusalAt(place->item(), *expected)) return std::move(*refused);
    }
    if (auto point = mountWithin(path, mountPoints)) return held(std::move(*point));
    const auto moved = Trash::move(*place, homeTrash, now);
    Outcome outcome{moved.ok, moved.ok ? 0 : (moved.error == 0 ? EIO : moved.error), {}, false, moved.holdsTrash};
    outcome.inTrash = moved.inTrash;
    outcome.holdsOtherTrash = moved.holdsOtherTrash;
    outcome.trashRefusal = moved.trashRefusal;
    return outcome;
}

Outcome permanently(const std::string& path, const std::vector<std::string>& mountPoints,
                    std::optional<Expected> expected) {
    int error = 0;
    const auto place = ItemPlace::reach(path, error);
    if (!place) return failure(walkError(error));
    const Facts& facts = place->item();
    if (expected) {
        if (auto refused = refusalAt(facts, *expected)) return std::move(*refused);
    }
    if (auto point = mountWithin(path, mountPoints)) return held(std::move(*point));
    if (!facts.isFolder) {
        if (::unlinkat(place->folder(), place->name().c_str(), 0) != 0) return failure(errno);
        Outcome outcome{true, 0, {}, false};
        // The count as the walk reached the file, just before its name went.
        outcome.otherNamesKeep = facts.links > 1;
        outcome.freed = outcome.otherNamesKeep ? 0 : facts.allocated;
        Trash::removeRecord(*place);
        return outcome;
    }
    if (facts.isMountRoot) return held(path);
    Outcome outcome = removeFolder(place->folder(), place->name(), path, facts);
    if (outcome.ok) Trash::removeRecord(*place);
    return outcome;
}

} // namespace zelvane::ItemRemoval
