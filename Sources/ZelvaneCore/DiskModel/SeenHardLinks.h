// The files with several names (hard links) that one scan has met, shared by its walking threads:
// the first name met of each counts its bytes while the walk goes on, every name is remembered
// with its folder and its place in that folder's listing.
#pragma once

#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/DiskModel/LinkedFile.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

namespace zelvane {

class SeenHardLinks {
public:
    struct Sighting {
        LinkedFile* file = nullptr; // held here until the scan ends
        std::size_t name = 0;       // among the file's names
        bool counts = false;        // the first name met, which counts the file for now
        // Where the folder's listing puts the name, once it has been ranked.
        bool kept = true;
        std::uint32_t listed = 0;
    };

    // Notes one name of a file with several, met in `folder` and classed `category` there.
    Sighting sighting(const DirectoryEntry& entry, const FileNode::Ptr& folder, FileCategory category,
                      const FileClassifier::Clock& clock);

    // Where a folder's listing put the names noted in it, all at once: one wait for the lock a
    // folder rather than one a name.
    void placed(std::span<const Sighting> sightings);

    // Once the walk is over: the files met under more than one name.
    std::vector<std::shared_ptr<LinkedFile>> metUnderSeveralNames() const;

    // Once the walk is over: a file met under one name only leaves nothing to move its bytes
    // to, so the nodes that hold it forget it.
    void forgetNamedOnce();

private:
    struct Hash {
        std::size_t operator()(const DiskScanner::HardLinkKey& key) const noexcept {
            return std::hash<std::uint64_t>{}(key.fileID * 0x9E3779B97F4A7C15ull ^ key.device);
        }
    };

    std::mutex lock_;
    std::unordered_map<DiskScanner::HardLinkKey, std::shared_ptr<LinkedFile>, Hash> files_;
};

} // namespace zelvane
