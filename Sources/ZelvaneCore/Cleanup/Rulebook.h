// Fixed knowledge of what on a user's disk is well known to be deletable, and what deleting
// it costs. Works on a scanned tree only: names, kinds, sizes, ages and absolute paths.
#pragma once

#include "ZelvaneCore/Cleanup/HomeFolder.h"
#include "ZelvaneCore/DiskModel/FileNode.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane::Rulebook {

// Declaration order is the order of the presets in every result and on screen.
enum class PresetID : int { appCaches, buildData, packageCaches, dependencies, installers, largeOldFiles, backups };

inline constexpr std::array<PresetID, 7> allPresetIDs{
    PresetID::appCaches,  PresetID::buildData,     PresetID::packageCaches, PresetID::dependencies,
    PresetID::installers, PresetID::largeOldFiles, PresetID::backups};

std::optional<PresetID> presetIDFromRaw(int raw);
std::string_view title(PresetID id);
std::string_view summary(PresetID id);

enum class Verdict : std::uint8_t { safe, check };

struct Finding {
    FileNode::Ptr node;
    PresetID preset;
    Verdict verdict;
    std::string what;
    std::string consequence;
    bool isIdle = false; // a project's dependencies, in a project with no recent files
};

struct Preset {
    PresetID id;
    std::vector<Finding> findings;

    // A finding nested inside another finding of this preset adds nothing: its bytes are
    // already in the outer one, and deleting both frees them once.
    std::int64_t bytes() const;
    std::int64_t safeBytes() const;
};

inline constexpr std::int64_t minimumSize = 1'000'000;
inline constexpr std::int64_t largeFileSize = 250'000'000;

// What one node is, by the rule table, first match wins. No size threshold. A node in the
// home's real place is judged by its path named through the home as written, and the home
// and what lies below it are never a system place, whatever system tree holds them.
std::optional<Finding> classify(const FileNode::Ptr& node, const HomeFolder& home);

// Every finding of a tree, grouped into the presets that have any, at most `limit` each. The
// home's places are looked up under both its names, as the tree may name it either way.
std::vector<Preset> presets(const FileNode::Ptr& root, const HomeFolder& home, int limit);

// How many times, in this process, a project folder was searched for recent files to tell
// whether its dependencies are idle; the answer is kept until a tree changes.
std::uint64_t projectWalks();

} // namespace zelvane::Rulebook
