#include "ZelvaneCore/DiskModel/LinkedFile.h"

#include "ZelvaneCore/DiskModel/DiskScanner.h"

#include <algorithm>
#include <limits>

namespace zelvane {
namespace {

// Counts the file under `name` in `folder`, as a scan of the folder would list it now: a node
// of its own, unless the folder folds its smaller files and this one is no larger than any
// file it keeps as a node.
void countAt(const std::shared_ptr<LinkedFile>& file, const FileNode::Ptr& folder, const LinkedFile::Name& name) {
    FileNode::Ptr smaller;
    std::int64_t smallestKept = std::numeric_limits<std::int64_t>::max();
    for (const auto& child : folder->children) {
        if (child->kind == FileNode::Kind::smallFiles) smaller = child;
        if (child->kind == FileNode::Kind::file) smallestKept = std::min(smallestKept, child->size);
    }
    if (smaller && file->size < DiskScannerSettings{}.alwaysKeepFileSize && file->size <= smallestKept) {
        // Out and in again, so the folder and everything above it count the bytes too.
        smaller->detach();
        smaller->size += file->size;
        smaller->fileCount += 1;
        if (const auto* cells = smaller->breakdown()) {
            auto grown = *cells;
            grown[static_cast<std::size_t>(FileClassifier::cell(name.category, file->age))] += file->size;
            smaller->setBreakdown(grown);
        }
        smaller->reattach();
        file->holder = smaller;
        smaller->addLinkedFile(file);
        return;
    }
    auto node = FileNode::make(name.name, FileNode::Kind::file, file->size, 1);
    node->category = name.category;
    node->age = file->age;
    folder->adopt(node);
    file->holder = node;
    node->addLinkedFile(file);
}

} // namespace

void LinkedFile::itemRemoved(const FileNode::Ptr& item) {
    std::vector<std::shared_ptr<LinkedFile>> files;
    const auto gather = [&files](const FileNode& node) {
        for (auto& file : node.linkedFiles()) {
            if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(std::move(file));
        }
    };
    gather(*item);
    item->walkDescendants([&](const FileNode::Ptr& child, const FileNode&) {
        gather(*child);
        return FileNode::Visit::descend;
    });
    if (files.empty()) return;

    const FileNode::Ptr top = item->root();
    const FileNode* itemFolder = item->parent.peek();
    const auto liesInItem = [&](const FileNode& folder, const std::string& name) {
        if (item->isContainer()) return &folder == item.get() || folder.isDescendant(*item);
        return &folder == itemFolder && name == item->name;
    };
    for (const auto& file : files) {
        const auto holder = file->holder.lock();
        const bool countedInItem = holder && (holder == item || holder->isDescendant(*item));
        // A name whose folder no longer exists in memory has left the tree with it.
        std::erase_if(file->names, [&](const Name& name) {
            const auto folder = name.folder.lock();
            return !folder || liesInItem(*folder, name.name);
        });
        if (!countedInItem) continue;
        file->holder = nullptr;
        const auto left = std::find_if(file->names.begin(), file->names.end(), [&](const Name& name) {
            const auto folder = name.folder.lock();
            return folder && folder->root() == top;
        });
        if (left == file->names.end()) continue; // every other name lies outside the tree
        std::rotate(file->names.begin(), left, left + 1);
        countAt(file, file->names.front().folder.lock(), file->names.front());
    }
}

} // namespace zelvane
