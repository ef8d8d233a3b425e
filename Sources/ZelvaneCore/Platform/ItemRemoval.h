// Removing an item for good or into the Trash without reaching past what the tree showed of
// it: never into another file system mounted at or below it (a bind mount of the same disk
// included), never through a symbolic link, never onto another device. A deletion done as
// root also proves that the item is still the very file the user confirmed.
#pragma once

#include "ZelvaneCore/Platform/ItemPlace.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvane::ItemRemoval {

using Identity = ItemPlace::Identity;
using Content = ItemPlace::Content;

// A file as it was read: where it lies, which file it was, and its content's figures.
struct ReadFile {
    std::string path;
    Identity identity;
    Content content;
    bool operator==(const ReadFile&) const = default;
};

// What an item must still be for a removal to touch it: the same file (device and inode) and,
// for a file chosen for its content (a copy among identical files), that content as it was
// read then, its length and last changes; a file written since is not what was chosen. Such a
// copy goes only while at least one of `keptCopies`, the copies that stay, is still the very
// file that was read: without one, its content would live on nowhere but in the Trash.
struct Expected {
    Identity identity;
    std::optional<Content> content;
    std::vector<ReadFile> keptCopies;
    Expected() = default;
    Expected(Identity identity, std::optional<Content> content = std::nullopt, std::vector<ReadFile> keptCopies = {})
        : identity(identity), content(content), keptCopies(std::move(keptCopies)) {}
};

struct Outcome {
    bool ok = false;
    int error = 0;         // errno of the step that failed
    std::string heldMount; // set when a file system mounted at or below the item kept it
    bool partly = false;   // some of the item was removed before the removal had to stop
    bool holdsTrash = false; // the item is the Trash it was to go into, or holds it
    bool inTrash = false;    // the item lies in one of the user's trashes already
    bool holdsOtherTrash = false; // the item is another of the user's trashes, or holds one
    // A file removed for good while other names (hard links) of it were left, which keep its
    // storage: its removal freed nothing. Only the last name to go frees a file's bytes. (A move
    // into the Trash frees nothing yet and keeps every name: it never sets this.)
    bool otherNamesKeep = false;
    // A copy chosen for its content (`error` ESTALE) that is no longer the file that was read,
    // or whose copies that were to stay are all gone or changed.
    bool contentChanged = false;
    bool keptCopiesChanged = false;
    // Why the home trash could not be used, as `Trash::Result` says it; the item is untouched.
    std::string trashRefusal {};
    // What the removal freed: the allocated bytes of each file whose last name it removed, the
    // way a scan counts them. None where nothing was measured (a move into the Trash frees
    // nothing yet).
    std::optional<std::int64_t> freed = std::nullopt;
    // Why the item is still there, in the user's words: "Holds another disk: PATH", "Changed
    // since it was chosen" when its path leads elsewhere now, "Changed since the search" and
    // "The copy kept is gone or changed since the search" for a copy chosen for its content,
    // "The Trash cannot be moved into itself", "A Trash cannot be moved into another Trash",
    // "Already in the Trash", "The Trash cannot be used: PATH does not exist", or the system's
    // text for the error.
    std::string reason() const;
    // Nothing was there to remove: the item, or a folder on its way, no longer exists.
    bool vanished() const { return !ok && !partly && heldMount.empty() && trashRefusal.empty() && error == ENOENT; }
};

// The mount points of this process's mount table, bind mounts included; empty when the
// table cannot be read.
std::vector<std::string> mountPoints();

// The first of `mountPoints` at `path` or inside it. The path's folder is taken with its
// symbolic links resolved, as the mount table names folders.
std::optional<std::string> mountWithin(const std::string& path, const std::vector<std::string>& mountPoints);

// The item at the absolute `path`, reached from "/" without following a symbolic link in any
// folder on the way (an item that is itself a link is the link); none otherwise.
std::optional<Identity> identify(const std::string& path);

// Why the item at `path` may not be removed as `expected` says, looked at without removing
// anything; none while it may.
std::optional<Outcome> refusal(const std::string& path, const Expected& expected);

// Moves the item into the Trash, unless it holds a mount point. The item is reached as
// `permanently` reaches it and moved by its name in the folder the walk opened. With
// `expected`, the item is only moved while it is still what that says.
Outcome toTrash(const std::string& path, const std::string& homeTrash, double now,
                const std::vector<std::string>& mountPoints, std::optional<Expected> expected = std::nullopt);

// Removes the item and everything in it. The path is walked from "/" without following a
// link; the item's contents are removed relative to folders opened the same way, and a
// folder on another device or mount stops the removal. A folder of any depth is removed with
// a few descriptors: only the folder being emptied is held open. With `expected`, the item is
// only touched while it is still what that says. An item right in a trash's `files` takes its
// record in `info` with it.
Outcome permanently(const std::string& path, const std::vector<std::string>& mountPoints,
                    std::optional<Expected> expected = std::nullopt);

} // namespace zelvane::ItemRemoval
