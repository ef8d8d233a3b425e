// The files with several names (hard links) that one scan has met, shared by its walking threads:
// the first name met of each counts its bytes, every name is remembered with its folder.
#pragma once

#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/DiskModel/LinkedFile.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace zelvane {

class SeenHardLinks {
public:
    // Notes one name of a file with several, met in `folder` and classed `category` there: the
    // file itself when this is the first name met, which counts it; none for every later one.
    std::shared_ptr<LinkedFile> sighting(const DirectoryEntry& entry, const FileNode::Ptr& folder,
                                         FileCategory category, const FileClassifier::Clock& clock);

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
