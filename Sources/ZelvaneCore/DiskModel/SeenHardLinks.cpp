/*
 * Keeps one shared record per device and file ID, to which each sighting adds a name. Walking
 * threads note names as they meet them, then report where the folder's listing put them. After the
 * walk, the records with several names are collected and the rest are dropped from the nodes that
 * refer to them.
 */
#include "ZelvaneCore/DiskModel/SeenHardLinks.h"

#include <string>

namespace zelvane {

SeenHardLinks::Sighting SeenHardLinks::sighting(const DirectoryEntry& entry, const FileNode::Ptr& folder,
                                                FileCategory category, const FileClassifier::Clock& clock) {
    Sighting seen;
    std::shared_ptr<LinkedFile> file;
    {
        std::lock_guard guard(lock_);
        // A new key gets a null pointer here, which is how the first name is recognised.
        auto& known = files_[{entry.device, entry.fileID}];
        seen.counts = !known;
        if (seen.counts) {
            known = std::make_shared<LinkedFile>();
            known->size = entry.allocatedSize;
            known->age = clock.age(entry.modified);
            known->device = entry.device;
            known->fileID = entry.fileID;
        }
        // Taken before the append, so it is the new name's own index: 0 for the first, 1 for the
        // second.
        seen.name = known->names.size();
        known->names.push_back({folder, std::string(entry.name), category});
        file = known;
    }
    seen.file = file.get();
    folder->addLinkedFile(std::move(file));
    return seen;
}

void SeenHardLinks::placed(std::span<const Sighting> sightings) {
    if (sightings.empty()) return;
    // Another thread may be adding a name to the same file.
    std::lock_guard guard(lock_);
    for (const auto& sighting : sightings) {
        auto& name = sighting.file->names[sighting.name];
        name.kept = sighting.kept;
        name.listed = sighting.listed;
    }
}

// Takes no lock, so no thread may still be noting names.
std::vector<std::shared_ptr<LinkedFile>> SeenHardLinks::metUnderSeveralNames() const {
    std::vector<std::shared_ptr<LinkedFile>> several;
    for (const auto& [key, file] : files_) {
        if (file->names.size() > 1) several.push_back(file);
    }
    return several;
}

void SeenHardLinks::forgetNamedOnce() {
    for (auto& [key, file] : files_) {
        if (file->names.size() > 1) continue;
        // The holder and the name's folder are weak references, so either may be gone by now.
        if (const auto holder = file->holder.lock()) holder->forgetLinkedFile(*file);
        for (const auto& name : file->names) {
            if (const auto folder = name.folder.lock()) folder->forgetLinkedFile(*file);
        }
    }
}

} // namespace zelvane
