// The file list: rows laid out by arithmetic, painted from the state, with hover, clicks,
// the node menu and drags that carry a path as plain text.
#include "Zelvane/Report/FileListView.h"

#include "Zelvane/Report/NodeRow.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/Spinner.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/Visualization/NodeMenu.h"
#include "ZelvaneCore/DiskModel/Format.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

namespace zelvane {
namespace {

constexpr double rowStep = NodeRow::height + FileListView::spacing;
constexpr double noteHeight = 36;
constexpr double emptyNoteHeight = 40 + 20;
constexpr double separatorHeight = 13;

QFont rowFont(bool italic = false) {
    QFont font = Typography::system(13);
    font.setItalic(italic);
    return font;
}

QString bytesText(std::int64_t bytes) { return QString::fromStdString(Format::bytes(bytes)); }

} // namespace

FileListView::FileListView(AppState& state, QWidget* parent) : QAbstractScrollArea(parent), state_(state) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAccessibleName("Files");
    connect(&state_.navigation(), &NavigationState::changed, this, &FileListView::refresh);
    connect(&state_.navigation(), &NavigationState::hoveredChanged, this, &FileListView::refresh);
    // The free-space rows show the volume's figures.
    connect(&state_.sourceList(), &SourcesState::volumesChanged, this, &FileListView::refresh);
    refresh();
}

const std::vector<FileNode::Ptr>& FileListView::Content::rows() const {
    static const std::vector<FileNode::Ptr> none;
    return folder ? folder->children : none;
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
    Content next = content(state_);
    // Rows are made anew for every layout: no hover state survives a rebuild.
    if (state_.revision() != revision_ || state_.current().get() != folder_) {
        revision_ = state_.revision();
        folder_ = state_.current().get();
        hoveredRow_.reset();
        verticalScrollBar()->setValue(0);
    }
    content_ = std::move(next);
    layoutTail();
    if (content_.note == Note::progress) {
        FrameClock::shared().join(this, [this] { viewport()->update(); });
    } else {
        FrameClock::shared().leave(this);
    }
    viewport()->update();
}

void FileListView::layoutTail() {
    tail_.clear();
    const std::size_t count = content_.rows().size();
    double top = padding + (count > 0 ? double(count) * rowStep - spacing : 0);
    if (content_.note != Note::none) {
        if (count > 0) top += spacing;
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
    const double total = top + padding;
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(total - viewport()->height()))));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(int(rowStep));
}

double FileListView::contentHeight() const {
    return tail_.empty() ? padding * 2 + double(content_.rows().size()) * rowStep : tail_.back().top + tail_.back().height + padding;
}

QRectF FileListView::rowRect(std::size_t index) const {
    return {padding, padding + double(index) * rowStep - verticalScrollBar()->value(), viewport()->width() - 2 * padding,
            NodeRow::height};
}

std::optional<std::size_t> FileListView::rowAt(QPoint point) const {
    const double y = point.y() + verticalScrollBar()->value() - padding;
    if (y < 0 || point.x() < padding || point.x() > viewport()->width() - padding) return std::nullopt;
    const auto index = std::size_t(y / rowStep);
    if (index >= content_.rows().size() || y - double(index) * rowStep > NodeRow::height) return std::nullopt;
    return index;
}

std::optional<std::size_t> FileListView::freeRowAt(QPoint point) const {
    const double y = point.y() + verticalScrollBar()->value();
    for (const Tail& item : tail_) {
        if (item.kind == Tail::Kind::free && y >= item.top && y < item.top + item.height) return item.freeIndex;
    }
    return std::nullopt;
}

void FileListView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const double scroll = verticalScrollBar()->value();
    const double width = viewport()->width();
    paintedRows_ = 0;

    const std::size_t count = content_.rows().size();
    if (count > 0) {
        const auto first = std::size_t(std::max(0.0, (scroll - padding) / rowStep));
        const auto last = std::min(count, std::size_t((scroll + viewport()->height() - padding) / rowStep) + 1);
        const QFontMetricsF metrics(rowFont());
        for (std::size_t i = first; i < last; ++i) {
            const FileNode& node = *content_.rows()[i];
            const QRectF rect = rowRect(i);
            const bool hovered = state_.hovered().get() == &node;
            if (hovered) Paint::card(painter, rect, 6, QColor(255, 255, 255, 15));
            const double bar = std::min(rect.width(), NodeRow::barWidth(node.size, content_.total, rect.width()));
            Paint::card(painter, QRectF(rect.left(), rect.top(), bar, rect.height()), 6,
                        QColor(255, 255, 255, hovered ? 33 : 11));
            double x = rect.left() + NodeRow::padding;
            const double middle = rect.center().y();
            painter.setPen(Qt::NoPen);
            painter.setBrush(NodeRow::dotColour(node, state_.ringColors()));
            painter.drawEllipse(QPointF(x + 4.5, middle), 4.5, 4.5);
            x += 9 + 9;
            Paint::symbol(painter, QRectF(x, rect.top(), 16, rect.height()), NodeRow::icon(node), 12, Theme::secondary());
            x += 16 + 9;
            const QString size = bytesText(node.size);
            const double sizeWidth = Typography::equalDigitsWidth(size, metrics);
            const double sizeLeft = rect.right() - NodeRow::padding - sizeWidth;
            Paint::line(painter, QRectF(sizeLeft, rect.top(), sizeWidth, rect.height()), size, rowFont(), Theme::secondary(),
                        Qt::AlignRight | Qt::AlignVCenter, Qt::ElideNone, true);
            Paint::line(painter, QRectF(x, rect.top(), std::max(0.0, sizeLeft - 8 - x), rect.height()),
                        NodeRow::displayName(node), rowFont(NodeRow::isItalic(node)), Theme::label(),
                        Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
            ++paintedRows_;
        }
    }

    for (const Tail& item : tail_) {
        const QRectF rect(padding, item.top - scroll, width - 2 * padding, item.height);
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
        case Tail::Kind::free: {
            const auto rows = FreeSpaceRows::rows(*state_.active()->volume());
            const auto& row = rows[item.freeIndex];
            double x = rect.left() + NodeRow::padding;
            painter.setPen(QPen(Theme::secondary(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QPointF(x + 4.5, rect.center().y()), 4, 4);
            x += 9 + 9;
            const QString bytes = bytesText(row.bytes);
            const double bytesWidth = Typography::equalDigitsWidth(bytes, QFontMetricsF(rowFont()));
            const double bytesLeft = rect.right() - NodeRow::padding - bytesWidth;
            Paint::line(painter, QRectF(x, rect.top(), std::max(0.0, bytesLeft - 8 - x), rect.height()), row.label,
                        rowFont(true), Theme::secondary());
            Paint::line(painter, QRectF(bytesLeft, rect.top(), bytesWidth, rect.height()), bytes, rowFont(),
                        Theme::secondary(), Qt::AlignRight | Qt::AlignVCenter, Qt::ElideNone, true);
            break;
        }
        }
    }
}

void FileListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutTail();
}

void FileListView::setHoveredRow(std::optional<std::size_t> row) {
    if (row == hoveredRow_) return;
    if (hoveredRow_ && *hoveredRow_ < content_.rows().size()) NodeRow::leave(state_, FileNode::Ptr(content_.rows()[*hoveredRow_]));
    hoveredRow_ = row;
    if (row) NodeRow::enter(state_, FileNode::Ptr(content_.rows()[*row]));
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
    setHoveredRow(rowAt(at));
    viewport()->setCursor(freeRowAt(at) && FreeSpaceRows::rows(*state_.active()->volume())[*freeRowAt(at)].opensSpaceSheet
                              ? Qt::PointingHandCursor
                              : Qt::ArrowCursor);
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    pressAt_ = at;
    if (const auto row = rowAt(at)) pressed_ = content_.rows()[*row];
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressAt_) return;
    pressAt_.reset();
    const QPoint at = event->position().toPoint();
    const FileNode::Ptr node = std::move(pressed_);
    pressed_.reset();
    if (const auto row = rowAt(at); row && node && content_.rows()[*row] == node) {
        NodeRow::click(state_, node);
        return;
    }
    if (const auto free = freeRowAt(at); free && state_.active() && state_.active()->volume()) {
        if (FreeSpaceRows::rows(*state_.active()->volume())[*free].opensSpaceSheet) state_.setShowsSpaceSheet(true);
    }
}

void FileListView::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    setHoveredRow(std::nullopt);
}

bool FileListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) setHoveredRow(std::nullopt);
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
    return QAbstractScrollArea::viewportEvent(event);
}

void FileListView::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint at = viewport()->mapFrom(this, event->pos());
    if (const auto row = rowAt(at)) NodeMenu::popUp(state_, FileNode::Ptr(content_.rows()[*row]), event->globalPos(), this);
}

void FileListView::startDrag(const FileNode::Ptr& node) {
    auto* data = new QMimeData;
    data->setText(NodeRow::dragText(*node));
    // The preview: the node's icon and stored name on a rounded card.
    const QFont font = rowFont();
    const QFontMetricsF metrics(font);
    const QString name = QString::fromUtf8(node->name.data(), qsizetype(node->name.size()));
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
