// The "Flow" chart of the report screen: the shown folder's largest items, the kinds of their
// files and their ages as three columns of bars joined by ribbons, with a caption that
// explains the bar in focus. Hovering focuses a bar or a source's ribbon, a click pins a kind
// or an age, opens a folder or previews a file; a source drags to the collector and has the
// node menu.
#pragma once

#include "Zelvane/State/AppState.h"
#include "Zelvane/Visualization/FlowDrawing.h"
#include "ZelvaneCore/Layout/FlowData.h"
#include "ZelvaneCore/Layout/FlowLayout.h"

#include <QWidget>

#include <optional>

namespace zelvane {

class FrameClock;

class FlowView : public QWidget {
    Q_OBJECT
public:
    using Identity = FlowLayout::Identity;
    static constexpr int maxSources = 9;

    explicit FlowView(AppState& state, QWidget* parent = nullptr);
    FlowView(AppState& state, FrameClock& clock, QWidget* parent = nullptr);
    ~FlowView() override;

    // The shown folder's data, rebuilt only when the folder or the layout revision changes.
    const FlowData& data();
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

    // What the clock calls while the reveal runs: ends it once it has run its course.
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

    void stateChanged();
    void startReveal();
    void keepTime();

    AppState& state_;
    FrameClock& clock_;
    std::optional<Identity> hovered_;
    std::optional<Identity> pinned_;
    Cache cache_;
    double appeared_ = 0;
    bool isRevealing_ = true;
    int revision_ = 0;
    std::optional<QPointF> pressedAt_;
    FlowDrawing::Texts texts_;
    FlowRibbons ribbons_;
};

} // namespace zelvane
