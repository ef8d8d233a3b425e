// The chart of the report screen as a sunburst or a treemap of the shown folder, morphing
// between the two over a second, tilting the sunburst into 3-D, following the pointer, walking
// the tree by clicks, dragging items to the collector and opening the node menu. It owns only
// the time-based state of its motions; every action goes through the application state.
#pragma once

#include "Zelvane/State/AppState.h"
#include "Zelvane/Visualization/CanvasDrawing.h"
#include "Zelvane/Visualization/RingGeometry.h"
#include "Zelvane/Visualization/VizAnimator.h"

#include <QPixmap>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace zelvane {

class FrameClock;

class VisualizationView : public QWidget {
    Q_OBJECT
public:
    using HitKind = CanvasDrawing::HitKind;
    using Hit = CanvasDrawing::Hit;

    explicit VisualizationView(AppState& state, QWidget* parent = nullptr);
    VisualizationView(AppState& state, FrameClock& clock, QWidget* parent = nullptr);
    ~VisualizationView() override;

    // The morph at a moment: 0 the sunburst, 1 the treemap.
    double progress(double now) const;
    double target() const;
    double tiltTarget() const;

    // What lies under a point of the view now.
    Hit hit(QPointF point) const;
    void hover(const FileNode::Ptr& node);
    void hoverCore(bool lit);
    void tap(QPointF point);
    // The name the disc shows for a folder: the source's own name at a tree's root.
    QString displayName(const FileNode& node) const;

    bool isCoreHovered() const { return isCoreHovered_; }
    bool isMorphing() const { return morphStart_.has_value(); }
    const VizAnimator& animator() const { return animator_; }
    const RingGeometry& geometry() const { return geometry_; }
    const std::vector<QRectF>& rects() const { return rects_; }
    const std::vector<VizShape>& shapes() const { return shapes_; }
    // How often the chart at rest was painted into its cached base.
    int baseBuilds() const { return baseBuilds_; }

    // One frame: the morph and the animator stepped to the clock's present; what the clock
    // calls while anything moves. Painting only reads what it leaves behind.
    void step();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void stateChanged();
    void layOut();
    void startMorph();
    void keepTime();
    void pointerAt(QPointF point);
    void unlightCore();
    // The chart as it stands this frame, at a morph of `morph`.
    CanvasDrawing::Frame frame(double morph) const;
    void paintChart(QPainter& painter);
    void paintOverBase(QPainter& painter);
    void paintDisc(QPainter& painter, double morph);
    void describeHovered();

    AppState& state_;
    FrameClock& clock_;
    double settled_ = 0;
    std::optional<double> morphStart_;
    double morphFrom_ = 0;
    VizAnimator animator_;
    bool isAnimating_ = true;
    bool isCoreHovered_ = false;
    AppState::Visualization visualization_;

    RingGeometry geometry_;
    QRectF bounds_;
    std::vector<QRectF> rects_;
    int laidOutRevision_ = -1;
    QSize laidOutSize_;

    std::vector<VizShape> shapes_;
    CanvasDrawing::Texts texts_;
    ChartOutlines outlines_;
    double frameNow_ = 0;
    double frameMorph_ = 0;

    // The disc's lit scale, a spring, and the bounce of its arrow when the folder changes.
    double discScale_ = 1;
    double discVelocity_ = 0;
    std::optional<double> lastStep_;
    const FileNode* nudge_ = nullptr;
    std::optional<double> bounceStart_;

    std::optional<QPointF> pressedAt_;
    const FileNode* described_ = nullptr;

    // The chart at rest with nothing hovered, painted once per cause; the hover is painted over it.
    struct BaseKey {
        int revision = 0;
        QSize size;
        double dpr = 1;
        double morph = 0;
        double tilt = 0;
        std::size_t shapes = 0;
        bool operator==(const BaseKey&) const = default;
    };
    QPixmap base_;
    QPixmap hoverLayer_; // where a hover's patch is painted before it is laid over the base
    std::optional<BaseKey> baseKey_;
    int baseBuilds_ = 0;
};

} // namespace zelvane
