/*
 * Keeps a folder's flow chart in step with the application state and turns mouse input into focus,
 * navigation and previews. data() compares the cache's key with the state and starts a walk when
 * they differ; step(), called by the clock, continues it within a budget for each frame until the
 * result replaces the empty data. The reveal restarts when the revision moves and again when such
 * a walk ends. Painting reads the cache through data() and layout(), while mouse positions pass
 * through target() to hover() and tap().
 */
#include "Zelvane/Visualization/FlowView.h"

#include "Zelvane/Services/PreviewPanel.h"
#include "Zelvane/Services/QuickLook.h"
#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/Visualization/DragPreview.h"
#include "Zelvane/Visualization/NodeMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace zelvane {

namespace {

// The data of an empty folder, shown while no folder is.
FlowData emptyData() { return FlowData::build(*FileNode::make("", FileNode::Kind::folder, 0, 0), FlowView::maxSources); }

} // namespace

FlowView::FlowView(AppState& state, QWidget* parent) : FlowView(state, FrameClock::shared(), parent) {}

FlowView::FlowView(AppState& state, FrameClock& clock, QWidget* parent)
    : QWidget(parent), state_(state), clock_(clock), revision_(state.revision()) {
    // The key stays unset here, so isCurrent() is false and the first data() call starts the real
    // walk.
    cache_.data = emptyData();
    setMouseTracking(true);
    setAccessibleName("Flow chart");
    appeared_ = clock_.now();
    connect(&state_.navigation(), &NavigationState::changed, this, &FlowView::stateChanged);
    connect(&state_.navigation(), &NavigationState::hoveredChanged, this, &FlowView::stateChanged);
}

// The clock's callback captures this view, so the view leaves before it is gone.
FlowView::~FlowView() { clock_.leave(this); }

// The reference points into the cache, so a later build changes what it shows.
const FlowData& FlowView::data() {
    if (!isCurrent()) startBuild();
    return cache_.data;
}

// The key is written when a walk begins, so this already holds during the walk; building_ tells
// whether the data have arrived. Two null folders compare equal, so an empty view is not rebuilt
// on each call.
bool FlowView::isCurrent() const {
    return cache_.revision && *cache_.revision == state_.revision() && cache_.folder == state_.current();
}

// A folder that fits in one frame's walk shows at once, in the frame that asked for it.
void FlowView::startBuild() {
    // Set before walking: otherwise the next data() call would find the key stale and begin the
    // walk again from its start.
    cache_.revision = state_.revision();
    cache_.folder = state_.current();
    building_.reset();
    if (!cache_.folder) {
        cache_.data = emptyData();
        return;
    }
    building_.emplace(cache_.folder, maxSources);
    if (!continueBuild()) {
        // The cache may still hold the previous folder's data, which must not show under the new
        // key.
        cache_.data = emptyData();
        keepTime();
    }
}

// Needs building_ to be set. A stretch is bounded by both an entry count and a deadline, and an
// unfinished walk stays in building_ for the next frame.
bool FlowView::continueBuild() {
    const auto until = FlowDataBuilder::Clock::now() + buildTimePerFrame;
    if (!building_->advance({entriesPerFrame_, until})) return false;
    cache_.data = building_->take();
    building_.reset();
    return true;
}

FlowDrawing::Frame FlowView::frame() const { return FlowDrawing::Frame::make(QSizeF(size())); }

FlowLayout FlowView::layout() {
    return FlowLayout::build(data(), FlowDrawing::Frame::layoutHeight(QSizeF(size())), 9);
}

std::optional<FlowView::Identity> FlowView::target(QPointF point) {
    return FlowDrawing::target(point, layout(), frame());
}

void FlowView::hover(std::optional<Identity> identity) {
    if (hovered_ != identity) {
        hovered_ = identity;
        update();
    }
    const FlowData& d = data();
    FileNode::Ptr node;
    // An identity from an older layout may point past the sources: it names nothing.
    if (identity && identity->kind == Identity::Case::source && identity->value >= 0 &&
        static_cast<std::size_t>(identity->value) < d.sources.size())
        node = d.sources[static_cast<std::size_t>(identity->value)].node;
    // Setting a node makes the state signal back into stateChanged(), so an unchanged one is not
    // set again.
    if (state_.hovered() != node) state_.setHovered(node);
    // A kind or an age gets the hand cursor, a source only if it still names a node: with 9
    // sources, value 9 names none.
    const bool pointing = identity && (identity->kind != Identity::Case::source || node);
    if (pointing) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

// Empty space clears the pin, a kind or an age toggles it, and a source acts on its node without
// touching the pin.
void FlowView::tap(std::optional<Identity> identity) {
    if (!identity) {
        pinned_.reset();
        update();
        return;
    }
    if (identity->kind != Identity::Case::source) {
        if (pinned_ == identity) {
            pinned_.reset();
        } else {
            pinned_ = identity;
        }
        update();
        return;
    }
    const FlowData& d = data();
    if (identity->value < 0 || static_cast<std::size_t>(identity->value) >= d.sources.size()) return;
    const FileNode::Ptr node = d.sources[static_cast<std::size_t>(identity->value)].node;
    if (!node) return;
    // A folder without children has nothing to navigate into, so it falls through to the preview
    // if it has a path.
    if (node->isContainer() && !node->children.empty()) {
        state_.navigate(node);
    } else if (const auto path = node->path()) {
        // The panel only reads the file to show it; nothing is opened or run.
        QuickLook::shared().show(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(*path))));
    }
}

FlowDrawing::Caption FlowView::caption() { return FlowDrawing::caption(focus(), data()); }

double FlowView::revealProgress() const { return FlowDrawing::reveal(clock_.now() - appeared_); }

// Focus is dropped because a source's identity is a position in the list: in new data the same
// number could name another item.
void FlowView::startReveal() {
    appeared_ = clock_.now();
    isRevealing_ = true;
    hovered_.reset();
    pinned_.reset();
    keepTime();
}

void FlowView::stateChanged() {
    if (state_.revision() != revision_) {
        revision_ = state_.revision();
        // The tree may have changed under the walk: it starts over from the new tree.
        building_.reset();
        startReveal();
    }
    // This is enough when just the folder changed: painting calls data(), which compares the
    // folder too.
    update();
}

void FlowView::step() {
    // The key is checked before building_ is used, since the walk points into the tree it started
    // from.
    if (!isCurrent()) {
        data(); // a new walk, whose first stretch is this frame's
    } else if (building_ && continueBuild()) {
        // The reveal is the data's: it starts as they arrive, so none of it goes by unseen.
        startReveal();
    }
    // The reveal can't end during a walk, whose arriving data restart it.
    if (isRevealing_ && !building_ && clock_.now() - appeared_ >= FlowDrawing::revealLength) isRevealing_ = false;
    update();
    keepTime();
}

// Called whenever the reveal, the walk or the visibility may have changed. A hidden view leaves
// the clock but keeps its walk, which goes on from the same place after showEvent().
void FlowView::keepTime() {
    if ((isRevealing_ || building_) && isVisible()) {
        if (!clock_.hasJoined(this)) clock_.join(this, [this] { step(); });
    } else {
        clock_.leave(this);
    }
}

void FlowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const FlowData& d = data();
    // layout() calls data() again, but the key was settled just above, so d stays as it was.
    const FlowLayout laidOut = layout();
    FlowDrawing::draw(painter, d, laidOut, frame(), {revealProgress(), focus(), &state_.ringColors(), &texts_, &ribbons_});

    // The caption at the top, the heading over its help text.
    const FlowDrawing::Caption text = caption();
    const QRectF room = QRectF(rect()).adjusted(20, 14, -20, 0);
    const QFont heading = Typography::system(14, QFont::DemiBold);
    const QFont help = Typography::system(11.5);
    painter.setFont(heading);
    painter.setPen(palette().color(QPalette::WindowText));
    QRectF used;
    // Qt reports the wrapped heading's bounds in `used`, so the help follows however many lines it
    // took: a height of 36 puts the help at 14 + 36 + 3 = 53.
    painter.drawText(room, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text.heading, &used);
    painter.setFont(help);
    painter.setPen(Theme::secondary());
    painter.drawText(room.adjusted(0, used.height() + 3, 0, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     text.help);
    // During a walk the total is zero only because the placeholder is empty, so the message waits.
    if (d.total == 0 && !building_) {
        painter.setFont(Typography::font(Typography::TextStyle::body));
        painter.drawText(rect(), Qt::AlignCenter, "Nothing to show for this folder");
    }
}

void FlowView::showEvent(QShowEvent*) { keepTime(); }

void FlowView::hideEvent(QHideEvent*) { clock_.leave(this); }

void FlowView::mouseMoveEvent(QMouseEvent* event) {
    if (pressedAt_ && (event->buttons() & Qt::LeftButton)) {
        // The distance is across plus down: with a start distance of 10, moving 6 and 4 starts a
        // drag. Below it the focus is left alone.
        if ((event->position() - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
        // Forgotten before the drag starts, so that a later release is not taken for a click.
        pressedAt_.reset();
        DragPreview::start(this, state_);
        return;
    }
    hover(target(event->position()));
}

void FlowView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressedAt_ = event->position();
}

void FlowView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedAt_) return;
    pressedAt_.reset();
    tap(target(event->position()));
}

void FlowView::leaveEvent(QEvent*) { hover(std::nullopt); }

// The node comes from the shared state, where hover() put it, and is not looked up from the
// event's position.
void FlowView::contextMenuEvent(QContextMenuEvent* event) {
    NodeMenu::popUp(state_, state_.hovered(), event->globalPos(), this);
}

} // namespace zelvane
