#include "ZelvaneCore/DiskModel/SeenHardLinks.h"

#include <string>

namespace zelvane {

std::shared_ptr<LinkedFile> SeenHardLinks::sighting(const DirectoryEntry& entry, const FileNode::Ptr& folder,
                                                    FileCategory category, const FileClassifier::Clock& clock) {
    std::shared_ptr<LinkedFile> file;
    bool first = false;
    {
        std::lock_guard guard(lock_);
        auto& known = files_[{entry.device, entry.fileID}];
        first = !known;
        if (first) {
            known = std::make_shared<LinkedFile>();
            known->size = entry.allocatedSize;
            known->age = clock.age(entry.modified);
        }
        known->names.push_back({folder, std::string(entry.name), category});
        file = known;
    }
    folder->addLinkedFile(file);
    return first ? file : nullptr;
}

void SeenHardLinks::forgetNamedOnce() {
    for (auto& [key, file] : files_) {
        if (file->names.size() > 1) continue;
        if (const auto holder = file->holder.lock()) holder->forgetLinkedFile(*file);
        for (const auto& name : file->names) {
            if (const auto folder = name.folder.lock()) folder->forgetLinkedFile(*file);
        }
    }
}

} // namespace zelvane
