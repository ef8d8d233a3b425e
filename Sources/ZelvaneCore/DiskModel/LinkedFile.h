// A file with several names (hard links) that a scan met more than once. The scan counts its
// bytes once, at the first name it meets; the other names are remembered with the folders they
// lie in, so that once the counted name is gone from the disk the bytes can move to a name that
// is left, where a fresh scan would count them. Only such files carry one: every other node of
// the tree pays nothing for it.
#pragma once

#include "ZelvaneCore/DiskModel/Classification.h"
#include "ZelvaneCore/DiskModel/FileNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelvane {

struct LinkedFile : std::enable_shared_from_this<LinkedFile> {
    struct Name {
        FileNode::Weak folder;
        std::string name;
        // How the scan classed the file under this name in this folder.
        FileCategory category = FileCategory::other;
    };

    std::int64_t size = 0; // allocated bytes, the same under every name
    AgeBucket age = AgeBucket::month;
    // Every name met in the tree, in the order met. While `holder` lives, the first is the one
    // counted: `holder` is its file node or its folder's "smaller files" node.
    std::vector<Name> names;
    FileNode::Weak holder;

    // `item` (a file or folder of a tree, which may already be out of it) is no longer on the
    // disk, nor anything in it: the names inside it are forgotten, and each file counted at one
    // of them is counted again at its first name left in the same tree, as a fresh scan would.
    static void itemRemoved(const FileNode::Ptr& item);
};

} // namespace zelvane
