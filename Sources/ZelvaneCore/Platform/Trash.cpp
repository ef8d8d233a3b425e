#include "ZelvaneCore/Platform/Trash.h"

#include "ZelvaneCore/Platform/HeldFolder.h"
#include "ZelvaneCore/Text/PathText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvane::Trash {
namespace {

// Something else in a folder's place, a link included, is said as such ("Not a directory"),
// not as "File exists".
bool makeFolder(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

// A trash on a shared volume we may use: a real folder of our own (made when missing), never
// a link, with its two folders in it.
// Gives the system's reason when it cannot be used: why the folder could not be made, or
// "Not a directory" for a link or file in its place, "Permission denied" for someone else's.
int claimVolumeTrash(const std::string& trash) {
    struct stat info {};
    if (::lstat(trash.c_str(), &info) != 0) {
        if (errno != ENOENT || ::mkdir(trash.c_str(), 0700) != 0 || ::lstat(trash.c_str(), &info) != 0) return errno;
    }
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    if (info.st_uid != ::getuid()) return EACCES;
    for (const char* inside : {"/files", "/info"}) {
        errno = 0;
        if (!makeFolder(trash + inside, 0700)) return errno != 0 && errno != EEXIST ? errno : ENOTDIR;
    }
    return 0;
}

// `.Trash/UID` counts only where the administrator made the shared folder as the standard asks:
// a real folder with the sticky bit, where anyone may make a folder but no one remove another's.
bool hasSharedTrash(const std::string& base) {
    struct stat shared {};
    return ::lstat((base + "/.Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX);
}

// A trash on another volume: $topdir/.Trash/$uid when the administrator made a shared one
// (a real folder with the sticky bit), else $topdir/.Trash-$uid of our own. Never a trash
// someone else owns or a link pretending to be one: in a shared trash anyone may have made
// our folder first.
// Empty when the volume has no trash for us, with `error` saying why.
std::string volumeTrash(const std::string& top, int& error) {
    const std::string uid = std::to_string(::getuid());
    const std::string base = top == "/" ? "" : top;
    if (hasSharedTrash(base)) {
        const std::string mine = base + "/.Trash/" + uid;
        if (claimVolumeTrash(mine) == 0) return mine;
    }
    const std::string own = base + "/.Trash-" + uid;
    error = claimVolumeTrash(own);
    return error == 0 ? own : std::string{};
}

// The longest a name may be with ".trashinfo" after it and `suffix` after the name, cut
// before a character rather than inside one.
std::string fittingName(const std::string& name, const std::string& suffix, std::size_t limit) {
    static constexpr std::size_t extension = sizeof ".trashinfo" - 1;
    if (name.size() + suffix.size() + extension <= limit || limit <= suffix.size() + extension) return name + suffix;
    const std::size_t keep = limit - extension - suffix.size();
    std::size_t cut = keep;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut > 0 ? cut : keep) + suffix;
}

std::string dateText(double now) {
    const std::time_t seconds = static_cast<std::time_t>(now);
    std::tm local {};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Whether `item` is the folder `folder` is open on or one of the folders above it, followed up
// to "/" through "..": a trash that lies in the item cannot take it in.
bool liesWithin(int folder, const ItemPlace::Identity& item) {
    int here = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (here < 0) return false;
    struct stat facts {};
    bool within = false;
    while (::fstat(here, &facts) == 0) {
        if (static_cast<std::uint64_t>(facts.st_dev) == item.device && static_cast<std::uint64_t>(facts.st_ino) == item.inode) {
            within = true;
            break;
        }
        const int up = ::openat(here, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat above {};
        const bool top = up < 0 || ::fstat(up, &above) != 0 || (above.st_dev == facts.st_dev && above.st_ino == facts.st_ino);
        ::close(here);
        here = up;
        if (top) break;
    }
    if (here >= 0) ::close(here);
    return within;
}

ItemPlace::Identity identityOf(const struct stat& facts) {
    return {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
}

// Whether the folder `folder` is open on is the trash that holds the folder `files` is open
// on, or lies inside that trash.
bool liesInTrash(int folder, int files) {
    const int trash = ::openat(files, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (trash < 0) return false;
    struct stat facts {};
    const bool known = ::fstat(trash, &facts) == 0;
    ::close(trash);
    return known && liesWithin(folder, identityOf(facts));
}

// The folder at `path` itself, never a link in its place; none where there is no folder.
std::optional<ItemPlace::Identity> folderAt(const std::string& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) return std::nullopt;
    return identityOf(facts);
}

// Whether the folder at `path` (not a link) is `item` or lies inside it.
bool folderLiesWithin(const std::string& path, const ItemPlace::Identity& item) {
    const int folder = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return false;
    const bool within = liesWithin(folder, item);
    ::close(folder);
    return within;
}

// Where the trashes of the user `uid` lie that an item of the volume at `top` may lie in: the
// home trash, and the volume's own `.Trash-UID` and, in a shared `.Trash`, `UID`. Every one of
// them counts, whichever the next item of that volume would go into.
std::vector<std::string> trashesOf(uid_t uid, const std::string& homeTrash, const std::string& top) {
    const std::string base = top == "/" ? "" : top;
    const std::string id = std::to_string(uid);
    std::vector<std::string> trashes{homeTrash, base + "/.Trash-" + id};
    if (hasSharedTrash(base)) trashes.push_back(base + "/.Trash/" + id);
    return trashes;
}

// The home trash of the user `uid`: ours where the environment puts it; another user's (whose
// item root deletes, with root's own environment) where the user database puts that home.
std::string homeTrashOf(uid_t uid) {
    if (uid == ::getuid()) return homeTrash();
    passwd entry {};
    passwd* found = nullptr;
    std::vector<char> buffer(16 * 1024);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return {};
    return std::string(found->pw_dir) + "/.local/share/Trash";
}

// The device of the nearest folder that exists on `way` down to `last`, where a link below the
// way's base ends the way: the trash would be refused there, so the item is the home trash's.
dev_t deviceOnTheWay(const HeldFolder::Way& way, const std::string& last) {
    std::string existing = way.base;
    struct stat status {};
    while (::stat(existing.c_str(), &status) != 0 && existing != "/") existing = PathText::deletingLastPathComponent(existing);
    if (existing != way.base) return status.st_dev;
    std::vector<std::string> names = way.below;
    names.push_back(last);
    for (const std::string& name : names) {
        existing = existing == "/" ? "/" + name : existing + "/" + name;
        struct stat next {};
        if (::lstat(existing.c_str(), &next) != 0 || !S_ISDIR(next.st_mode)) break;
        status = next;
    }
    return status.st_dev;
}

// The home trash could not be reached: the error, and why in the user's words.
Result refused(const HeldFolder::Refusal& refusal) {
    const int error = refusal.kind == HeldFolder::Refusal::Kind::link        ? ELOOP
                      : refusal.kind == HeldFolder::Refusal::Kind::notFolder ? ENOTDIR
                                                                             : refusal.error;
    Result result{false, {}, error};
    result.trashRefusal = refusal.reason();
    return result;
}

} // namespace

std::string encodedPath(const std::string& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string homeTrash() { return PathText::dataFolder() + "/Trash"; }

void removeRecord(const ItemPlace& removed) {
    struct stat files {}, trash {}, filesInTrash {};
    if (::fstat(removed.folder(), &files) != 0) return;
    const int trashFolder = ::openat(removed.folder(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (trashFolder < 0) return;
    // The item's folder must be the trash's `files`, not a folder of that name further down.
    bool recorded = ::fstat(trashFolder, &trash) == 0 &&
                    ::fstatat(trashFolder, "files", &filesInTrash, AT_SYMLINK_NOFOLLOW) == 0 &&
                    identityOf(filesInTrash) == identityOf(files);
    if (recorded) {
        const auto trashes = trashesOf(trash.st_uid, homeTrashOf(trash.st_uid), removed.volumeTop());
        recorded = std::any_of(trashes.begin(), trashes.end(),
                               [&](const std::string& path) { return folderAt(path) == identityOf(trash); });
    }
    const int info = recorded ? ::openat(trashFolder, "info", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    ::close(trashFolder);
    if (info < 0) return;
    // Only a record: an item without one leaves whatever else bears that name alone. A record
    // that cannot go is left to the file manager, which drops records naming nothing; the item
    // itself is gone either way.
    const std::string record = removed.name() + ".trashinfo";
    struct stat facts {};
    if (::fstatat(info, record.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(facts.st_mode))
        ::unlinkat(info, record.c_str(), 0);
    ::close(info);
}

Result move(const std::string& path, const std::string& homeTrashPath, double now) {
    int error = 0;
    const auto place = ItemPlace::reach(path, error);
    if (!place) return {false, {}, error != 0 ? error : EINVAL};
    return move(*place, homeTrashPath, now);
}

Result move(const ItemPlace& place, const std::string& homeTrashPath, double now) {
    const std::string& path = place.path();
    const auto device = static_cast<dev_t>(place.item().identity.device);

    // The home trash serves the items on its own device; any other volume has its own trash.
    // The home trash's device is that of its nearest existing folder: an item there goes to the
    // home trash or nowhere. It is written as every file of ours below the home is: no link
    // followed, nothing made above a home that does not exist, and what root makes given to the
    // home's owner.
    std::string recordedPath = path;
    const auto way = HeldFolder::wayTo(PathText::deletingLastPathComponent(homeTrashPath), PathText::homeFolder(), 0, true);
    const std::string trashName(PathText::lastPathComponent(homeTrashPath));
    const bool inHome = deviceOnTheWay(way, trashName) == device;
    std::optional<HeldFolder> filesFolder, infoFolder;
    if (inHome) {
        auto data = HeldFolder::reach(way);
        if (!data.folder) return refused(data.refusal);
        auto trash = data.folder->inside(trashName, true, 0700);
        if (!trash.folder) return refused(trash.refusal);
        for (auto [name, held] : {std::pair{"files", &filesFolder}, std::pair{"info", &infoFolder}}) {
            auto inside = trash.folder->inside(name, true, 0700);
            if (!inside.folder) return refused(inside.refusal);
            *held = std::move(inside.folder);
        }
    } else {
        const std::string& top = place.volumeTop();
        int refusal = 0;
        const std::string trash = volumeTrash(top, refusal);
        if (trash.empty()) return {false, {}, refusal != 0 ? refusal : EIO};
        if (top != "/") recordedPath = path.substr(top.size() + 1); // relative to the volume
        // A volume's trash is never reached through a link.
        for (auto [name, held] : {std::pair{"files", &filesFolder}, std::pair{"info", &infoFolder}}) {
            auto inside = HeldFolder::reach(trash, {name}, HeldFolder::Making::nothing);
            if (!inside.folder) {
                const bool failed = inside.refusal.kind == HeldFolder::Refusal::Kind::failed;
                return {false, {}, failed ? inside.refusal.error : ENOTDIR};
            }
            *held = std::move(inside.folder);
        }
    }
    const int filesDescriptor = filesFolder->descriptor();
    const std::string& files = filesFolder->path();
    const HeldFolder& info = *infoFolder;
    // Moving the Trash, or a folder that holds it, into the Trash would put a folder inside
    // itself: the system refuses with no more than "Invalid argument", so it is said here.
    if (liesWithin(filesDescriptor, place.item().identity)) return {false, {}, EINVAL, true};
    // Nor does anything in the Trash go into it again: a trashed item would lose its record to
    // a new one, and the records folder would take every record with it.
    if (liesInTrash(place.folder(), filesDescriptor)) return {false, {}, EINVAL, false, true};
    // Nor into it from any other of the user's trashes, nor another trash of theirs, or a folder
    // holding one: the records would come apart from their items, a record becoming a trashed
    // file and an item recorded as coming from a trash.
    for (const std::string& trash : trashesOf(::getuid(), homeTrashPath, place.volumeTop())) {
        const auto folder = folderAt(trash);
        if (folder && liesWithin(place.folder(), *folder)) return {false, {}, EINVAL, false, true};
        if (folderLiesWithin(trash, place.item().identity)) {
            Result refused{false, {}, EINVAL};
            refused.holdsOtherTrash = true;
            return refused;
        }
    }
    const long longest = ::pathconf(info.path().c_str(), _PC_NAME_MAX);
    const std::size_t limit = longest > 0 ? static_cast<std::size_t>(longest) : 255;

    // Claim a name by creating its .trashinfo exclusively, then move the item under that name.
    const std::string& name = place.name();
    const std::string record = "[Trash Info]\nPath=" + encodedPath(recordedPath) + "\nDeletionDate=" + dateText(now) + "\n";
    for (int attempt = 1; attempt < 10'000; ++attempt) {
        const std::string candidate = fittingName(name, attempt == 1 ? "" : "." + std::to_string(attempt), limit);
        const std::string recordName = candidate + ".trashinfo";
        if (const int error = info.create(recordName, record, 0600)) {
            if (error == EEXIST) continue;
            return {false, {}, error};
        }
        const std::string destination = files + "/" + candidate;
        // The move itself refuses a name already taken, so an item another program put there
        // without its record, even a moment ago, is never replaced. It goes from the folder the
        // walk opened, so a folder on the way swapped since then moves nothing.
        int moved = ::renameat2(place.folder(), name.c_str(), filesDescriptor, candidate.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL) { // a file system that cannot refuse: look first
            struct stat taken {};
            if (::fstatat(filesDescriptor, candidate.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
                errno = EEXIST;
            } else {
                moved = ::renameat(place.folder(), name.c_str(), filesDescriptor, candidate.c_str());
            }
        }
        if (moved == 0) return {true, destination, 0};
        const int error = errno;
        info.remove(recordName);
        if (error == EEXIST) continue; // an item without its record holds the name: try the next one
        return {false, {}, error};
    }
    return {false, {}, EEXIST};
}

} // namespace zelvane::Trash
