// What a node dragged out of a chart carries, and the small card that follows the pointer.
// The canvas and the flow chart drag the hovered node the same way.
#pragma once

#include "ZelvaneCore/DiskModel/FileNode.h"

#include <QPixmap>

#include <memory>

class QMimeData;
class QWidget;

namespace zelvane {

class AppState;

namespace DragPreview {

// The hovered node's path as plain text, when it may be collected; otherwise nothing. Never a
// file URL: a file manager or the desktop's trash could act on one outside the collector's
// review and countdown.
std::unique_ptr<QMimeData> payload(const AppState& state);

// A folder's or file's symbol, name and size on a dark card; a 1 × 1 clear square for anything
// else (no node, folded small files, hidden space).
QPixmap pixmap(const FileNode* node, double devicePixelRatio);

// Drags the hovered node out of `source`; returns when the drop is over.
void start(QWidget* source, const AppState& state);

} // namespace DragPreview

} // namespace zelvane
