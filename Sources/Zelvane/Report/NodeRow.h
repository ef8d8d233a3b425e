// The rows of the sidebar's file list: one child of the current folder with its chart colour,
// icon, name, size and share bar, and at a disk's root the free and purgeable space rows. Plain
// operations here; the list's delegate paints them and the list carries their gestures.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"
#include "ZelvaneCore/DiskModel/Volumes.h"
#include "ZelvaneCore/Layout/HSB.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <unordered_map>
#include <vector>

class QMimeData;
class QPainter;

namespace zelvane {

class AppState;

namespace NodeRow {

inline constexpr double height = 27;
inline constexpr double padding = 9;
inline constexpr double barMinimum = 4;

QString icon(const FileNode& node);
// "smaller files…" and "hidden space…" for the synthetic nodes (shown in italics).
QString displayName(const FileNode& node);
bool isItalic(const FileNode& node);
// The chart slice's colour for a node of the top ring, else white at 0.2.
QColor dotColour(const FileNode& node, const std::unordered_map<const FileNode*, HSB>& ringColors);
// The share bar: size × row width ÷ total, never below 4 points.
double barWidth(std::int64_t size, std::int64_t total, double rowWidth);
// What a drag carries: the node's path as plain text, empty when it has none.
QString dragText(const FileNode& node);
// A click: hidden space opens the space sheet; anything else walks into it where it can.
void click(AppState& state, const FileNode::Ptr& node);
// The pointer entering and leaving: leaving clears only this row's own node.
void enter(AppState& state, const FileNode::Ptr& node);
void leave(AppState& state, const FileNode::Ptr& node);

// The rows' text: the system font at 13 points, italic for the synthetic nodes.
QFont font(bool italic = false);
// One row in `rect` (exactly `height` tall): hover fill, share bar, dot, icon, name and size.
void paint(QPainter& painter, const QRectF& rect, const FileNode& node, std::int64_t total, bool hovered,
           const QColor& dot);

} // namespace NodeRow

namespace FreeSpaceRows {

inline constexpr double height = 25;
inline constexpr std::int64_t purgeableThreshold = 67'108'864; // 64 MiB

struct Row {
    QString label;
    std::int64_t bytes = 0;
    bool opensSpaceSheet = false;
    QString tooltip;
};

std::vector<Row> rows(const VolumeInfo& volume);
// One row in `rect`: an outlined dot, the label in italics and the byte count, all secondary.
void paint(QPainter& painter, const QRectF& rect, const Row& row);

} // namespace FreeSpaceRows

} // namespace zelvane
