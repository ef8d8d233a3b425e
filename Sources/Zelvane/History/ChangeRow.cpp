// The change row: painted in one piece, hovering and clicking only while its item exists.
#include "Zelvane/History/ChangeRow.h"

#include "Zelvane/History/HistoryView.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/Visualization/NodeMenu.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace zelvane {
namespace {

constexpr double horizontalPadding = 8;
constexpr double verticalPadding = 6;
constexpr double spacing = 8;
constexpr double iconWidth = 14;

QFont nameFont() { return Typography::system(12, QFont::Medium); }
QFont smallFont() { return Typography::system(10); }

} // namespace

// Either signal can change what the row shows: navigation may bring another tree, and the hovered
// node decides the background. The first call sets the tooltip before any signal arrives.
ChangeRow::ChangeRow(AppState& state, ScanChange change, QWidget* parent)
    : QWidget(parent), state_(state), change_(std::move(change)) {
    setAccessibleName(ScreenText::name(PathText::lastPathComponent(change_.path)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    follow();
    connect(&state_.navigation(), &NavigationState::changed, this, &ChangeRow::follow);
    connect(&state_.navigation(), &NavigationState::hoveredChanged, this, &ChangeRow::follow);
}

void ChangeRow::follow() {
    // The tooltip says what a click would do now, not what it did when the row was built.
    setToolTip(tooltip(node() != nullptr));
    update();
}

// Only weak pointers are kept, so a row never holds a closed tree in memory. A miss is remembered
// too: an empty found_ stays the answer until the root or the revision changes.
FileNode::Ptr ChangeRow::node() const {
    const ScanSession* source = state_.active();
    const FileNode::Ptr root = source ? source->root() : nullptr;
    if (!root) return nullptr;
    // A walk down the path for every paint of every row would add up; the answer holds until
    // any tree changes.
    const std::uint64_t revision = FileNode::revision();
    // Both parts are needed: the active session can switch to another root while the revision
    // stands still, and a tree can change under the same root. An expired root locks to null and
    // so forces a new lookup.
    if (lookedUpIn_.lock() != root || lookedUpAt_ != revision) {
        found_ = root->node(change_.path);
        lookedUpIn_ = root;
        lookedUpAt_ = revision;
    }
    return found_.lock();
}

// The order matters: removal is tested first, so 5 to 0 gives the trash and 0 to 5 the plus. Only
// when both sizes are non-zero does the sign of the change pick the arrow, and a change of zero
// points down.
QString ChangeRow::icon(const ScanChange& change) {
    if (change.after == 0) return "trash";
    if (change.before == 0) return "plus.circle";
    return change.delta() >= 1 ? "arrow.up.right" : "arrow.down.right";
}

// Tests removal first, as icon does, so the word and the symbol agree.
QString ChangeRow::detail(const ScanChange& change) {
    if (change.after == 0) return "removed";
    if (change.before != 0) return "now " + ScreenText::bytes(change.after);
    return "new";
}

QString ChangeRow::tooltip(bool onDisk) { return onDisk ? "Click to show it in Explore" : "No longer on disk"; }

void ChangeRow::open() {
    const FileNode::Ptr node = this->node(); // held: navigating may rebuild the page and this row with it
    if (!node) return;
    // Taken out of the member because this row may be destroyed by the calls below; nothing after
    // this line may touch the row's own members.
    AppState& state = state_;
    state.setSidebarTab(AppState::SidebarTab::files);
    const FileNode::Ptr folder = node->parent.lock();
    // The root of the tree has no parent and is opened itself.
    state.navigate(folder ? folder : node);
    state.setHovered(node);
}

// Must add up to the layout in paintEvent: padding, the name line, a gap of 1, the small line,
// padding. Line heights of 15 and 12 give 6 + 15 + 1 + 12 + 6 = 40. The height is fixed by the
// size policy, while the width of 300 is only a wish.
QSize ChangeRow::sizeHint() const {
    const double height = verticalPadding * 2 + QFontMetricsF(nameFont()).height() + 1 + QFontMetricsF(smallFont()).height();
    return {300, int(std::ceil(height))};
}

void ChangeRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const FileNode::Ptr node = this->node();
    // The hovered node is shared state, so the row also lights up when something else set it. The
    // null test keeps a row without a node from matching when nothing is hovered.
    const bool hovered = node && state_.hovered() == node;
    Paint::card(painter, rect(), 8, hovered ? QColor(255, 255, 255, int(0.1 * 255 + 0.5)) : Theme::panel());

    const QFontMetricsF nameMetrics(nameFont()), smallMetrics(smallFont());
    const QColor colour = HistoryView::deltaColour(change_.delta());
    const double top = verticalPadding;
    const double firstLine = nameMetrics.height();
    const double secondTop = top + firstLine + 1;

    Paint::symbol(painter, QRectF(horizontalPadding, top + 2, iconWidth, firstLine), icon(change_), 11, colour, true);

    const QString amount = HistoryView::signedBytes(change_.delta());
    const QString below = detail(change_);
    const double amountWidth = Typography::equalDigitsWidth(amount, nameMetrics);
    // The right column is measured first, as wide as the wider of its two lines, and the name and
    // folder share what is left.
    const double rightWidth = std::max(amountWidth, smallMetrics.horizontalAdvance(below));
    const double right = width() - horizontalPadding;
    Paint::line(painter, QRectF(right - rightWidth, top, rightWidth, firstLine), amount, nameFont(), colour,
                Qt::AlignRight | Qt::AlignVCenter, Qt::ElideNone, true);
    Paint::line(painter, QRectF(right - rightWidth, secondTop, rightWidth, smallMetrics.height()), below, smallFont(),
                Theme::secondary(), Qt::AlignRight | Qt::AlignVCenter);

    const double left = horizontalPadding + iconWidth + spacing;
    // With a width of 300 and a right column of 60, right is 292 and left is 30, so 292 - 60 - 6 -
    // 30 = 196 remain for the text. A row too narrow for both gets 0 instead of a negative width.
    const double textWidth = std::max(0.0, right - rightWidth - 6 - left);
    Paint::line(painter, QRectF(left, top, textWidth, firstLine), ScreenText::name(PathText::lastPathComponent(change_.path)),
                nameFont(), Theme::label(), Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
    // Shortened from the left, so the folders nearest the item stay readable.
    const std::string folder = PathText::abbreviatingWithTilde(PathText::deletingLastPathComponent(change_.path),
                                                               state_.safetyHome().toStdString());
    Paint::line(painter, QRectF(left, secondTop, textWidth, smallMetrics.height()), ScreenText::path(folder), smallFont(),
                Theme::faded(Theme::secondary(), 0.8), Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideLeft);
}

void ChangeRow::enterEvent(QEnterEvent*) {
    const FileNode::Ptr node = this->node();
    if (node) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    // Remembered because the tree may change before the pointer leaves, and a fresh lookup could
    // then find nothing or another node.
    hoveredByRow_ = node;
    if (node) state_.setHovered(node);
}

void ChangeRow::leaveEvent(QEvent*) {
    // Another row may already have taken the pointer: only this row's own node is cleared,
    // also when it has left the tree since.
    const FileNode::Ptr node = hoveredByRow_.lock();
    hoveredByRow_.reset();
    if (node && state_.hovered() == node) state_.setHovered(nullptr);
}

void ChangeRow::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the row does nothing, so a press can be taken back by dragging away. The
    // call to open comes last since it may destroy the row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void ChangeRow::contextMenuEvent(QContextMenuEvent* event) {
    // The strong pointer keeps the node alive while popUp runs, even if the tree drops it
    // meanwhile.
    if (const FileNode::Ptr node = this->node()) NodeMenu::popUp(state_, node, event->globalPos(), this);
}

} // namespace zelvane
