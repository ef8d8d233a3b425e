// Real files in a temporary folder, and a tree of them made the way a scan makes one: sizes
// are allocated bytes, symbolic links are files of their own, a hard-linked file appears once.
#pragma once

#include "Fixtures/TempFolder.h"
#include "ZelvaneCore/DiskModel/FileNode.h"

#include <cstdint>
#include <string>

namespace zelvane::fixtures {

// A temporary folder that tests fill with files, links and FIFOs by relative path.
class ScratchTree {
public:
    ScratchTree() : path_(folder_.path().string()) {}

    const std::string& path() const { return path_; }
    std::string at(const std::string& relative) const { return path_ + "/" + relative; }

    // Each makes the parent folders it needs and returns the full path.
    std::string write(const std::string& relative, const std::string& content) const;
    std::string symlink(const std::string& relative, const std::string& target) const;
    std::string hardLink(const std::string& relative, const std::string& existing) const;
    std::string fifo(const std::string& relative) const;
    void remove(const std::string& relative) const;

private:
    TempFolder folder_;
    std::string path_;
};

// Deterministic bytes that differ from seed to seed.
std::string noise(std::size_t length, std::uint32_t seed);

// The tree of `folder` as a scan would give it, its root's base path set to `folder`.
FileNode::Ptr scanLike(const std::string& folder);

} // namespace zelvane::fixtures
