#include "Zelvane/Visualization/FlowRibbons.h"

#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

namespace zelvane {

namespace {

// Shapes kept beyond those of the last picture, in bytes, as a multiple of that picture's: enough
// for the pointer to wander over a few bars and back without working out their traces again.
constexpr std::size_t spare = 3;

template <typename Coverage> std::size_t size(const Coverage& kept) {
    std::size_t bytes = kept.outline.size() * sizeof(QPointF) + kept.whole.pixels.size() +
                        kept.whole.rows.size() * sizeof(Rasteriser::Mask::Row);
    for (const auto& mask : kept.slabs) bytes += mask.pixels.size() + mask.rows.size() * sizeof(Rasteriser::Mask::Row);
    return bytes;
}

// Masks of side-by-side slabs, left to right, as one: a whole shape is tinted row by row rather
// than slab by slab. Each pixel keeps its coverage, so it is painted as before.
Rasteriser::Mask joined(const std::vector<Rasteriser::Mask>& slabs) {
    Rasteriser::Mask out;
    int top = std::numeric_limits<int>::max();
    int bottom = std::numeric_limits<int>::min();
    for (const auto& mask : slabs) {
        if (mask.rows.empty()) continue;
        top = std::min(top, mask.top);
        bottom = std::max(bottom, mask.top + static_cast<int>(mask.rows.size()) - 1);
        out.painted |= mask.painted;
    }
    if (bottom < top) return out;
    out.top = top;
    out.rows.reserve(static_cast<std::size_t>(bottom - top + 1));
    std::vector<std::size_t> read(slabs.size(), 0); // each slab's next coverage byte
    std::vector<uchar> line(static_cast<std::size_t>(std::max(0, out.painted.right() + 1)), 0);
    for (int y = top; y <= bottom; ++y) {
        int first = std::numeric_limits<int>::max();
        int end = 0;
        // The longest of the slabs' stretches of one coverage stays a count; the rest are bytes.
        int best = 0;
        int bestLength = 0;
        uchar bestCoverage = 0;
        int run = 0; // a stretch ending where the last slab's row ends, which the next may go on with
        int runLength = 0;
        for (std::size_t k = 0; k < slabs.size(); ++k) {
            const auto& mask = slabs[k];
            const int index = y - mask.top;
            if (index < 0 || index >= static_cast<int>(mask.rows.size())) continue;
            const auto& row = mask.rows[static_cast<std::size_t>(index)];
            const int length = row.before + row.solid + row.after;
            if (length == 0) continue;
            uchar* at = line.data() + row.x;
            const uchar* from = mask.pixels.data() + read[k];
            std::copy_n(from, row.before, at);
            std::fill_n(at + row.before, row.solid, row.coverage);
            std::copy_n(from + row.before, row.after, at + row.before + row.solid);
            read[k] += static_cast<std::size_t>(row.before + row.after);
            if (first > end) first = row.x;
            else std::fill_n(line.data() + end, std::max(0, row.x - end), uchar(0));
            int solid = row.x + row.before;
            int solidLength = row.solid;
            if (row.before == 0 && runLength > 0 && run + runLength == row.x && line[static_cast<std::size_t>(run)] == row.coverage) {
                solid = run;
                solidLength += runLength;
            }
            end = row.x + length;
            if (solidLength > bestLength) {
                best = solid;
                bestLength = solidLength;
                bestCoverage = row.coverage;
            }
            run = solid;
            runLength = row.after == 0 ? solidLength : 0;
        }
        if (end <= first) {
            out.rows.emplace_back();
            continue;
        }
        if (bestLength == 0) best = end;
        out.rows.push_back({first, best - first, bestLength, end - best - bestLength, bestCoverage});
        out.pixels.insert(out.pixels.end(), line.begin() + first, line.begin() + best);
        out.pixels.insert(out.pixels.end(), line.begin() + best + bestLength, line.begin() + end);
    }
    return out;
}

} // namespace

std::size_t FlowRibbons::ShapeHash::operator()(const Shape& shape) const {
    std::size_t h = 0;
    for (const double v : {shape.x0, shape.y0, shape.x1, shape.y1, shape.thickness})
        h = h * 1'000'003 ^ std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(v));
    return h ^ static_cast<std::size_t>(shape.isTrace);
}

QPainterPath FlowRibbons::path(const Fill& fill) {
    QPainterPath path;
    const double mx = (fill.x0 + fill.x1) / 2;
    path.moveTo(fill.x0, fill.y0);
    path.cubicTo(mx, fill.y0, mx, fill.y1, fill.x1, fill.y1);
    path.lineTo(fill.x1, fill.y1 + fill.thickness);
    path.cubicTo(mx, fill.y1 + fill.thickness, mx, fill.y0 + fill.thickness, fill.x0, fill.y0 + fill.thickness);
    path.closeSubpath();
    return path;
}

QRect FlowRibbons::paint(const Fill& fill, Coverage& kept, int column) {
    if (column < kept.first || column > kept.last) return {};
    const QColor colour = QColor::fromRgba(fill.colour);
    const auto index = static_cast<std::size_t>(column - kept.first);
    if (index < kept.slabs.size()) {
        Rasteriser::paint(picture_, kept.slabs[index], colour);
        return kept.slabs[index].painted;
    }
    // Slabs are worked out left to right, as the reveal reaches them.
    if (kept.slabs.empty()) ++coverages_;
    raster_.setColumns(column * slab, (column + 1) * slab);
    raster_.addContour(kept.outline);
    const QRect painted = raster_.fill(colour, &kept.slabs.emplace_back());
    if (kept.slabs.size() == static_cast<std::size_t>(kept.last - kept.first + 1)) {
        kept.outline = {};
        // A shape that paints nothing keeps its empty slabs, so it is not worked out again.
        if (kept.slabs.size() > 1) {
            kept.whole = joined(kept.slabs);
            if (!kept.whole.rows.empty()) kept.slabs = {};
        }
    }
    return painted;
}

void FlowRibbons::forgetUnused() {
    std::size_t inUse = 0;
    std::vector<std::pair<int, const Shape*>> unused;
    for (const auto& [shape, kept] : kept_) {
        if (kept.used == builds_) {
            inUse += size(kept);
        } else {
            unused.emplace_back(kept.used, &shape);
        }
    }
    // The most lately used are kept while they fit.
    std::sort(unused.begin(), unused.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::size_t room = spare * inUse;
    std::vector<Shape> gone;
    for (const auto& [used, shape] : unused) {
        const std::size_t bytes = size(kept_.at(*shape));
        if (bytes <= room) {
            room -= bytes;
        } else {
            room = 0;
            gone.push_back(*shape);
        }
    }
    for (const Shape& shape : gone) kept_.erase(shape);
}

void FlowRibbons::build(QSizeF size, double ratio) {
    const QSize pixels(std::max(1, int(std::ceil(size.width() * ratio))), std::max(1, int(std::ceil(size.height() * ratio))));
    if (picture_.size() != pixels || ratio != ratio_) {
        picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture_.fill(Qt::transparent);
        kept_.clear();
        raster_.setTarget(picture_, pixels.width());
    } else if (!used_.isEmpty()) {
        uchar* const bits = picture_.bits();
        for (int y = used_.top(); y <= used_.bottom(); ++y) {
            auto* line = reinterpret_cast<quint32*>(bits + y * picture_.bytesPerLine());
            std::fill(line + used_.left(), line + used_.right() + 1, 0u);
        }
    }
    ++builds_;
    used_ = QRect();
    reached_ = 0;
    built_ = next_;
    size_ = size;
    ratio_ = ratio;
    shapes_.clear();
    shapes_.reserve(built_.size());
    for (const Fill& fill : built_) {
        auto [at, isNew] = kept_.try_emplace(Shape{fill.x0, fill.y0, fill.x1, fill.y1, fill.thickness, fill.isTrace});
        Coverage& kept = at->second;
        kept.used = builds_;
        shapes_.push_back(&kept);
        if (!isNew) continue;
        // A ribbon's edges keep the share of every pixel they cover, wherever a slab or the reveal
        // later cuts it.
        const QPolygonF outline = path(fill).toFillPolygon();
        kept.outline.resize(static_cast<std::size_t>(outline.size()));
        std::transform(outline.begin(), outline.end(), kept.outline.begin(), [ratio](QPointF p) { return p * ratio; });
        double left = std::numeric_limits<double>::max();
        double right = std::numeric_limits<double>::lowest();
        for (const QPointF& p : kept.outline) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
        }
        if (kept.outline.empty() || !std::isfinite(left) || !std::isfinite(right)) continue;
        kept.first = std::max(0, int(std::floor(left))) / slab;
        kept.last = std::min(pixels.width() - 1, std::max(0, int(std::ceil(right)))) / slab;
        kept.slabs.reserve(static_cast<std::size_t>(std::max(0, kept.last - kept.first + 1)));
    }
}

void FlowRibbons::paintUpTo(int columns) {
    // Whole slabs up to the reveal's edge: a later frame adds the slabs right of them, each fill's
    // in list order, which lays every pixel's fills in the order of painting them all at once.
    const int end = std::min(picture_.width(), (std::max(0, columns) + slab - 1) / slab * slab);
    if (end <= reached_) return;
    for (std::size_t i = 0; i < built_.size(); ++i) {
        Coverage& kept = *shapes_[i];
        if (kept.first * slab >= end || (kept.last + 1) * slab <= reached_) continue;
        const QColor colour = QColor::fromRgba(built_[i].colour);
        const QRect asked(reached_, 0, end - reached_, picture_.height());
        if (built_[i].isTrace && !kept.outline.empty()) {
            ++coverages_;
            raster_.setColumns(0, picture_.width());
            raster_.addContour(kept.outline);
            kept.outline = {};
            if (kept.first * slab >= reached_ && std::min((kept.last + 1) * slab, picture_.width()) <= end) {
                used_ |= raster_.fill(colour, &kept.whole);
                continue;
            }
            // Shown only up to the reveal's edge: the columns right of it wait for the fills
            // before this one to reach them.
            raster_.fill(Qt::transparent, &kept.whole);
        }
        if (!kept.whole.rows.empty() || built_[i].isTrace) {
            // Whole: tinted at once over the columns asked for.
            Rasteriser::paint(picture_, kept.whole, colour, reached_, end);
            used_ |= kept.whole.painted & asked;
            continue;
        }
        for (int s = std::max(reached_ / slab, kept.first); s * slab < end && s <= kept.last; ++s)
            used_ |= paint(built_[i], kept, s);
    }
    reached_ = end;
    // Once every shape is whole, their sizes tell how much to keep of the others.
    if (reached_ == picture_.width()) forgetUnused();
}

void FlowRibbons::paint(QPainter& painter, QSizeF size, double right) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    if (builds_ == 0 || next_ != built_ || size != size_ || ratio != ratio_) build(size, ratio);
    paintUpTo(int(std::ceil(right * ratio)));
    if (used_.isEmpty()) return;
    // Only the columns up to the reveal's edge, as the layer laid them down when it was filled
    // frame by frame.
    const int columns = std::min(used_.right() + 1, int(std::ceil(right * ratio)));
    if (columns <= used_.left()) return;
    const QRect source(used_.left(), used_.top(), columns - used_.left(), used_.height());
    painter.drawImage(QRectF(QPointF(source.topLeft()) / ratio, QSizeF(source.size()) / ratio), picture_, source);
}

} // namespace zelvane
