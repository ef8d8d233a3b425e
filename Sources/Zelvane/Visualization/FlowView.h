// The "Flow" chart of the report screen: the shown folder's largest items, the kinds of their
// files and their ages as three columns of bars joined by ribbons, with a caption that
// explains the bar in focus. Hovering focuses a bar or a source's ribbon, a click pins a kind
// or an age, opens a folder or previews a file; a source drags to the collector and has the
// node menu.
#pragma once

#include "Zelvane/State/AppState.h"
#include "Zelvane/Visualization/FlowDrawing.h"
#include "ZelvaneCore/Layout/FlowData.h"
#include "ZelvaneCore/Layout/FlowDataBuilder.h"
#include "ZelvaneCore/Layout/FlowLayout.h"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

namespace zelvane {

class FrameClock;

class FlowView : public QWidget {
    Q_OBJECT
public:
    using Identity = FlowLayout::Identity;
    static constexpr int maxSources = 9;
    // What a frame may spend on walking the shown folder, so that with the painting it stays
    // inside a display refresh; a folder too large for that is walked over several frames.
    static constexpr std::chrono::microseconds buildTimePerFrame{5000};

    explicit FlowView(AppState& state, QWidget* parent = nullptr);
    FlowView(AppState& state, FrameClock& clock, QWidget* parent = nullptr);
    ~FlowView() override;

    // The shown folder's data, rebuilt only when the folder or the layout revision changes.
    // While a large folder is still being walked, the data of an empty folder.
    const FlowData& data();
    // Whether the shown folder's data are still to be worked out: being walked frame by frame,
    // or not yet begun since the folder or the tree changed.
    bool isBuilding() const { return building_.has_value() || !isCurrent(); }
    // Tests: walks at most this many entries a frame, besides the frame's time.
    void setEntriesPerFrame(std::int64_t entries) { entriesPerFrame_ = entries; }
    FlowLayout layout();
    FlowDrawing::Frame frame() const;

    std::optional<Identity> target(QPointF point);
    void hover(std::optional<Identity> identity);
    void tap(std::optional<Identity> identity);
    FlowDrawing::Caption caption();

    std::optional<Identity> hovered() const { return hovered_; }
    std::optional<Identity> pinned() const { return pinned_; }
    std::optional<Identity> focus() const { return hovered_ ? hovered_ : pinned_; }
    bool isRevealing() const { return isRevealing_; }
    double revealProgress() const;

    // What the clock calls while the reveal runs or the data are being worked out: walks on,
    // and ends the reveal once it has run its course.
    void step();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Cache {
        std::optional<int> revision;
        FileNode::Ptr folder; // held, so a new folder at the same address is never taken for it
        FlowData data;
    };

    bool isCurrent() const;
    void startBuild();
    // Walks on for one frame's budget; true when the data arrived.
    bool continueBuild();
    void stateChanged();
    void startReveal();
    void keepTime();

    AppState& state_;
    FrameClock& clock_;
    std::optional<Identity> hovered_;
    std::optional<Identity> pinned_;
    Cache cache_;
    // Works out the data of the folder in the cache's key; none once they are there. It keeps
    // pointers into the tree between frames: every change of the tree moves the revision, and
    // a build is stepped only while the key still holds.
    std::optional<FlowDataBuilder> building_;
    std::int64_t entriesPerFrame_ = std::numeric_limits<std::int64_t>::max();
    double appeared_ = 0;
    bool isRevealing_ = true;
    int revision_ = 0;
    std::optional<QPointF> pressedAt_;
    FlowDrawing::Texts texts_;
    FlowRibbons ribbons_;
};

} // namespace zelvane
