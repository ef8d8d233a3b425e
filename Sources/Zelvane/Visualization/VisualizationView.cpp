/*
 * Drives the chart widget by turning application state and clock time into one frame's shapes,
 * then painting them and routing the mouse back into the state. A state signal, a resize, a show
 * or a clock tick ends in step(), which refreshes a stale layout, works out the morph, feeds the
 * animator and stores shapes_, frameNow_ and frameMorph_ for the next paint. Painting and hit
 * testing read those stored values, so step() has to run before either can reflect a change. The
 * view stays joined to the clock just while something moves and it is visible. Clicks change the
 * state, and the resulting signals bring the change back here.
 */
#include "Zelvane/Visualization/VisualizationView.h"

#include "Zelvane/State/ScanSession.h"
#include "Zelvane/UI/FrameClock.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/Visualization/CanvasDrawing.h"
#include "Zelvane/Visualization/CentreDisc.h"
#include "Zelvane/Visualization/DragPreview.h"
#include "Zelvane/Visualization/NodeMenu.h"
#include "Zelvane/Visualization/TiltedDrawing.h"
#include "ZelvaneCore/Layout/TreemapLayout.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvane {

namespace {

constexpr double morphLength = 1;      // seconds
constexpr double tiltedWait = 0.35;    // a morph waits while the tilt eases toward flat
constexpr double treemapMargin = 14;   // around the treemap's rectangles
// From this progress on, tap() treats the chart as a treemap; a morph still under way below it
// does not count.
constexpr double atTreemap = 0.999;

// Expects t within 0 to 1, which progress() ensures by handling both ends first. The slope is zero
// at either end: 0.25 gives 0.156, 0.5 gives 0.5.
double smoothstep(double t) { return t * t * (3 - 2 * t); }

} // namespace

VisualizationView::VisualizationView(AppState& state, QWidget* parent)
    : VisualizationView(state, FrameClock::shared(), parent) {}

VisualizationView::VisualizationView(AppState& state, FrameClock& clock, QWidget* parent)
    : QWidget(parent), state_(state), clock_(clock), visualization_(state.visualization()) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName("Chart");
    // Starts at rest in the state's present mode; with visualization_ copied from the state as
    // well, the first signal starts no morph.
    settled_ = target();
    connect(&state_, &AppState::changed, this, &VisualizationView::stateChanged);
    connect(&state_.navigation(), &NavigationState::changed, this, &VisualizationView::stateChanged);
    connect(&state_.navigation(), &NavigationState::hoveredChanged, this, &VisualizationView::stateChanged);
    connect(&state_.collecting(), &CollectorState::changed, this, &VisualizationView::stateChanged);
    layOut();
}

// The callback given to the clock captures this, so it has to be withdrawn before the view goes.
VisualizationView::~VisualizationView() { clock_.leave(this); }

double VisualizationView::target() const { return state_.visualization() == AppState::Visualization::treemap ? 1 : 0; }

// An override wins over everything; without a running morph the settled value holds. A start that
// lies in the future makes t negative, which holds the chart at morphFrom_ for the wait. Going
// from 0 to 1 with a start at 10 s, the result is 0 at 9.8 s, 0.5 at 10.5 s and 1 from 11 s on.
double VisualizationView::progress(double now) const {
    if (const auto fixed = state_.morphOverride()) return *fixed;
    if (!morphStart_) return settled_;
    const double t = (now - *morphStart_) / morphLength;
    if (t <= 0) return morphFrom_;
    if (t >= 1) return target();
    return morphFrom_ + (target() - morphFrom_) * smoothstep(t);
}

// The cone stands only on a sunburst fully at rest. As morphStart_ is set from the first moment of
// a morph, the tilt eases toward flat during the wait as well as during the morph itself.
double VisualizationView::tiltTarget() const {
    const bool tilted = state_.is3D() && state_.visualization() == AppState::Visualization::sunburst && !morphStart_ &&
                        settled_ == 0 && !state_.morphOverride();
    return tilted ? 1 : 0;
}

void VisualizationView::startMorph() {
    const double now = clock_.now();
    // Must come before morphStart_ is replaced, since progress() reads the old start. At rest it
    // gives settled_, which still holds the value of the mode being left.
    morphFrom_ = progress(now); // with the new target in place: reverses a running morph at once
    morphStart_ = animator_.tilt() > 0.02 ? now + tiltedWait : now;
    keepTime();
}

// Serves several signals without knowing which one fired, so it compares the state with what was
// last seen and redoes just the parts that differ.
void VisualizationView::stateChanged() {
    if (state_.visualization() != visualization_) {
        visualization_ = state_.visualization();
        startMorph();
    }
    if (state_.revision() != laidOutRevision_) layOut();
    // Compared by pointer, so signals that leave the hovered node alone do not announce it to
    // assistive technology again.
    if (state_.hovered().get() != described_) describeHovered();
    // Anything the chart reads may have changed: one frame, and the clock if it moves.
    step();
}

void VisualizationView::layOut() {
    const QSizeF area = size();
    geometry_ = RingGeometry(area);
    bounds_ = QRectF(QPointF(0, 0), area).adjusted(treemapMargin, treemapMargin, -treemapMargin, -treemapMargin);
    rects_.clear();
    const auto& segments = state_.segments();
    rects_.reserve(segments.size());
    // The animator pairs these rectangles with the segments by position, so rects_ must come from
    // the same revision as the segments it is given.
    for (const Rect& r : TreemapLayout::rects(segments, {bounds_.x(), bounds_.y(), bounds_.width(), bounds_.height()}, 2))
        rects_.emplace_back(r.x, r.y, r.width, r.height);
    // Remembered so that step() can tell when the geometry and the rectangles no longer fit the
    // state or the widget.
    laidOutRevision_ = state_.revision();
    laidOutSize_ = size();
}

// The order matters: the layout comes first because the animator's input is built from it, the
// morph and tilt are read before the animator moves on, and keepTime() comes last because it
// judges by the values set here.
void VisualizationView::step() {
    if (laidOutRevision_ != state_.revision() || laidOutSize_ != size()) layOut();
    const double now = clock_.now();
    const double morph = progress(now);
    const double tilt = animator_.tilt(); // before this frame's step, for the ghosts' places
    const auto projection = Projection::make(geometry_, width(), tilt);
    // Places a ghost where its item was seen: at its rectangle's centre past the middle of the
    // morph, otherwise at the middle of its ring piece. Angles are shares of a full turn starting
    // at -π/2, so a piece from 0 to 0.5 has its middle at 0 radians.
    const auto centroid = [morph, tilt, projection](const VizShape& shape, const Segment& segment) {
        if (morph > 0.5) return shape.rect.center();
        const double theta = (shape.start + shape.end) / 2 * 2 * std::numbers::pi - std::numbers::pi / 2;
        return projection.point(theta, (shape.inner + shape.outer) / 2,
                                Projection::ringHeight(segment.depth) * tilt);
    };

    VizAnimator::Input input;
    input.segments = state_.segments();
    input.revision = state_.revision();
    input.current = state_.current().get();
    for (const auto& item : state_.collector()) input.collected.insert(item.get());
    input.hovered = state_.hovered().get();
    input.rippleID = state_.rippleID();
    input.tiltTarget = tiltTarget();
    input.geometry = geometry_;
    input.rects = rects_;
    input.bounds = bounds_;
    shapes_ = animator_.frame(input, now, centroid);
    // Kept with the shapes so that a later paint shows the moment they were computed for, not the
    // moment of painting.
    frameNow_ = now;
    frameMorph_ = morph;
    isAnimating_ = animator_.isBusy();

    // A morph that has run its course comes to rest at its target.
    if (morphStart_ && now - *morphStart_ >= morphLength) {
        settled_ = target();
        morphStart_.reset();
    }

    // The disc: its lit scale springs (response 0.3 s, damping 0.65); its arrow bounces when
    // the shown folder changes.
    const double dt = lastStep_ ? std::clamp(now - *lastStep_, 0.0, VizAnimator::longestStep) : 0.0;
    lastStep_ = now;
    const double goal = isCoreHovered_ ? 1.05 : 1;
    constexpr double omega = 2 * std::numbers::pi / 0.3;
    // The velocity is updated first and the new velocity moves the scale, which keeps the spring
    // steady at frame-sized steps. From rest toward 1.05 with dt = 0.016, the velocity becomes
    // about 0.35 and the scale about 1.0056.
    discVelocity_ += dt * (omega * omega * (goal - discScale_) - 2 * 0.65 * omega * discVelocity_);
    discScale_ += dt * discVelocity_;
    // Snaps to the exact goal, because keepTime() compares for equality and would otherwise hold
    // the clock long after the movement could be seen.
    if (std::abs(goal - discScale_) < 0.0005 && std::abs(discVelocity_) < 0.005) {
        discScale_ = goal;
        discVelocity_ = 0;
    }
    if (state_.current().get() != nudge_) {
        // The first folder to appear is just noted, without a bounce. A bounce still running is
        // restarted even when the folder was briefly null in between.
        if (nudge_ || bounceStart_) bounceStart_ = now;
        nudge_ = state_.current().get();
    }
    if (bounceStart_ && now - *bounceStart_ >= CentreDisc::bounceLength) bounceStart_.reset();

    update();
    keepTime();
}

void VisualizationView::keepTime() {
    // The two disc scales here must equal the goals in step(), or the view would never leave the
    // clock.
    const bool moving = isAnimating_ || morphStart_ || discScale_ != (isCoreHovered_ ? 1.05 : 1) || bounceStart_;
    if (moving && isVisible()) {
        if (!clock_.hasJoined(this)) clock_.join(this, [this] { step(); });
    } else {
        clock_.leave(this);
    }
}

// The morph is taken at the present moment, while the shapes, tilt and ghosts are those of the
// last step.
VisualizationView::Hit VisualizationView::hit(QPointF p) const {
    return CanvasDrawing::target(p, frame(progress(clock_.now())), rects_);
}

void VisualizationView::hover(const FileNode::Ptr& node) {
    // A pointer moving about within one shape leaves the state untouched.
    if (state_.hovered() != node) state_.setHovered(node);
}

void VisualizationView::hoverCore(bool lit) {
    if (lit == isCoreHovered_) return;
    isCoreHovered_ = lit;
    if (lit) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    // Being lit is the view's own affair and raises no state signal, so the step is made here; it
    // gives the disc's spring its new goal and joins the clock if needed.
    step();
}

void VisualizationView::unlightCore() {
    if (isCoreHovered_) hoverCore(false);
}

void VisualizationView::pointerAt(QPointF p) {
    const Hit h = hit(p);
    switch (h.kind) {
    case HitKind::node:
        hover(h.node);
        unlightCore();
        break;
    case HitKind::nothing:
        hover({});
        unlightCore();
        break;
    case HitKind::core: {
        hover({});
        const auto current = state_.current();
        // The disc lights only when there is a parent to go up to; at a tree's root it stays plain
        // and keeps the ordinary cursor.
        hoverCore(current && current->parent.lock() != nullptr);
        break;
    }
    }
}

void VisualizationView::tap(QPointF p) {
    const Hit h = hit(p);
    switch (h.kind) {
    case HitKind::core:
        if (const auto current = state_.current())
            if (const auto parent = current->parent.lock()) state_.navigate(parent);
        return;
    case HitKind::nothing: return;
    case HitKind::node: {
        const FileNode::Ptr& n = h.node;
        const double m = progress(clock_.now());
        // A container with children is entered. Other nodes lead up to their parent, but in the
        // sunburst or in mid-morph only those of kind smallFiles do; a click on another leaf there
        // does nothing.
        if (n->isContainer() && !n->children.empty()) {
            state_.navigate(n);
        } else if (const auto parent = n->parent.lock();
                   parent && (m >= atTreemap || n->kind == FileNode::Kind::smallFiles)) {
            state_.navigate(parent);
        }
        return;
    }
    }
}

QString VisualizationView::displayName(const FileNode& node) const {
    if (!node.parent.lock() && state_.active()) return state_.active()->name();
    return ScreenText::name(node.name);
}

void VisualizationView::describeHovered() {
    const FileNode::Ptr& node = state_.hovered();
    // Kept for comparison only and never dereferenced, so it may outlive the node.
    described_ = node.get();
    QString description;
    if (node) {
        const auto current = state_.current();
        // An empty or absent folder gives 0 rather than a division by zero. Shares under ten keep
        // one decimal: 3 of 200 reads 1.5, 50 of 200 reads 25.
        const double share = current && current->size > 0 ? 100.0 * static_cast<double>(node->size) / current->size : 0;
        description = ScreenText::name(node->name) + ", " + ScreenText::bytes(node->size) + ", " +
                      QString::number(share, 'f', share < 10 ? 1 : 0) + "% of the folder";
    }
    setAccessibleDescription(description);
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void VisualizationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double morph = frameMorph_;
    // A hover springing in or out moves one or two shapes: the rest of the chart is at rest.
    const bool atRest = !animator_.movesMoreThanHover() && !morphStart_;
    if (atRest) {
        paintOverBase(painter);
    } else {
        paintChart(painter);
    }
    // Painted last to lie on top of the chart, and kept out of the cached base, so its spring and
    // bounce do not force the base to be rebuilt.
    paintDisc(painter, morph);
}

void VisualizationView::paintOverBase(QPainter& painter) {
    const double dpr = devicePixelRatioF();
    // Whatever alters the resting picture has to appear in this key, or a stale base would be
    // shown. Hover is left out on purpose, as it is painted separately.
    const BaseKey key{state_.revision(), size(), dpr, frameMorph_, animator_.tilt(), shapes_.size()};
    CanvasDrawing::Frame chart = frame(frameMorph_);
    chart.texts = &texts_;
    chart.outlines = &outlines_;
    if (!baseKey_ || *baseKey_ != key) {
        // The base is the chart with nothing hovered, so a hover coming or going leaves it as it is.
        std::vector<VizShape> resting = shapes_;
        // The frame's shapes are a view onto this vector, which therefore has to live until the
        // base is drawn.
        for (VizShape& shape : resting) shape.hover = 0;
        CanvasDrawing::Frame still = chart;
        still.shapes = resting;
        // Sized in device pixels while the painter works in widget points: 400 by 300 at a ratio
        // of 1.5 gives 600 by 450 pixels.
        base_ = QPixmap((QSizeF(size()) * dpr).toSize());
        base_.setDevicePixelRatio(dpr);
        base_.fill(Qt::transparent);
        QPainter basePainter(&base_);
        CanvasDrawing::draw(basePainter, still);
        baseKey_ = key;
        ++baseBuilds_;
    }
    // Where a hovered shape lies now or at rest, the chart is painted afresh over the base.
    QRectF patch;
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
        if (shapes_[i].hover == 0 || shapes_[i].alpha <= 0.01) continue;
        VizShape resting = shapes_[i];
        resting.hover = 0;
        CanvasDrawing::Frame alone = chart;
        alone.shapes = std::span<const VizShape>(&resting, 1);
        // Both places are needed: the present one for the raised shape, the resting one to replace
        // the base's picture of it where the shape has moved away.
        patch |= CanvasDrawing::reach(chart, i) | CanvasDrawing::reach(alone, 0);
    }
    // Whole points, and so whole device pixels on a screen of whole ratios: the patch's pixels
    // are then the ones painting the whole chart would give.
    const QRect area = patch.toAlignedRect() & rect();
    if (area.isEmpty()) {
        painter.drawPixmap(0, 0, base_);
        return;
    }
    painter.save();
    // The base is kept out from under the patch. The patch has translucent edges, and laying them
    // over the same edges in the base would darken them.
    painter.setClipRegion(QRegion(rect()).subtracted(QRegion(area)));
    painter.drawPixmap(0, 0, base_);
    painter.restore();
    // Painted in the chart's own coordinates and unclipped, as the base was: shifting or clipping
    // changes the smoothing of an edge, and the patch must meet the base without a seam. What
    // falls outside the patch is never laid down.
    if (hoverLayer_.size() != base_.size() || hoverLayer_.devicePixelRatio() != dpr) {
        hoverLayer_ = QPixmap(base_.size());
        hoverLayer_.setDevicePixelRatio(dpr);
        // A new pixmap has no alpha channel on every platform (an X11 one has none): filling it
        // with transparency gives it one, so the patch's empty corners stay see-through.
        hoverLayer_.fill(Qt::transparent);
    }
    {
        QPainter layerPainter(&hoverLayer_);
        // Source mode overwrites the pixels with transparency. Under the normal mode a transparent
        // fill changes nothing, and the previous hover's patch would show through.
        layerPainter.setCompositionMode(QPainter::CompositionMode_Source);
        layerPainter.fillRect(area, Qt::transparent);
        layerPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        CanvasDrawing::draw(layerPainter, chart, QRectF(area));
    }
    // The source rectangle is in the pixmap's device pixels: an area at (10, 20) of 30 by 40
    // points is read at ratio 2 from (20, 40), 60 by 80 pixels.
    painter.drawPixmap(area, hoverLayer_, QRectF(QPointF(area.topLeft()) * dpr, QSizeF(area.size()) * dpr));
}

// The text and outline caches are added by the painting callers; hit() does without them.
CanvasDrawing::Frame VisualizationView::frame(double morph) const {
    return {QSizeF(size()), geometry_, state_.segments(), shapes_, morph, animator_.tilt(), animator_.ghosts(), frameNow_,
            nullptr};
}

void VisualizationView::paintChart(QPainter& painter) {
    // The base is neither used nor touched here, so after a ripple that changed nothing in its key
    // it serves again.
    CanvasDrawing::Frame f = frame(frameMorph_);
    f.texts = &texts_;
    f.outlines = &outlines_;
    CanvasDrawing::draw(painter, f);
}

void VisualizationView::paintDisc(QPainter& painter, double morph) {
    const double opacity = 1 - morph;
    if (opacity <= 0) return;
    const auto current = state_.current();
    const auto parent = current ? current->parent.lock() : nullptr;
    const double t = animator_.tilt();
    CentreDisc::Look look;
    // Follows the sinking floor, then floats above it: at full tilt 34 down and 84 up, so the disc
    // ends 50 points above its flat place.
    look.centre = QPointF(geometry_.center.x(), geometry_.center.y() + Projection::sink * t - Projection::discHeight * t);
    look.diameter = 2 * geometry_.coreRadius;
    // The parent is checked again because a click can lead to the root while the pointer rests on
    // the disc and isCoreHovered_ is still set.
    look.lit = isCoreHovered_ && parent;
    look.scale = discScale_;
    look.name = current ? displayName(*current) : QString();
    look.size = ScreenText::bytes(current ? current->size : 0);
    if (parent) look.parentName = displayName(*parent);
    look.arrowOffset = bounceStart_ ? CentreDisc::bounce(frameNow_ - *bounceStart_) : 0;
    painter.save();
    painter.setOpacity(opacity);
    CentreDisc::draw(painter, look);
    painter.restore();
}

void VisualizationView::resizeEvent(QResizeEvent*) {
    layOut();
    step();
}

void VisualizationView::showEvent(QShowEvent*) {
    // Back on screen: at rest at the target, without a morph.
    settled_ = target();
    morphStart_.reset();
    // Also joins the clock again, which hideEvent() left, if anything is still moving.
    step();
}

void VisualizationView::hideEvent(QHideEvent*) { clock_.leave(this); }

void VisualizationView::mouseMoveEvent(QMouseEvent* event) {
    if (pressedAt_ && (event->buttons() & Qt::LeftButton)) {
        // While a press is pending, small moves neither start a drag nor change the hover. The
        // distance is the sum of both axes, so 3 across and 4 down count as 7.
        if ((event->position() - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
        // Forgetting the press before the drag starts keeps a later release from counting as a
        // click.
        pressedAt_.reset();
        DragPreview::start(this, state_);
        return;
    }
    pointerAt(event->position());
}

void VisualizationView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressedAt_ = event->position();
}

void VisualizationView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedAt_) return;
    pressedAt_.reset();
    // Tested at the point of release, not of the press.
    tap(event->position());
}

void VisualizationView::leaveEvent(QEvent*) {
    hover({});
    unlightCore();
}

void VisualizationView::contextMenuEvent(QContextMenuEvent* event) {
    // Acts on the node last hovered, which is null over the disc or empty space, rather than
    // testing the event's own position.
    NodeMenu::popUp(state_, state_.hovered(), event->globalPos(), this);
}

} // namespace zelvane
