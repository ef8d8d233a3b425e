// Trees generated for the benchmarks: random folders of many sizes, one wide flat folder,
// and the fullest layout the sunburst can make. The same seed gives the same tree every run.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/Layout/SunburstLayout.h"

#include <algorithm>
#include <array>
#include <deque>
#include <random>
#include <string>

namespace zelvane::bench {

inline constexpr std::array<AgeBucket, 4> ages{AgeBucket::month, AgeBucket::year, AgeBucket::threeYears, AgeBucket::older};

inline FileNode::Ptr randomFile(std::mt19937_64& rng, int index) {
    // Sizes spread over many orders of magnitude, as on a real disk.
    const int magnitude = static_cast<int>(rng() % 31);
    const std::int64_t size = 1 + static_cast<std::int64_t>(rng() % (std::uint64_t{1} << magnitude));
    auto node = FileNode::make("file" + std::to_string(index), FileNode::Kind::file, size, 1);
    node->category = static_cast<FileCategory>(rng() % 10);
    node->age = ages[rng() % 4];
    return node;
}

// Rolls sizes up and orders children largest first. adopt() would do the same one child at
// a time, which costs quadratic time in a folder of a hundred thousand files.
inline void finish(FileNode& folder) {
    if (folder.kind != FileNode::Kind::folder) return;
    folder.size = 0;
    folder.fileCount = 0;
    for (const auto& child : folder.children) {
        finish(*child);
        folder.size += child->size;
        folder.fileCount += child->fileCount;
    }
    std::stable_sort(folder.children.begin(), folder.children.end(),
                     [](const FileNode::Ptr& a, const FileNode::Ptr& b) { return a->size > b->size; });
}

inline FileNode::Ptr newFolder(std::string name) { return FileNode::make(std::move(name), FileNode::Kind::folder, 0, 0); }

inline FileNode::Ptr newRoot(const std::string& path) {
    auto root = newFolder(path == "/" ? path : path.substr(path.rfind('/') + 1));
    root->setBasePath(path);
    return root;
}

inline void add(const FileNode::Ptr& folder, FileNode::Ptr child) {
    child->parent = folder;
    folder->children.push_back(std::move(child));
}

// Folders of 2 to 40 entries, about a quarter of them folders, filled breadth first.
inline FileNode::Ptr randomTree(int nodeCount) {
    std::mt19937_64 rng(20261216);
    auto root = newRoot("/");
    std::deque<FileNode::Ptr> open{root};
    int made = 1;
    while (made < nodeCount && !open.empty()) {
        auto folder = open.front();
        open.pop_front();
        const int entries = 2 + static_cast<int>(rng() % 39);
        folder->children.reserve(folder->children.size() + static_cast<std::size_t>(entries));
        for (int i = 0; i < entries && made < nodeCount; ++i, ++made) {
            if (rng() % 4 == 0) {
                auto sub = newFolder("folder" + std::to_string(made));
                add(folder, sub);
                open.push_back(sub);
            } else {
                add(folder, randomFile(rng, made));
            }
        }
        if (open.empty()) open.push_back(folder); // keep growing until the count is reached
    }
    finish(*root);
    return root;
}

inline FileNode::Ptr flatFolder(int files) {
    std::mt19937_64 rng(7);
    auto root = newRoot("/flat");
    for (int i = 0; i < files; ++i) add(root, randomFile(rng, i));
    finish(*root);
    return root;
}

// The most slices a layout can hold: 330 equal top folders, just wide enough for slices of
// their own, each a chain of folders down past the fifth ring over about 3,000 files.
inline FileNode::Ptr fullRings(int files) {
    std::mt19937_64 rng(11);
    auto root = newRoot("/full");
    constexpr int tops = 330;
    for (int t = 0; t < tops; ++t) {
        auto folder = newFolder("top" + std::to_string(t));
        add(root, folder);
        for (int level = 1; level < SunburstLayout::maxDepth; ++level) {
            auto sub = newFolder("level" + std::to_string(level));
            add(folder, sub);
            folder = sub;
        }
        for (int i = 0; i < files / tops; ++i) {
            auto f = FileNode::make("file" + std::to_string(i), FileNode::Kind::file, 4096, 1);
            f->age = ages[rng() % 4];
            add(folder, std::move(f));
        }
    }
    finish(*root);
    return root;
}

} // namespace zelvane::bench
