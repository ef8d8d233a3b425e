// The node row's and free-space rows' texts, colours, bar and gestures.
#include "Zelvane/Report/NodeRow.h"

#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QPainter>

#include <algorithm>

namespace zelvane {

namespace NodeRow {

// A restricted folder shows the lock only while it has no children; one whose children are partly
// known keeps the ordinary folder symbol. The switch has no default, so a compiler that checks
// enum switches can point out a newly added kind here.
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
    default: return ScreenText::name(node.name);
    }
}

bool isItalic(const FileNode& node) { return !node.isReal(); }

// The map is keyed by the node's address, so the lookup needs the very object the chart coloured;
// an equal copy gets the fallback. That fallback is white at alpha 51 of 255, which is 0.2.
QColor dotColour(const FileNode& node, const std::unordered_map<const FileNode*, HSB>& ringColors) {
    const auto found = ringColors.find(&node);
    if (found == ringColors.end()) return QColor(255, 255, 255, 51);
    return Theme::colour(found->second);
}

// A negative size counts as 0 and a total below 1 as 1, so the division is always defined. Size 50
// of total 200 in a row 280 wide gives 70; size 0 gives the minimum of 4. The result has no upper
// limit, so the caller has to cap it, as paint() does.
double barWidth(std::int64_t size, std::int64_t total, double rowWidth) {
    const double share = double(std::max<std::int64_t>(size, 0)) * rowWidth / double(std::max<std::int64_t>(total, 1));
    return std::max(barMinimum, share);
}

QString dragText(const FileNode& node) {
    if (!node.isReal()) return {};
    const auto path = node.path();
    // Taken by other programs for the path itself: every character kept, not shown visibly.
    return path ? QString::fromUtf8(path->data(), qsizetype(path->size())) : QString();
}

// A null node is ignored. Hidden space is turned aside before navigate(); every other kind is
// handed on, files and the smaller-files node included.
void click(AppState& state, const FileNode::Ptr& node) {
    if (!node) return;
    if (node->kind == FileNode::Kind::hidden) {
        state.setShowsSpaceSheet(true);
        return;
    }
    state.navigate(node);
}

void enter(AppState& state, const FileNode::Ptr& node) { state.setHovered(node); }

// The pointer may reach the next row before the old one hears that it left. After enter A, enter
// B, leave A, the hovered node is B, so A's late call must not clear it.
void leave(AppState& state, const FileNode::Ptr& node) {
    if (state.hovered() == node) state.setHovered(nullptr);
}

QFont font(bool italic) {
    QFont made = Typography::system(13);
    made.setItalic(italic);
    return made;
}

void paint(QPainter& painter, const QRectF& rect, const FileNode& node, std::int64_t total, bool hovered,
           const QColor& dot) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovered) Paint::card(painter, rect, 6, QColor(255, 255, 255, 15));
    // Capped at the row's width, since barWidth() can exceed it: size 10 with total 0 in a row 280
    // wide gives 2800 there and 280 here.
    const double bar = std::min(rect.width(), barWidth(node.size, total, rect.width()));
    Paint::card(painter, QRectF(rect.left(), rect.top(), bar, rect.height()), 6, QColor(255, 255, 255, hovered ? 33 : 11));
    double x = rect.left() + padding;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(QPointF(x + 4.5, rect.center().y()), 4.5, 4.5);
    x += 9 + 9;
    Paint::symbol(painter, QRectF(x, rect.top(), 16, rect.height()), icon(node), 12, Theme::secondary());
    x += 16 + 9;
    // The size is measured before the name is drawn because it takes its full width at the right
    // and the name gets what is left. In a row from 0 to 280 with a size 50 wide, the size starts
    // at 221, the name at 52, and the name has 221 - 8 - 52 = 161.
    const QString size = ScreenText::bytes(node.size);
    const double sizeWidth = Typography::equalDigitsWidth(size, QFontMetricsF(font()));
    const double sizeLeft = rect.right() - padding - sizeWidth;
    Paint::line(painter, QRectF(sizeLeft, rect.top(), sizeWidth, rect.height()), size, font(), Theme::secondary(),
                Qt::AlignRight | Qt::AlignVCenter, Qt::ElideNone, true);
    // The lower limit of 0 keeps the rectangle from getting a negative width when a narrow row
    // leaves the name no room. The elision in the middle keeps both the start and the end of a
    // long name readable.
    Paint::line(painter, QRectF(x, rect.top(), std::max(0.0, sizeLeft - 8 - x), rect.height()), displayName(node),
                font(isItalic(node)), Theme::label(), Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
    painter.restore();
}

} // namespace NodeRow

namespace FreeSpaceRows {

// The free space row is there whatever its byte count. The purgeable row needs strictly more than
// the threshold: exactly 67,108,864 bytes adds none. It is also the only one marked as opening the
// space sheet.
std::vector<Row> rows(const VolumeInfo& volume) {
    std::vector<Row> made{{"free space", volume.free, false, {}}};
    if (volume.purgeable > purgeableThreshold) {
        made.push_back({QString::fromUtf8("purgeable space\u2026"), volume.purgeable, true,
                        "Space the system can reclaim on demand. Click for details."});
    }
    return made;
}

void paint(QPainter& painter, const QRectF& rect, const Row& row) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    double x = rect.left() + NodeRow::padding;
    painter.setPen(QPen(Theme::secondary(), 1));
    painter.setBrush(Qt::NoBrush);
    // A radius of 4 plus half of the 1 wide pen reaches 4.5, so the outline is as large as the
    // filled dot of a node row and lines up with it.
    painter.drawEllipse(QPointF(x + 4.5, rect.center().y()), 4, 4);
    // No icon follows the dot, so the label starts 27 from the row's left edge, where a node row
    // has its symbol.
    x += 9 + 9;
    const QString bytes = ScreenText::bytes(row.bytes);
    const double bytesWidth = Typography::equalDigitsWidth(bytes, QFontMetricsF(NodeRow::font()));
    const double bytesLeft = rect.right() - NodeRow::padding - bytesWidth;
    Paint::line(painter, QRectF(x, rect.top(), std::max(0.0, bytesLeft - 8 - x), rect.height()), row.label,
                NodeRow::font(true), Theme::secondary());
    Paint::line(painter, QRectF(bytesLeft, rect.top(), bytesWidth, rect.height()), bytes, NodeRow::font(),
                Theme::secondary(), Qt::AlignRight | Qt::AlignVCenter, Qt::ElideNone, true);
    painter.restore();
}

} // namespace FreeSpaceRows

} // namespace zelvane
