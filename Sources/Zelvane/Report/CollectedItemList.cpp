// The list of collected item rows.
#include "Zelvane/Report/CollectedItemList.h"

#include "Zelvane/Report/SafetyContextWatch.h"
#include "Zelvane/State/AppState.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace zelvane {
namespace {

// Rows take the viewport's whole width, whatever width the list laid them out at.
QRectF rowRect(const QStyleOptionViewItem& option) {
    // Painting, measuring and hit testing in the delegate all start from this rectangle, so a
    // button is hit where it was drawn. Without a view in the option, the given width stands.
    QRect rect = option.rect;
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) rect.setWidth(view->viewport()->width());
    return rect;
}

} // namespace

CollectedItemModel::CollectedItemModel(AppState& state, QObject* parent) : QAbstractListModel(parent), state_(state) {
    connect(&state_.collecting(), &CollectorState::changed, this, &CollectedItemModel::rebuild);
    rebuild();
}

// Rows are compared with the collector by node and order. The same items in the same order leave
// the model alone, so the view keeps its scroll position and current row.
void CollectedItemModel::rebuild() {
    const auto& collector = state_.collector();
    // The sizes must be compared first: std::equal reads as many rows as the collector has items,
    // so 3 items against 2 rows would run past the end.
    const bool same = collector.size() == rows_.size() &&
                      std::equal(collector.begin(), collector.end(), rows_.begin(),
                                 [](const FileNode::Ptr& item, const CollectedItemRow& row) { return item == row.node(); });
    if (same) return;
    beginResetModel();
    rows_.clear();
    for (const auto& item : collector) rows_.emplace_back(state_, item);
    endResetModel();
}

// All verdicts are read before anything is signalled, so the views get one new layout however many
// rows changed. No row moves, so existing indexes stay right.
void CollectedItemModel::readVerdicts() {
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].readVerdict()) changed.push_back(i);
    }
    if (changed.empty()) return;
    // A headline that comes or goes changes the row's height too, so the rows are laid out again.
    emit layoutAboutToBeChanged();
    // This also reaches the list's updateGeometry connection, which has its height hint asked for
    // again.
    emit layoutChanged();
    for (const std::size_t i : changed) emit dataChanged(index(int(i)), index(int(i)));
}

// Gives null for an invalid index or one past the end. The pointer goes into rows_, so it holds
// only until the next rebuild.
const CollectedItemRow* CollectedItemModel::row(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return nullptr;
    return &rows_[std::size_t(index.row())];
}

// A flat list: a valid parent is itself a row and has no children.
int CollectedItemModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant CollectedItemModel::data(const QModelIndex& index, int role) const {
    const CollectedItemRow* row = this->row(index);
    if (!row) return {};
    switch (role) {
    // Only the part before the first separator: "one, two, three" gives "one".
    case Qt::DisplayRole: return row->accessibleText().section(", ", 0, 0);
    case Qt::AccessibleTextRole: return row->accessibleText();
    default: return {};
    }
}

CollectedItemDelegate::CollectedItemDelegate(const CollectedItemModel& rows, QObject* parent)
    : QStyledItemDelegate(parent), rows_(rows) {}

void CollectedItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const CollectedItemRow* row = rows_.row(index);
    if (!row) return;
    const QRectF rect = rowRect(option);
    row->paint(*painter, rect);
    // The keyboard's row, only while the list has the keyboard and the keys moved it.
    const auto* list = qobject_cast<const CollectedItemList*>(option.widget);
    if ((option.state & QStyle::State_HasFocus) && list && list->showsKeyboardRow()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(255, 255, 255, 60), 1));
        painter->setBrush(Qt::NoBrush);
        // The half units centre the one-unit line on a pixel row at scale 1: with the left edge at
        // 0, the line runs from 2 to 3.
        painter->drawRoundedRect(rect.adjusted(2.5, 0.5, -2.5, -0.5), 6, 6);
        painter->restore();
    }
}

QSize CollectedItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const CollectedItemRow* row = rows_.row(index);
    const QRectF rect = rowRect(option);
    // The fraction of a height is cut off here, while the list's own hint rounds the sum up: two
    // rows of 20.6 take 40, and the hint is 42.
    return {int(rect.width()), row ? int(row->height(rect.width())) : 0};
}

// The view offers mouse events here even with edit triggers off. Returning false leaves the event
// to the view's usual handling.
bool CollectedItemDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const CollectedItemRow* row = rows_.row(index);
    if (!row || mouse->button() != Qt::LeftButton) return false;
    if (!row->rowLayout(rowRect(option)).removeButton.contains(mouse->position())) return false;
    // Taking the item out rebuilds the rows, this one too: the row is copied first.
    const CollectedItemRow removed = *row;
    removed.remove();
    return true;
}

// Both paths return true, and the base class is not called, so no other tooltip appears. Moving
// off the button hides the one shown.
bool CollectedItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    const CollectedItemRow* row = rows_.row(index);
    if (row && row->rowLayout(rowRect(option)).removeButton.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), "Remove from Collector", view);
        return true;
    }
    QToolTip::hideText();
    return true;
}

// The model is a member and also a child of the list. Members are destroyed before the QObject
// base deletes its children, so the model has left the child list by then and is not deleted
// twice.
CollectedItemList::CollectedItemList(AppState& state, int maximumHeight, QWidget* parent)
    : QListView(parent), maximumHeight_(maximumHeight), rows_(state, this) {
    setModel(&rows_);
    setItemDelegate(new CollectedItemDelegate(rows_, this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A row's headline wraps to the width, so rows are measured again when it changes.
    setResizeMode(QListView::Adjust);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet("QListView { background: transparent; }");
    setAccessibleName("Collected items");
    // The size hint is the sum of the row heights, so the parent layout must ask again whenever
    // rows are replaced or remeasured.
    connect(&rows_, &QAbstractItemModel::modelReset, this, [this] { updateGeometry(); });
    connect(&rows_, &QAbstractItemModel::layoutChanged, this, [this] { updateGeometry(); });
    connect(new SafetyContextWatch(state, this), &SafetyContextWatch::mayHaveChanged, &rows_, &CollectedItemModel::readVerdicts);
}

// Widens the row to the viewport as the delegate does, so both find the same button. Rounding goes
// outwards: edges at 10.4 and 20.2 become 10 and 21.
QRect CollectedItemList::removeButtonRect(const QModelIndex& index) const {
    const CollectedItemRow* row = rows_.row(index);
    if (!row) return {};
    QRect rect = visualRect(index);
    rect.setWidth(viewport()->width());
    return row->rowLayout(rect).removeButton.toAlignedRect();
}

QSize CollectedItemList::sizeHint() const {
    // Before the list is laid out, its rows are measured at the width it will be given.
    int width = viewport()->width();
    // A viewport of 30 in a parent of 320 is measured at 320; at 30, wrapped headlines could make
    // the rows far too tall.
    if (width < 50 && parentWidget()) width = parentWidget()->width();
    double height = 0;
    for (const CollectedItemRow& row : rows_.rows()) height += row.height(width);
    QSize hint(QListView::sizeHint().width(), int(std::ceil(height)));
    // Rows adding up to 410.3 ask for 411, or for 300 when that is the maximum.
    if (maximumHeight_ > 0) hint.setHeight(std::min(hint.height(), maximumHeight_));
    return hint;
}

void CollectedItemList::keyPressEvent(QKeyEvent* event) {
    // Any key sets this, even one that moves nothing; a press of any mouse button clears it.
    keyboardRow_ = true;
    QListView::keyPressEvent(event);
}

void CollectedItemList::mousePressEvent(QMouseEvent* event) {
    keyboardRow_ = false;
    QListView::mousePressEvent(event);
}

void CollectedItemList::contextMenuEvent(QContextMenuEvent* event) {
    QModelIndex index;
    QPoint at = event->globalPos();
    // A menu asked for by key belongs to the current row, wherever the pointer is, and opens at
    // that row's centre.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        index = currentIndex();
        at = viewport()->mapToGlobal(visualRect(index).center());
    } else {
        // indexAt expects viewport coordinates. Over empty space it gives an invalid index, so
        // row() returns null and no menu opens.
        index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    }
    if (const CollectedItemRow* row = rows_.row(index)) {
        // The copy outlives a rebuild that happens while the call runs; the pointer into the
        // model's rows would not.
        const CollectedItemRow shown = *row;
        shown.popUpMenu(at, this);
    }
}

} // namespace zelvane
