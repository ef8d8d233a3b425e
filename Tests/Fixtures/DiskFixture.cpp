/*
 * Fills a temporary folder with real files, links and FIFOs, and mirrors a folder on disk into a
 * tree of FileNode. The writing methods share prepared(), which turns a relative path into a full
 * one and creates its parents. scanLike() makes the root, and mirrorInto() descends from it with
 * one set of seen hard links for the whole walk.
 */
#include "Fixtures/DiskFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace zelvane::fixtures {

namespace {
std::string prepared(const ScratchTree& folder, const std::string& relative) {
    const std::string full = folder.at(relative);
    fs::create_directories(fs::path(full).parent_path());
    return full;
}
} // namespace

std::string ScratchTree::write(const std::string& relative, const std::string& content) const {
    const std::string full = prepared(*this, relative);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
}

std::string ScratchTree::symlink(const std::string& relative, const std::string& target) const {
    const std::string full = prepared(*this, relative);
    // The target is stored as given, so a relative one is resolved from the link's own folder and
    // it may point at nothing. hardLink() differs: its `existing` is relative to the scratch
    // folder and must be there.
    fs::create_symlink(target, full);
    return full;
}

std::string ScratchTree::hardLink(const std::string& relative, const std::string& existing) const {
    const std::string full = prepared(*this, relative);
    fs::create_hard_link(at(existing), full);
    return full;
}

std::string ScratchTree::fifo(const std::string& relative) const {
    const std::string full = prepared(*this, relative);
    if (::mkfifo(full.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO at " + full);
    return full;
}

void ScratchTree::remove(const std::string& relative) const { fs::remove_all(at(relative)); }

std::string noise(std::size_t length, std::uint32_t seed) {
    std::string bytes(length, '\0');
    // Xorshift started at zero yields only zeros; seed 0 leaves the first constant as the state.
    // Each step gives one byte, so for the same seed a shorter result is the beginning of a longer
    // one.
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(seed) * 0xBF58476D1CE4E5B9ull);
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state);
    }
    return bytes;
}

namespace {
void mirrorInto(const FileNode::Ptr& parent, const std::string& path, std::set<std::pair<dev_t, ino_t>>& seenLinks) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting fixes the order of the nodes and which name of a
    // hard-linked file is kept.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string full = path + "/" + name;
        struct stat info {};
        // lstat does not follow symbolic links, so a link to a folder above cannot make the walk
        // endless.
        if (::lstat(full.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            auto child = FileNode::make(name, FileNode::Kind::folder, 0, 0);
            parent->adopt(child);
            mirrorInto(child, full, seenLinks);
            continue;
        }
        // Inode numbers are unique only within a device, hence the pair. If a and b in one folder
        // are the same file, a is inserted and b is skipped.
        if (info.st_nlink > 1 && !seenLinks.insert({info.st_dev, info.st_ino}).second) continue;
        // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are
        // 4096 bytes, even for a file of one byte.
        parent->adopt(FileNode::make(name, FileNode::Kind::file, static_cast<std::int64_t>(info.st_blocks) * 512, 1));
    }
}
} // namespace

FileNode::Ptr scanLike(const std::string& folder) {
    // A trailing slash in `folder` would make filename() empty and leave the root without a name.
    auto root = FileNode::make(fs::path(folder).filename().string(), FileNode::Kind::folder, 0, 0);
    root->setBasePath(folder);
    std::set<std::pair<dev_t, ino_t>> seenLinks;
    mirrorInto(root, folder, seenLinks);
    return root;
}

} // namespace zelvane::fixtures
