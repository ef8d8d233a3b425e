// The node row's and free-space rows' texts, colours, bar and gestures.
#include "Zelvane/Report/NodeRow.h"

#include "Zelvane/Report/CollectedItemRow.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Theme.h"

#include <algorithm>

namespace zelvane {

namespace NodeRow {

QString icon(const FileNode& node) {
    switch (node.kind) {
    case FileNode::Kind::folder: return node.restricted && node.children.empty() ? "lock.fill" : "folder.fill";
    case FileNode::Kind::file: return "doc.fill";
    case FileNode::Kind::smallFiles: return "square.stack.3d.up.fill";
    case FileNode::Kind::hidden: return "eye.slash.fill";
    }
    return "doc.fill";
}

QString displayName(const FileNode& node) {
    switch (node.kind) {
    case FileNode::Kind::smallFiles: return QString::fromUtf8("smaller files\u2026");
    case FileNode::Kind::hidden: return QString::fromUtf8("hidden space\u2026");
    default: return displayText(node.name);
    }
}

bool isItalic(const FileNode& node) { return !node.isReal(); }

QColor dotColour(const FileNode& node, const std::unordered_map<const FileNode*, HSB>& ringColors) {
    const auto found = ringColors.find(&node);
    if (found == ringColors.end()) return QColor(255, 255, 255, 51);
    return Theme::colour(found->second);
}

double barWidth(std::int64_t size, std::int64_t total, double rowWidth) {
    const double share = double(std::max<std::int64_t>(size, 0)) * rowWidth / double(std::max<std::int64_t>(total, 1));
    return std::max(barMinimum, share);
}

QString dragText(const FileNode& node) {
    if (!node.isReal()) return {};
    const auto path = node.path();
    return path ? displayText(*path) : QString();
}

void click(AppState& state, const FileNode::Ptr& node) {
    if (!node) return;
    if (node->kind == FileNode::Kind::hidden) {
        state.setShowsSpaceSheet(true);
        return;
    }
    state.navigate(node);
}

void enter(AppState& state, const FileNode::Ptr& node) { state.setHovered(node); }

void leave(AppState& state, const FileNode::Ptr& node) {
    if (state.hovered() == node) state.setHovered(nullptr);
}

} // namespace NodeRow

namespace FreeSpaceRows {

std::vector<Row> rows(const VolumeInfo& volume) {
    std::vector<Row> made{{"free space", volume.free, false, {}}};
    if (volume.purgeable > purgeableThreshold) {
        made.push_back({QString::fromUtf8("purgeable space\u2026"), volume.purgeable, true,
                        "Space the system can reclaim on demand. Click for details."});
    }
    return made;
}

} // namespace FreeSpaceRows

} // namespace zelvane
