/*
 * Places, colours and paints the flow chart, and finds what lies under the pointer. Layout
 * coordinates become view coordinates through a Frame, which bar, ribbonFill and target share, so
 * painting and hit testing agree. An Identity's value is an index into the data's sources, or the
 * number of a category or age, depending on its kind. The item in focus steers colours, traces and
 * captions through isRelated, trace and caption. draw lays ribbons and traces first, then the bars
 * and labels over them; caches passed in its Look carry work from one frame to the next.
 */
#include "Zelvane/Visualization/FlowDrawing.h"

#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zelvane::FlowDrawing {

namespace {

using Case = Identity::Case;

// Guards the uses of index below: the cast there would turn a negative value into a huge one, and
// a source kept in focus may outlast the data it pointed into.
bool isSourceIn(const Identity& id, const FlowData& data) {
    return id.kind == Case::source && id.value >= 0 && static_cast<std::size_t>(id.value) < data.sources.size();
}

std::size_t index(const Identity& id) { return static_cast<std::size_t>(id.value); }
FileCategory category(const Identity& id) { return static_cast<FileCategory>(id.value); }
AgeBucket age(const Identity& id) { return static_cast<AgeBucket>(id.value); }

QColor hsb(double h, double s, double b) { return Theme::colour({h, s, b}); }

// The kind holding the most of a set of byte counts; a tie keeps the earlier kind.
template <typename Bytes> FileCategory dominant(Bytes bytes) {
    FileCategory best = allFileCategories.front();
    std::int64_t most = bytes(best);
    // The strict comparison is what keeps the earlier kind on a tie; when all counts are zero, the
    // first kind is returned.
    for (const FileCategory c : allFileCategories) {
        if (bytes(c) > most) {
            best = c;
            most = bytes(c);
        }
    }
    return best;
}

QString lowered(FileCategory c) { return QString::fromUtf8(title(c).data(), static_cast<qsizetype>(title(c).size())).toLower(); }
QString titled(FileCategory c) { return QString::fromUtf8(title(c).data(), static_cast<qsizetype>(title(c).size())); }
QString titled(AgeBucket a) { return QString::fromUtf8(title(a).data(), static_cast<qsizetype>(title(a).size())); }

const QString dash = QString::fromUtf8(" \u2014 ");

} // namespace

Texts::Texts()
    : plain(Typography::system(12, QFont::Medium)), strong(Typography::system(12, QFont::DemiBold)),
      small(Typography::system(10.5)) {}

Frame Frame::make(QSizeF size) {
    Frame frame;
    frame.size = size;
    const double w = size.width();
    // The first column leaves 24% of the width for the source labels, held between 120 and 210;
    // the last leaves 128 for its bar and labels. A width of 1000 gives left edges 210, 541 and
    // 872; a width of 400 gives 120, 196 and 272.
    const double c = std::min(210.0, std::max(120.0, 0.24 * w));
    frame.columns = {c, (c + (w - 128)) / 2, w - 128};
    return frame;
}

// The 84 is the 58 above the layout plus 26 below it: a view 400 high gets a layout of 316, ending
// at 374. Under a height of 144 the minimum of 60 takes over.
double Frame::layoutHeight(QSizeF size) { return std::max(60.0, size.height() - 84); }

QRectF bar(const FlowLayout::Node& node, const Frame& frame) {
    // The clamp keeps the column a valid array index. The minimum height of 1.5 below keeps the
    // bar of a tiny node visible, though it then reaches past the node's own bottom.
    const int column = std::clamp(node.column, 0, 2);
    return {frame.columns[static_cast<std::size_t>(column)], node.top + frame.top, barWidth,
            std::max(1.5, node.bottom - node.top)};
}

namespace {

// The ribbon of a link as a fill; none when an end is not in the layout.
std::optional<FlowRibbons::Fill> ribbonFill(const FlowLayout::Link& link, const FlowLayout& layout, const Frame& frame,
                                            double offset, double thickness) {
    const auto* from = layout.node(link.from);
    const auto* to = layout.node(link.to);
    if (!from || !to) return std::nullopt;
    // Runs from the right edge of one bar to the left edge of the next. draw sets the colour and
    // the trace mark afterwards.
    return FlowRibbons::Fill{frame.columns[static_cast<std::size_t>(std::clamp(from->column, 0, 2))] + barWidth,
                             link.fromTop + frame.top + offset,
                             frame.columns[static_cast<std::size_t>(std::clamp(to->column, 0, 2))],
                             link.toTop + frame.top + offset, thickness, 0};
}

} // namespace

QPainterPath ribbon(const FlowLayout::Link& link, const FlowLayout& layout, const Frame& frame, double offset,
                    double thickness) {
    const auto fill = ribbonFill(link, layout, frame, offset, thickness);
    return fill ? FlowRibbons::path(*fill) : QPainterPath();
}

std::optional<Identity> target(QPointF at, const FlowLayout& layout, const Frame& frame) {
    const double x = at.x();
    const double y = at.y();
    // Bars come before ribbons, with 3 points of slack above and below. Sideways the area takes in
    // the labels: everything left of a source bar, 110 points right of a middle one, everything
    // right of an age bar.
    for (const auto& node : layout.nodes) {
        const QRectF r = bar(node, frame);
        if (y < r.top() - 3 || y > r.bottom() + 3) continue;
        const bool inside = node.column == 0   ? x <= r.right() + 6
                            : node.column == 1 ? r.left() - 6 <= x && x <= r.right() + 110
                                               : x >= r.left() - 6;
        if (inside) return node.identity;
    }
    const double x0 = frame.columns[0] + barWidth;
    const double x1 = frame.columns[1];
    if (x0 < x && x < x1) {
        const double u = (x - x0) / (x1 - x0);
        // The ribbon's edge is a cubic curve with both control points halfway across, as in
        // FlowRibbons::path. This is its x at parameter t, as a share of the gap between the bars.
        const auto course = [](double t) { return 1.5 * (1 - t) * (1 - t) * t + 1.5 * (1 - t) * t * t + t * t * t; };
        double lo = 0;
        double hi = 1;
        // course rises steadily from 0 to 1, so halving finds the t for this x; 24 rounds narrow
        // it to about 0.00000006.
        for (int i = 0; i < 24; ++i) {
            const double mid = (lo + hi) / 2;
            if (u > course(mid)) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        const double t = (lo + hi) / 2;
        // The same curve's height at t, as a share of the drop from fromTop to toTop. At t = 0.25
        // the curve is about 0.297 of the way across but only 0.156 of the way down.
        const double s = 3 * t * t - 2 * t * t * t;
        // Later links are painted over earlier ones, so the search runs backwards to find the
        // topmost ribbon first.
        for (auto link = layout.links.rbegin(); link != layout.links.rend(); ++link) {
            if (link->from.kind != Case::source) continue;
            const double m = frame.top + link->fromTop + (link->toTop - link->fromTop) * s;
            // A thin ribbon counts as at least 2 points thick, with one more point of slack on
            // either side.
            if (m - 1 <= y && y <= m + std::max(2.0, link->thickness) + 1) return link->from;
        }
    }
    return std::nullopt;
}

double reveal(double elapsed) {
    // Starts fast and slows towards the end: after 0.4 of the 0.8 seconds, q is 0.5 and the result
    // 0.875. The clamp holds the result at 1 once the time is over.
    const double q = std::clamp(elapsed / revealLength, 0.0, 1.0);
    return 1 - std::pow(1 - q, 3);
}

bool isRelated(const Identity& node, const Identity& focus, const FlowData& data) {
    if (node == focus) return true;
    // Two different bars of one kind share no ribbon, so they count as unrelated. This also means
    // that the cases below meet just the other two kinds.
    if (node.kind == focus.kind) return false;
    auto anyCategory = [](auto bytes) {
        return std::any_of(allFileCategories.begin(), allFileCategories.end(), [&](FileCategory c) { return bytes(c) > 0; });
    };
    switch (focus.kind) {
    case Case::source: {
        if (!isSourceIn(focus, data)) return false;
        const std::size_t s = index(focus);
        if (node.kind == Case::category) return data.bytes(s, category(node)) > 0;
        // The node is an age here. It is related if the source holds bytes of that age in at least
        // one category.
        return anyCategory([&](FileCategory c) { return data.bytes(s, c, age(node)); });
    }
    case Case::category:
        if (node.kind == Case::source) return isSourceIn(node, data) && data.bytes(index(node), category(focus)) > 0;
        return data.bytes(category(focus), age(node)) > 0;
    case Case::age:
        if (node.kind == Case::source)
            return isSourceIn(node, data) &&
                   anyCategory([&](FileCategory c) { return data.bytes(index(node), c, age(focus)); });
        return data.bytes(category(node), age(focus)) > 0;
    }
    return false;
}

QColor color(const Identity& identity, const FlowData& data, const RingColors& ringColors) {
    const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    switch (identity.kind) {
    case Case::category: {
        static const std::array<QColor, 10> kinds{hsb(0.58, 0.66, 0.88), hsb(0.62, 0.22, 0.62), hsb(0.47, 0.66, 0.82),
                                                  hsb(0.07, 0.72, 0.92), hsb(0.86, 0.62, 0.88), hsb(0.73, 0.58, 0.90),
                                                  hsb(0.34, 0.62, 0.80), hsb(0.14, 0.68, 0.92), hsb(0.99, 0.62, 0.86),
                                                  grey};
        return identity.value >= 0 && identity.value < 10 ? kinds[index(identity)] : grey;
    }
    case Case::age: {
        static const std::array<QColor, 4> ages{hsb(0.40, 0.55, 0.80), hsb(0.15, 0.62, 0.90), hsb(0.07, 0.72, 0.92),
                                                hsb(0.00, 0.70, 0.86)};
        return identity.value >= 0 && identity.value < 4 ? ages[index(identity)] : grey;
    }
    case Case::source: {
        if (!isSourceIn(identity, data)) return grey;
        const auto& node = data.sources[index(identity)].node;
        if (!node) return grey;
        // Looked up by the node's address, so the map has to be made from the same tree as the
        // data; a node it lacks turns grey.
        const auto found = ringColors.find(node.get());
        if (found == ringColors.end()) return grey;
        // The colour of the folder's slice, as the sidebar's row and the live scan show it too.
        return Theme::colour(found->second);
    }
    }
    return grey;
}

double ribbonOpacity(const FlowLayout::Link& link, const std::optional<Identity>& focus) {
    if (!focus) return 0.36;
    return *focus == link.from || *focus == link.to ? 0.62 : 0.07;
}

std::optional<Trace> trace(const FlowLayout::Link& link, const Identity& focus, const FlowData& data) {
    // A ribbon that touches the focus belongs to it as a whole and is emphasised by ribbonOpacity
    // instead.
    if (focus == link.from || focus == link.to) return std::nullopt;
    if (focus.kind == Case::age && link.from.kind == Case::source && link.to.kind == Case::category) {
        if (!isSourceIn(link.from, data)) return std::nullopt;
        const std::size_t s = index(link.from);
        const FileCategory c = category(link.to);
        Trace t{0, data.bytes(s, c, age(focus))};
        // Ages stack within the ribbon in the order of allAgeBuckets, so the offset sums those
        // before the focus. With 10, 20 and 30 bytes in the first three, a focus on the third
        // gives offset 30 and 30 bytes.
        for (const AgeBucket a : allAgeBuckets) {
            if (a == age(focus)) break;
            t.offset += data.bytes(s, c, a);
        }
        return t;
    }
    if (focus.kind == Case::source && link.from.kind == Case::category && link.to.kind == Case::age) {
        if (!isSourceIn(focus, data)) return std::nullopt;
        const FileCategory c = category(link.from);
        const AgeBucket a = age(link.to);
        Trace t{0, data.bytes(index(focus), c, a)};
        // Here the ribbon is split by source, stacked in the order of data.sources: the offset
        // sums what the earlier sources put into this category and age.
        for (std::size_t k = 0; k < index(focus); ++k) t.offset += data.bytes(k, c, a);
        return t;
    }
    return std::nullopt;
}

Caption caption(const std::optional<Identity>& focus, const FlowData& data) {
    // A source index outside the data falls through to the general caption at the end.
    if (focus && focus->kind == Case::source && isSourceIn(*focus, data)) {
        const std::size_t s = index(*focus);
        const auto& source = data.sources[s];
        const FileCategory k = dominant([&](FileCategory c) { return data.bytes(s, c); });
        std::int64_t old = 0;
        for (const FileCategory c : allFileCategories) old += data.bytes(s, c, AgeBucket::older);
        QString click;
        if (source.node) {
            // A container without children gets the preview text, like a file; a source without a
            // node gets no click text at all.
            click = source.node->isContainer() && !source.node->children.empty() ? " Click to open." : " Click to preview.";
        }
        return {ScreenText::name(source.name) + dash + ScreenText::bytes(source.bytes),
                "Mostly " + lowered(k) + "; " + ScreenText::bytes(old) + " not modified in over 3 years." + click};
    }
    if (focus && focus->kind == Case::category) {
        const FileCategory c = category(*focus);
        return {titled(c) + dash + ScreenText::bytes(data.bytes(c)),
                ScreenText::bytes(data.bytes(c, AgeBucket::older)) + " of it has not been modified in over 3 years."};
    }
    if (focus && focus->kind == Case::age) {
        const AgeBucket a = age(*focus);
        const FileCategory k = dominant([&](FileCategory c) { return data.bytes(c, a); });
        return {titled(a) + dash + ScreenText::bytes(data.bytes(a)),
                "Last modified in this period. The largest share is " + lowered(k) + "."};
    }
    return {"Where the space goes, by kind and age",
            "Hover a bar to trace it. Click a folder or its ribbon to open it, or a file to preview it; drag either "
            "to the collector."};
}

PlacedLabel placeLabel(const QString& text, LabelCache& cache, const FlowLayout::Node& node, const Frame& frame) {
    constexpr double gap = 8;
    const QRectF r = bar(node, frame);
    if (node.column == 0) {
        const QString shown = cache.fitted(text, std::max(0.0, r.left() - 2 * gap));
        // Measures the shortened text, not the full one, so that its end stays 8 points from the
        // bar. With the bar at 210 there is room for 194 points, and the label ends at 202.
        return {shown, r.left() - gap - cache.advance(shown)};
    }
    const double left = r.right() + gap;
    return {cache.fitted(text, std::max(0.0, frame.size.width() - gap - left)), left};
}

void draw(QPainter& painter, const FlowData& data, const FlowLayout& layout, const Frame& frame, const Look& look) {
    static const RingColors none;
    const RingColors& rings = look.ringColors ? *look.ringColors : none;
    const double p = look.progress;
    const auto& focus = look.focus;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // Ribbons and traces, wiped in from the left.
    painter.save();
    // The edge travels from the left of the first column to the right of the last bar. At width
    // 1000 and half progress it stands at 210 + 674 × 0.5 = 547.
    const double wipe = frame.columns[0] + (frame.columns[2] + barWidth - frame.columns[0]) * p;
    painter.setClipRect(QRectF(0, 0, wipe, frame.size.height()));
    // Kept between frames: while the reveal runs, only its edge moves.
    std::optional<FlowRibbons> ownRibbons;
    FlowRibbons& ribbons = look.ribbons ? *look.ribbons : ownRibbons.emplace();
    // The list is made anew each frame, but paint compares it with the one it last built and keeps
    // its picture while list, size and pixel ratio stay the same.
    ribbons.clear();
    auto fillRibbon = [&](const FlowLayout::Link& link, double offset, double thickness, const QColor& colour,
                          bool isTrace = false) {
        if (auto fill = ribbonFill(link, layout, frame, offset, thickness)) {
            fill->colour = colour.rgba();
            fill->isTrace = isTrace;
            ribbons.add(*fill);
        }
    };
    for (const auto& link : layout.links) {
        // A link whose end is not in the layout, or a source the data no longer has, is skipped.
        if (!layout.node(link.from) || !layout.node(link.to)) continue;
        if (link.from.kind == Case::source && !isSourceIn(link.from, data)) continue;
        fillRibbon(link, 0, std::max(0.6, link.thickness),
                   Theme::faded(color(link.from, data, rings), ribbonOpacity(link, focus)));
        if (!focus) continue;
        // The trace is added right after its ribbon, so it lies over that ribbon and under the
        // links that follow. layout.scale turns bytes into points: at 0.01, an offset of 3000
        // bytes is 30 points.
        if (const auto t = trace(link, *focus, data); t && t->bytes > 0) {
            fillRibbon(link, static_cast<double>(t->offset) * layout.scale,
                       std::max(0.6, static_cast<double>(t->bytes) * layout.scale),
                       Theme::faded(color(*focus, data, rings), 0.7), true);
        }
    }
    ribbons.paint(painter, frame.size, wipe);
    painter.restore();

    // Bars and labels are outside the wipe's clip and fade in instead, reaching full strength at
    // progress 0.625, before the ribbons have arrived.
    const double fade = std::min(1.0, 1.6 * p);
    std::optional<Texts> own;
    Texts& texts = look.texts ? *look.texts : own.emplace();
    for (const auto& node : layout.nodes) {
        if (node.identity.kind == Case::source && !isSourceIn(node.identity, data)) continue;
        const bool isFocus = focus && *focus == node.identity;
        const double emphasis = !focus || isFocus || isRelated(node.identity, *focus, data) ? 1 : 0.35;
        const QRectF r = bar(node, frame);
        painter.save();
        // Multiplies the painter's present opacity, so one set by the caller still counts. The
        // save and restore around each node keep these factors from piling up, and bring back the
        // empty pen that the labels replace.
        painter.setOpacity(painter.opacity() * emphasis * fade);
        painter.setBrush(color(node.identity, data, rings));
        painter.drawRoundedRect(r, 2, 2);
        // Bars under 11 points high go without a label, so that neighbouring texts don't crowd,
        // unless in focus. From 27 points there is room for the size too, with the lines centred 7
        // above and 8 below the middle.
        if (r.height() >= 11 || isFocus) {
            LabelCache& nameTexts = isFocus ? texts.strong : texts.plain;
            const QString name = ScreenText::name(node.label);
            const bool twoLines = r.height() >= 27;
            const double middle = r.center().y();
            const double nameY = twoLines ? middle - 7 : middle;
            const double sizeY = middle + 8;
            const QString size = ScreenText::bytes(node.bytes);
            auto put = [&](const QString& s, LabelCache& cache, const QColor& colour, double y) {
                const PlacedLabel label = placeLabel(s, cache, node, frame);
                painter.setPen(colour);
                // Vertically centred on y: the baseline sits half the glyph height below.
                cache.draw(painter, QPointF(label.left, y + (cache.ascent() - cache.descent()) / 2), label.text);
            };
            put(name, nameTexts, Qt::white, nameY);
            if (twoLines) put(size, texts.small, QColor::fromRgbF(1, 1, 1, 0.6f), sizeY);
            painter.setPen(Qt::NoPen);
        }
        painter.restore();
    }
    painter.restore();
}

} // namespace zelvane::FlowDrawing
