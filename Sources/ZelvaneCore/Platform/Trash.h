// Moving files and folders to the desktop's Trash, as freedesktop.org's Trash
// standard lays it out: the home trash for items on the home trash's device, a
// per-user trash at the top of any other mounted volume. An item is either in a trash with
// its .trashinfo beside it, or exactly where it was.
#pragma once

#include "ZelvaneCore/Platform/ItemPlace.h"

#include <string>

namespace zelvane::Trash {

struct Result {
    bool ok = false;
    std::string trashedPath; // where the item now lies
    int error = 0;           // errno of the step that failed
    bool holdsTrash = false; // the item is the trash it would go into, or holds it
    bool inTrash = false;    // the item lies in one of the user's trashes: a trashed item, a record, or their folders
    bool holdsOtherTrash = false; // the item is another of the user's trashes than the one it would go into, or holds one
    // Why the home trash could not be reached or made, in the user's words ("PATH is a
    // symbolic link", "PATH does not exist"); empty for any other failure.
    std::string trashRefusal {};
};

// `homeTrash` is $XDG_DATA_HOME/Trash; `now` the deletion time in seconds since 1970. The item
// is reached from "/" without following a link, as `ItemPlace` reaches it. None of the user's
// trashes (the home trash, and `.Trash-UID` and `.Trash/UID` at the top of the item's volume),
// no folder holding one, and nothing that lies in one is ever moved. The home trash is
// written as every file below the home: no link followed from the home down (from the data
// folder down where that lies elsewhere), a home that does not exist never made, and what a
// root run makes there given to the home's owner.
Result move(const std::string& path, const std::string& homeTrash, double now);
// The item at `place`, moved by its name in its open folder: a path changed since the place
// was reached moves nothing else.
Result move(const ItemPlace& place, const std::string& homeTrash, double now);

// The home trash of this user: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
std::string homeTrash();

// Called once the item at `removed` is deleted for good. An item that lay right in the `files`
// folder of a trash of the user who owns that trash takes its record `info/NAME.trashinfo` with
// it, so no record is left naming what is gone. Root finds the trash by its owner too, so a
// user's trashed item that only root could delete loses its record as well.
void removeRecord(const ItemPlace& removed);

// A path written for a .trashinfo file: every byte but unreserved characters and "/" as %XX.
std::string encodedPath(const std::string& path);

} // namespace zelvane::Trash
