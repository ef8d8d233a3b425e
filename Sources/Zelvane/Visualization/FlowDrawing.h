// The flow chart's geometry and painting: three columns of bars (a folder's largest items, the
// kinds of files, their ages), the ribbons between them wiped in from the left after every new
// layout, and the emphasis and traces of the bar in focus.
#pragma once

#include "Zelvane/UI/LabelCache.h"
#include "Zelvane/Visualization/FlowRibbons.h"
#include "ZelvaneCore/Layout/FlowData.h"
#include "ZelvaneCore/Layout/FlowLayout.h"
#include "ZelvaneCore/Layout/HSB.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>
#include <unordered_map>

class QPainter;

namespace zelvane::FlowDrawing {

using Identity = FlowLayout::Identity;

// The chart's coordinate frame for a view of a given size.
struct Frame {
    QSizeF size;
    double top = 58; // where the layout area begins
    std::array<double, 3> columns{}; // left edges of the bars of each column

    static Frame make(QSizeF size);
    // The height the layout is asked to fill.
    static double layoutHeight(QSizeF size);
};

inline constexpr double barWidth = 12;
inline constexpr double revealLength = 0.8; // seconds

QRectF bar(const FlowLayout::Node& node, const Frame& frame);
// The ribbon of a link, `offset` below its own top edge and `thickness` thick.
QPainterPath ribbon(const FlowLayout::Link& link, const FlowLayout& layout, const Frame& frame, double offset,
                    double thickness);

// The bar or source ribbon under a point, if any.
std::optional<Identity> target(QPointF at, const FlowLayout& layout, const Frame& frame);

// How far the reveal has come, 0 to 1, `elapsed` seconds after it started.
double reveal(double elapsed);

// Whether a bar keeps full strength while another is in focus.
bool isRelated(const Identity& node, const Identity& focus, const FlowData& data);

// A source takes its node's colour in the sunburst's top ring; anything without one is grey.
using RingColors = std::unordered_map<const FileNode*, HSB>;
QColor color(const Identity& identity, const FlowData& data, const RingColors& ringColors);

// How strongly a ribbon is filled: 0.36 with nothing in focus, 0.62 touching the focus, else 0.07.
double ribbonOpacity(const FlowLayout::Link& link, const std::optional<Identity>& focus);

// The share of a ribbon that belongs to the focus, as an offset and a byte count; none when
// the focus draws no trace on that ribbon.
struct Trace {
    std::int64_t offset = 0; // bytes above the trace within the ribbon
    std::int64_t bytes = 0;
};
std::optional<Trace> trace(const FlowLayout::Link& link, const Identity& focus, const FlowData& data);

struct Caption {
    QString heading;
    QString help;
};
Caption caption(const std::optional<Identity>& focus, const FlowData& data);

// The bars' label texts, laid out once and kept by a view that paints frame after frame.
struct Texts {
    Texts();
    LabelCache plain;  // a bar's name
    LabelCache strong; // the name of the bar in focus
    LabelCache small;  // its size
};

// A bar's label: the text shown, shortened in the middle where the chart has no room for it
// all, and where it starts. Source labels end 8 points left of their bar and start no nearer
// than 8 points to the chart's left edge; the others start 8 points right of their bar and end
// 8 points short of the right edge.
struct PlacedLabel {
    QString text;
    double left = 0;
};
PlacedLabel placeLabel(const QString& text, LabelCache& cache, const FlowLayout::Node& node, const Frame& frame);

struct Look {
    double progress = 1; // of the reveal
    std::optional<Identity> focus;
    const RingColors* ringColors = nullptr;
    Texts* texts = nullptr; // none: the labels are laid out anew
    FlowRibbons* ribbons = nullptr; // none: the ribbons are filled anew
};
void draw(QPainter& painter, const FlowData& data, const FlowLayout& layout, const Frame& frame, const Look& look);

} // namespace zelvane::FlowDrawing
