// The file list: node rows through a model and a delegate, the trailing note and free-space
// rows painted below them, with hover, clicks, keys, the node menu and drags that carry a path
// as plain text.
#include "Zelvane/Report/FileListView.h"

#include "Zelvane/Report/KeyCatcher.h"
#include "Zelvane/Report/NodeRow.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/NodeDrag.h"
#include "Zelvane/UI/FocusRing.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Spinner.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/Visualization/NodeMenu.h"

#include <algorithm>
#include <span>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace zelvane {
namespace {

constexpr double rowStep = NodeRow::height + FileListView::spacing;
constexpr double noteHeight = 36;
constexpr double emptyNoteHeight = 40 + 20;
constexpr double separatorHeight = 13;

} // namespace

void FileListModel::setRows(std::vector<FileNode::Ptr> rows, std::int64_t total) {
    beginResetModel();
    rows_ = std::move(rows);
    total_ = total;
    endResetModel();
}

FileNode::Ptr FileListModel::node(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return nullptr;
    return rows_[std::size_t(index.row())];
}

int FileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    const FileNode::Ptr node = this->node(index);
    if (!node) return {};
    switch (role) {
    case Qt::DisplayRole: return NodeRow::displayName(*node);
    case Qt::AccessibleTextRole: return NodeRow::displayName(*node) + ", " + ScreenText::bytes(node->size);
    default: return {};
    }
}

NodeRowDelegate::NodeRowDelegate(const AppState& state, const FileListModel& rows, QObject* parent)
    : QStyledItemDelegate(parent), state_(state), rows_(rows) {}

QRectF NodeRowDelegate::rowLayout(const QRect& rect) {
    return {double(rect.left()), double(rect.top()), double(rect.width()), NodeRow::height};
}

void NodeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const FileNode::Ptr node = rows_.node(index);
    if (!node) return;
    // Rows take the viewport's whole width, whatever width the list laid them out at.
    QRect rect = option.rect;
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) rect.setWidth(view->viewport()->width());
    const QRectF row = rowLayout(rect);
    NodeRow::paint(*painter, row, *node, rows_.total(), state_.hovered() == node,
                   NodeRow::dotColour(*node, state_.ringColors()));
    // The keyboard's row, only while the list has the keyboard and the keys moved it.
    const auto* list = qobject_cast<const FileListView*>(option.widget);
    if ((option.state & QStyle::State_HasFocus) && list && list->showsKeyboardRow()) {
        FocusRing::paint(*painter, row, 6);
    }
    ++painted;
}

QSize NodeRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    return {view ? view->viewport()->width() : option.rect.width(), int(rowStep)};
}

FileListView::FileListView(AppState& state, QWidget* parent) : QListView(parent), state_(state), rows_(this) {
    setModel(&rows_);
    delegate_ = new NodeRowDelegate(state_, rows_, this);
    setItemDelegate(delegate_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setViewportMargins(int(padding), int(padding), int(padding), int(padding));
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Rows that scroll under a still pointer are hovered as if the pointer had moved onto them.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (pointer_ && !pressAt_ && !refreshing_) setHoveredNode(nodeAt(*pointer_));
    });
    setStyleSheet("QListView { background: transparent; }");
    setAccessibleName("Files");
    catchUp_ = new QTimer(this);
    catchUp_->setSingleShot(true);
    connect(catchUp_, &QTimer::timeout, this, &FileListView::refresh);
    connect(&state_.navigation(), &NavigationState::changed, this, &FileListView::refresh);
    connect(&state_.navigation(), &NavigationState::hoveredChanged, this, &FileListView::refresh);
    // The free-space rows show the volume's figures.
    connect(&state_.sourceList(), &SourcesState::volumesChanged, this, &FileListView::refresh);
    refresh();
}

FileListView::Content FileListView::content(const AppState& state) {
    Content content;
    const FileNode::Ptr& current = state.current();
    const ScanSession* source = state.active();
    if (current) {
        content.folder = current;
        content.total = std::max<std::int64_t>(current->size, 1);
    }
    const bool scanningAtRoot = source && source->isScanning() && current == source->root();
    if (scanningAtRoot) {
        content.note = Note::progress;
        content.noteText = progressText(source->snapshot());
    } else if (!current || current->children.empty()) {
        content.note = Note::empty;
        content.noteText = "This folder is empty";
    }
    content.freeSpaceRows = source && source->volume() && source->kind() == ScanSession::Kind::volume &&
                            (!current || !current->parent.lock());
    return content;
}

QString FileListView::progressText(const ScanProgress::Snapshot& snapshot) {
    if (snapshot.topLevelFolders < 1) return QString::fromUtf8("scanning\u2026");
    return QString::number(snapshot.completed.size()) + " of " + QString::number(snapshot.topLevelFolders) +
           " folders scanned";
}

void FileListView::refresh() {
    // The rows and the scroll position change together here; hover waits for the pointer.
    const QScopedValueRollback guard(refreshing_, true);
    Content next = content(state_);
    // A running scan lays its root out again at every poll: that is the same folder growing,
    // not a new one to show from the top.
    const bool sameFolder = state_.current().get() == folder_;
    const bool live = sameFolder && next.note == Note::progress;
    // Rows are made anew for every layout: no hover state survives a rebuild.
    const bool otherFolder = !sameFolder;
    const bool rebuilt = otherFolder || (state_.revision() != revision_ && !live);
    revision_ = state_.revision();
    // A rebuild of the same folder (after a collect, say) keeps the place the user scrolled to.
    const int scrolled = verticalScrollBar()->value();
    if (rebuilt) {
        folder_ = state_.current().get();
        hovered_.reset();
        keyboardRow_ = false;
    }
    // Copied only when they changed. A scan's root gains thousands of children ten times a
    // second, and copying a hundred thousand of them into the model and laying the list out
    // again each time would hold the window up: while the scan runs the list copies at most
    // once per wait, showing and taking the pointer on the rows it holds, and a timer brings
    // in what arrived during the wait when it is over, so a finished folder never waits for
    // the next one to show.
    const std::span<const FileNode::Ptr> children =
        next.folder ? std::span<const FileNode::Ptr>(next.folder->children) : std::span<const FileNode::Ptr>();
    // A row that left (collected meanwhile) leaves the list at once.
    const bool waits = !rebuilt && live && rowsCopied_.isValid() && rowsCopied_.elapsed() < copyWait_ &&
                       children.size() >= rows_.rows().size();
    const bool differs = !std::ranges::equal(children, rows_.rows()) || next.total != rows_.total();
    if (rebuilt || (!waits && differs)) {
        QElapsedTimer cost;
        cost.start();
        rows_.setRows({children.begin(), children.end()}, next.total);
        copyWait_ = std::max(liveRowsInterval, cost.elapsed() * liveRowsCostShare);
        rowsCopied_.start();
        catchUp_->stop();
    } else if (waits && differs && !catchUp_->isActive()) {
        catchUp_->start(int(std::max<qint64>(0, copyWait_ - rowsCopied_.elapsed())));
    }
    content_ = std::move(next);
    layoutTail();
    // A reset of the model takes the list back to its top: the same folder keeps its place.
    verticalScrollBar()->setValue(otherFolder ? 0 : scrolled);
    if (content_.note == Note::progress) {
        FrameClock::shared().join(this, [this] { viewport()->update(); });
    } else {
        FrameClock::shared().leave(this);
    }
    viewport()->update();
}

double FileListView::rowsHeight() const {
    const std::size_t count = rows_.rows().size();
    return count > 0 ? double(count) * rowStep - spacing : 0;
}

void FileListView::layoutTail() {
    tail_.clear();
    double top = rowsHeight();
    if (content_.note != Note::none) {
        if (!rows_.rows().empty()) top += spacing;
        const double height = content_.note == Note::progress ? noteHeight : emptyNoteHeight;
        tail_.push_back({Tail::Kind::note, top, height, 0});
        top += height;
    }
    if (content_.freeSpaceRows) {
        const auto rows = FreeSpaceRows::rows(*state_.active()->volume());
        top += spacing;
        tail_.push_back({Tail::Kind::separator, top, separatorHeight, 0});
        top += separatorHeight;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            top += spacing;
            tail_.push_back({Tail::Kind::free, top, FreeSpaceRows::height, i});
            top += FreeSpaceRows::height;
        }
    }
    updateGeometries();
}

double FileListView::contentHeight() const { return tail_.empty() ? rowsHeight() : tail_.back().top + tail_.back().height; }

void FileListView::updateGeometries() {
    // The list lays its rows out anew after a reset of the model and lets the bar fall to the
    // top meanwhile; the rows are the same height whatever they hold, so the place is kept.
    QScrollBar* bar = verticalScrollBar();
    const int scrolled = bar->value();
    QListView::updateGeometries();
    // The list knows only the node rows; the note and the free-space rows scroll with them.
    bar->setRange(0, std::max(0, int(std::ceil(contentHeight() - viewport()->height()))));
    bar->setValue(scrolled);
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(int(rowStep));
}

FileNode::Ptr FileListView::nodeAt(QPoint point) const {
    const double y = point.y() + verticalScrollBar()->value();
    if (y < 0 || point.x() < 0 || point.x() >= viewport()->width()) return nullptr;
    const auto index = std::size_t(y / rowStep);
    if (index >= rows_.rows().size() || y - double(index) * rowStep >= NodeRow::height) return nullptr;
    return rows_.rows()[index];
}

std::optional<std::size_t> FileListView::freeRowAt(QPoint point) const {
    const double y = point.y() + verticalScrollBar()->value();
    for (const Tail& item : tail_) {
        if (item.kind == Tail::Kind::free && y >= item.top && y < item.top + item.height) return item.freeIndex;
    }
    return std::nullopt;
}

void FileListView::paintEvent(QPaintEvent* event) {
    delegate_->painted = 0;
    QListView::paintEvent(event);
    paintedRows_ = delegate_->painted;

    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const double scroll = verticalScrollBar()->value();
    const double width = viewport()->width();
    for (const Tail& item : tail_) {
        const QRectF rect(0, item.top - scroll, width, item.height);
        if (rect.bottom() < 0 || rect.top() > viewport()->height()) continue;
        switch (item.kind) {
        case Tail::Kind::note:
            if (content_.note == Note::progress) {
                const QFont font = Typography::font(Typography::TextStyle::callout);
                const double textWidth = QFontMetricsF(font).horizontalAdvance(content_.noteText);
                const double left = rect.center().x() - (14 + 8 + textWidth) / 2;
                const QRectF arc(left + 1, rect.center().y() - 6, 12, 12);
                painter.setPen(QPen(Theme::secondary(), 2, Qt::SolidLine, Qt::RoundCap));
                painter.setBrush(Qt::NoBrush);
                painter.drawArc(arc, int((90 - Spinner::angle(FrameClock::shared().now())) * 16), -270 * 16);
                Paint::line(painter, QRectF(left + 22, rect.top(), textWidth + 1, rect.height()), content_.noteText, font,
                            Theme::secondary());
            } else {
                Paint::line(painter, QRectF(rect.left(), rect.top() + 40, rect.width(), rect.height() - 40),
                            content_.noteText, Typography::font(Typography::TextStyle::body), Theme::secondary(),
                            Qt::AlignHCenter | Qt::AlignTop);
            }
            break;
        case Tail::Kind::separator:
            painter.fillRect(QRectF(rect.left(), rect.top() + 6, rect.width(), 1), Theme::hairline());
            break;
        case Tail::Kind::free:
            FreeSpaceRows::paint(painter, rect, FreeSpaceRows::rows(*state_.active()->volume())[item.freeIndex]);
            break;
        }
    }
}

void FileListView::setHoveredNode(const FileNode::Ptr& node) {
    if (node == hovered_) return;
    if (hovered_) NodeRow::leave(state_, hovered_);
    hovered_ = node;
    if (node) NodeRow::enter(state_, node);
}

void FileListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (pressAt_ && pressed_ && (at - *pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        const FileNode::Ptr node = pressed_;
        pressAt_.reset();
        pressed_.reset();
        startDrag(node);
        return;
    }
    QListView::mouseMoveEvent(event);
    pointer_ = at;
    setHoveredNode(nodeAt(at));
    const auto free = freeRowAt(at);
    viewport()->setCursor(free && FreeSpaceRows::rows(*state_.active()->volume())[*free].opensSpaceSheet
                              ? Qt::PointingHandCursor
                              : Qt::ArrowCursor);
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    keyboardRow_ = false;
    QListView::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    pressAt_ = at;
    pressed_ = nodeAt(at);
}

// A second click of a double click is one more click, as on any row.
void FileListView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressAt_) return;
    QListView::mouseReleaseEvent(event);
    pressAt_.reset();
    const QPoint at = event->position().toPoint();
    const FileNode::Ptr node = std::move(pressed_);
    pressed_.reset();
    if (node && nodeAt(at) == node) {
        NodeRow::click(state_, node);
        return;
    }
    if (const auto free = freeRowAt(at); free && state_.active() && state_.active()->volume()) {
        if (FreeSpaceRows::rows(*state_.active()->volume())[*free].opensSpaceSheet) state_.setShowsSpaceSheet(true);
    }
}

void FileListView::keyPressEvent(QKeyEvent* event) {
    keyboardRow_ = true;
    if (event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Space:
            // The list holding the keyboard must not swallow the preview's key.
            if (KeyCatcher::handleSpace(state_)) {
                event->accept();
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (const FileNode::Ptr node = rows_.node(currentIndex())) {
                NodeRow::click(state_, node);
                event->accept();
                return;
            }
            break;
        default: break;
        }
    }
    QListView::keyPressEvent(event);
}

void FileListView::focusInEvent(QFocusEvent* event) {
    // Reached by Tab, the list shows where the keys stand at once, not only once they move.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        keyboardRow_ = true;
    QListView::focusInEvent(event);
}

void FileListView::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    pointer_.reset();
    setHoveredNode(nullptr);
}

void FileListView::wheelEvent(QWheelEvent* event) {
    // The wheel turns where the pointer is, even if it has not moved since it came in.
    pointer_ = event->position().toPoint();
    QListView::wheelEvent(event);
}

bool FileListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        pointer_.reset();
        setHoveredNode(nullptr);
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto free = freeRowAt(help->pos()); free && state_.active() && state_.active()->volume()) {
            const QString tip = FreeSpaceRows::rows(*state_.active()->volume())[*free].tooltip;
            if (!tip.isEmpty()) {
                QToolTip::showText(help->globalPos(), tip, viewport());
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}

void FileListView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (const FileNode::Ptr node = rows_.node(currentIndex())) {
            const QRect rect = visualRect(currentIndex());
            NodeMenu::popUp(state_, node, viewport()->mapToGlobal(rect.center()), this);
        }
        return;
    }
    if (const FileNode::Ptr node = nodeAt(viewport()->mapFromGlobal(event->globalPos())))
        NodeMenu::popUp(state_, node, event->globalPos(), this);
}

std::unique_ptr<QMimeData> FileListView::dragData(const FileNode& node) {
    auto data = std::make_unique<QMimeData>();
    const auto path = node.isReal() ? node.path() : std::nullopt;
    if (path) {
        NodeDrag::put(*data, *path);
    } else {
        data->setText(QString());
    }
    return data;
}

void FileListView::startDrag(const FileNode::Ptr& node) {
    QMimeData* data = dragData(*node).release();
    // The preview: the node's icon and stored name on a rounded card.
    const QFont font = NodeRow::font();
    const QFontMetricsF metrics(font);
    const QString name = ScreenText::name(node->name);
    const QSizeF size(8 + 16 + 6 + std::min(260.0, metrics.horizontalAdvance(name)) + 8, metrics.height() + 16);
    const double ratio = devicePixelRatioF();
    QPixmap preview((size * ratio).toSize());
    preview.setDevicePixelRatio(ratio);
    preview.fill(Qt::transparent);
    {
        QPainter painter(&preview);
        painter.setRenderHint(QPainter::Antialiasing);
        Paint::card(painter, QRectF(QPointF(0, 0), size), 8, Theme::panelHover());
        Paint::symbol(painter, QRectF(8, 8, 16, metrics.height()), NodeRow::icon(*node), 12, Theme::secondary());
        Paint::line(painter, QRectF(30, 8, size.width() - 38, metrics.height()), name, font, Theme::label(),
                    Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(preview);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

} // namespace zelvane
