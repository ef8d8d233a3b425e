// A file with several names (hard links) that a scan met more than once. Which name a parallel
// walk meets first is a race, so once the walk is over the scan counts its bytes at the name
// whose full path comes first in byte order, where every scan of the same disk counts them.
// The other names are remembered with the folders they lie in, so that once the counted name is
// gone from the disk the bytes can move to a name that is left, where a fresh scan would count
// them. Only such files carry one: every other node of the tree pays nothing for it.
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
        // Where the folder's listing puts the file among all it lists, counted here or not: a
        // node of its own or folded into "smaller files", and its place among equal sizes. So
        // counting it here later gives the folder a scan that counted it here would have given.
        bool kept = true;
        std::uint32_t listed = 0;
    };

    std::int64_t size = 0; // allocated bytes, the same under every name
    AgeBucket age = AgeBucket::month;
    std::uint64_t device = 0;
    std::uint64_t fileID = 0;
    // Every name met in the tree. While `holder` lives, the first is the one counted: `holder`
    // is its file node or its folder's "smaller files" node.
    std::vector<Name> names;
    FileNode::Weak holder;

    // Counts the file at its name in `tree` whose full path comes first in byte order, moving
    // its bytes there from where they were counted; names whose folder is gone are forgotten.
    void countAtFirstName(FileNode& tree);
    // The same for each of `files`, as a scan settles them all at once.
    static void countEachAtFirstName(const std::vector<std::shared_ptr<LinkedFile>>& files, FileNode& tree);

    // `item` (a file or folder of a tree, which may already be out of it) is no longer on the
    // disk, nor anything in it: the names inside it are forgotten, and each file counted at one
    // of them is counted again at its first name left in the same tree, as a fresh scan would.
    static void itemRemoved(const FileNode::Ptr& item);

    // The files that `node` or anything below it has a part in, each once.
    static std::vector<std::shared_ptr<LinkedFile>> within(const FileNode& node);

    // A folder's contents replaced by a fresh scan of it: made before the old contents go, and
    // finished once the fresh ones are in. The names that lay in the old contents are forgotten,
    // the fresh scan's files join the tree's records of the same files, and a file the tree
    // counts at a name outside the folder is not counted in it a second time.
    class Replacement {
    public:
        Replacement(FileNode& folder, FileNode& fresh);
        void finish();

    private:
        FileNode& folder_;
        FileNode& fresh_;
        std::vector<std::shared_ptr<LinkedFile>> left_; // the tree's, counted outside or nowhere
        std::vector<std::shared_ptr<LinkedFile>> arriving_;
    };
};

} // namespace zelvane
