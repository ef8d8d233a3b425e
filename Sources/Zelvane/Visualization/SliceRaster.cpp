/*
 * Blends convex polygons, smoothed contours and thin lines straight into the pixel memory of the
 * picture given to setTarget, which has to come first. Sharp fills and hairlines paint at once.
 * Smoothed shapes take two stages: addContour, addOutline and addLine lay signed edge areas into a
 * grid of cells, and fillSmooth then sums each row into coverage, paints it and empties the grid
 * for the next shape. All three ways keep to the same clip and widen the same touched rectangle,
 * which may be larger than what was painted.
 */
#include "Zelvane/Visualization/SliceRaster.h"

#include "Zelvane/UI/EdgeCells.h"

#include <QRgba64>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvane {

namespace {

// A premultiplied pixel scaled by 0 to 255, rounded as the painter's blending rounds.
inline quint32 scaled(quint32 x, quint32 a) {
    // Two channels share one multiplication, each with 16 bits to itself. Adding the product's own
    // high byte and a half divides by 255, rounded: 200 scaled by 128 is 25600, plus 100 plus 128
    // is 25828, whose high byte is 100.
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// Source over: the pixel, and what its opacity leaves of what lies below.
inline quint32 over(quint32 below, quint32 source) { return source + scaled(below, 255 - (source >> 24)); }

// Paints from `from` up to but not including `to`, which the caller has already clipped. An opaque
// source would leave nothing of what lies below, so it is copied without reading the line.
void run(quint32* line, int from, int to, quint32 source) {
    if ((source >> 24) == 255) {
        std::fill(line + from, line + to, source);
    } else {
        for (int x = from; x < to; ++x) line[x] = over(line[x], source);
    }
}

} // namespace

// Multiplied by alpha at 16 bits a channel and only then cut to 8, which loses less in faint
// colours than multiplying 8-bit values.
quint32 SliceRaster::pixel(const QColor& colour) { return qPremultiply(colour.rgba64()).toArgb32(); }

// Keeps a raw pointer to the pixels, so the image must neither go away nor get new storage while
// shapes are still being drawn into it.
void SliceRaster::setTarget(QImage& image, QRect clip) {
    // Contours left unfilled must not leak into the next target's first fill.
    for (int y = top_; y <= bottom_; ++y) {
        // These rows are found with the previous target's stride, so the clearing has to come
        // before `stride_` changes below.
        const auto r = static_cast<std::size_t>(y);
        if (rowRight_[r] >= rowLeft_[r])
            std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(r * stride_) + rowLeft_[r],
                      cells_.begin() + static_cast<std::ptrdiff_t>(r * stride_) + rowRight_[r] + 1, 0.0f);
        rowLeft_[r] = std::numeric_limits<int>::max();
        rowRight_[r] = -1;
    }
    top_ = 0;
    bottom_ = -1;
    image_ = &image;
    bits_ = image.bits();
    bytesPerLine_ = image.bytesPerLine();
    width_ = image.width();
    height_ = image.height();
    // With the clip cut to the picture, a pixel that passes the clip test is also inside the
    // image's memory.
    clip_ = clip & image.rect();
    touched_ = {};
    // The cells span the whole picture whatever the clip, so a shape's share of a pixel is
    // worked out alike however little of it is painted.
    stride_ = static_cast<std::size_t>(width_) + 2;
    // Made on the first smooth fill: lines no wider than a pixel need none.
    const auto rows = static_cast<std::size_t>(height_);
    if (!cells_.empty() && cells_.size() != rows * stride_) {
        cells_.clear();
        rowLeft_.clear();
        rowRight_.clear();
    }
}

// Keeps only the leftmost and rightmost crossing of each row, which describes a convex shape wound
// either way; a hollow in the outline would be filled over.
void SliceRaster::fillSharp(std::span<const QPointF> polygon, quint32 source) {
    const std::size_t n = polygon.size();
    // Eight corners is the room in `edges`, one edge per corner.
    if (n < 3 || n > 8 || !image_ || clip_.isEmpty() || (source >> 24) == 0) return;
    // As the painter scans without smoothing: corners at 1/64 of a pixel, each edge's place at
    // the centre of every row it crosses in 1/65536, half a pixel to the right, so that a pixel
    // counts when its centre lies inside. A row belongs to an edge when its centre lies below the
    // edge's top and not below its bottom.
    struct Edge {
        qint64 x;     // at the first row
        qint64 slope; // per row
        int top;
        int bottom;
    };
    Edge edges[8];
    int count = 0;
    int first = std::numeric_limits<int>::max();
    int last = std::numeric_limits<int>::min();
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF& from = polygon[i];
        const QPointF& to = polygon[(i + 1) % n];
        // One unusable corner drops the whole polygon, and nothing has been painted yet. The limit
        // also keeps a coordinate times 64 within the int that qRound gives.
        if (!std::isfinite(from.x()) || !std::isfinite(from.y()) || !std::isfinite(to.x()) || !std::isfinite(to.y()) ||
            std::abs(from.x()) > 1e6 || std::abs(from.y()) > 1e6 || std::abs(to.x()) > 1e6 || std::abs(to.y()) > 1e6)
            return;
        qint64 ax = qRound(from.x() * 64);
        qint64 ay = qRound(from.y() * 64);
        qint64 bx = qRound(to.x() * 64);
        qint64 by = qRound(to.y() * 64);
        // Every edge runs downwards from here on, so the slope is per row down and the winding no
        // longer matters.
        if (ay > by) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        // An edge from y 2.5 to 5.5 is 160 to 352 in 64ths and gets rows 3 to 5. One that ends at
        // 2.5 gets row 2 as its last, so edges meeting at a corner do not both claim its row.
        const int top = std::max(0, static_cast<int>((ay + 32) >> 6));
        const int bottom = std::min(height_ - 1, static_cast<int>((by - 32) >> 6));
        // Level edges always end here, since their bottom comes out above their top; the division
        // by `by - ay` below therefore never meets zero.
        if (top > bottom) continue;
        // A crossing at 10.3 becomes 10.8 and names pixel 10, whose centre at 10.5 lies to its
        // right; one at 10.7 becomes 11.2 and names pixel 11.
        const qint64 at = 32768 + ax * 1024;
        Edge& e = edges[count++];
        e.top = top;
        e.bottom = bottom;
        if (ax == bx) {
            e.x = at;
            e.slope = 0;
        } else {
            e.slope = static_cast<qint64>(static_cast<double>(bx - ax) / static_cast<double>(by - ay) * 65536.);
            // Moves the crossing from the edge's upper end to the centre of its first row. For an
            // edge that starts above the picture that row is 0, so the distance can be long.
            e.x = at + ((e.slope * (qint64(top) * 65536 + 32768 - ay * 1024)) >> 16);
        }
        first = std::min(first, top);
        last = std::max(last, bottom);
    }
    first = std::max(first, clip_.top());
    last = std::min(last, clip_.bottom());
    // Also taken when no edge crossed a row, as `first` and `last` then still hold their opposite
    // extremes.
    if (first > last) return;
    // Each row's leftmost and rightmost crossing, edge by edge.
    const auto rows = static_cast<std::size_t>(last - first + 1);
    // The buffers only grow and are kept between calls, so a later fill of no more rows allocates
    // nothing.
    if (spanLeft_.size() < rows) {
        spanLeft_.resize(rows);
        spanRight_.resize(rows);
    }
    // A row that no edge reaches keeps left above right and is passed over when painting.
    std::fill_n(spanLeft_.begin(), rows, std::numeric_limits<qint64>::max());
    std::fill_n(spanRight_.begin(), rows, std::numeric_limits<qint64>::min());
    for (int i = 0; i < count; ++i) {
        const Edge& e = edges[i];
        const int from = std::max(e.top, first);
        const int to = std::min(e.bottom, last);
        // An edge that begins above the clip is moved on to the first painted row in one step.
        qint64 x = e.x + e.slope * (from - e.top);
        for (int y = from; y <= to; ++y, x += e.slope) {
            const auto r = static_cast<std::size_t>(y - first);
            const qint64 pixel = x >> 16;
            spanLeft_[r] = std::min(spanLeft_[r], pixel);
            spanRight_[r] = std::max(spanRight_[r], pixel);
        }
    }
    const qint64 clipLeft = clip_.left();
    const qint64 clipRight = clip_.right() + 1;
    qint64 leftmost = clipRight;
    qint64 rightmost = clipLeft;
    for (int y = first; y <= last; ++y) {
        const auto r = static_cast<std::size_t>(y - first);
        const qint64 left = std::max(clipLeft, spanLeft_[r]);
        // The right crossing is exclusive: its pixel's centre is at or beyond the edge. Shapes
        // sharing an edge thus neither overlap nor leave a gap there.
        const qint64 right = std::min(clipRight, spanRight_[r]);
        if (left >= right) continue;
        run(reinterpret_cast<quint32*>(bits_ + y * bytesPerLine_), static_cast<int>(left), static_cast<int>(right), source);
        leftmost = std::min(leftmost, left);
        rightmost = std::max(rightmost, right);
    }
    if (leftmost < rightmost)
        touched_ |= QRect(static_cast<int>(leftmost), first, static_cast<int>(rightmost - leftmost), last - first + 1);
}

// Closes the contour itself, so the first point need not be repeated. Nothing is painted until
// fillSmooth, and contours added before then count as one shape.
void SliceRaster::addContour(std::span<const QPointF> points) {
    if (points.size() < 2 || !image_) return;
    for (std::size_t i = 0; i < points.size(); ++i) addEdge(points[i], points[(i + 1) % points.size()]);
}

void SliceRaster::addOutline(std::span<const QPointF> polygon, double width) {
    // Each side of the outline as the painter's stroker makes it: every edge moved half the width
    // to that side; where two moved edges part, a straight cut joins them, and where they cross,
    // the way between them runs through the corner itself.
    const double half = width / 2;
    auto side = [&](auto at, std::size_t n) {
        contour_.clear();
        std::vector<QPointF> points;
        points.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF q = at(i);
            // Repeated points are dropped because an edge of no length has no direction, and
            // `normal` would divide by zero.
            if (points.empty() || q != points.back()) points.push_back(q);
        }
        while (points.size() > 1 && points.front() == points.back()) points.pop_back();
        const std::size_t m = points.size();
        if (m < 2) return;
        auto normal = [&](std::size_t i) {
            // The edge turned a quarter and cut to half the width: from (0, 0) to (10, 0) with
            // width 2 it gives (0, -1).
            const QPointF d = points[(i + 1) % m] - points[i];
            const double length = std::hypot(d.x(), d.y());
            return QPointF(d.y(), -d.x()) * (half / length);
        };
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t before = (i + m - 1) % m;
            const QPointF in = points[i] - points[before];
            const QPointF out = points[(i + 1) % m] - points[i];
            const QPointF a = points[i] + normal(before);
            const QPointF b = points[i] + normal(i);
            contour_.push_back(a);
            // A negative cross product means the edges turn towards the side they were moved to,
            // so the moved edges cross.
            if (in.x() * out.y() - in.y() * out.x() < 0) contour_.push_back(points[i]);
            if (b != a) contour_.push_back(b);
        }
        addContour(contour_);
    };
    const std::size_t n = polygon.size();
    side([&](std::size_t i) { return polygon[i]; }, n);
    // Walking the corners backwards, 0, 3, 2, 1 for four, moves the edges to the other side and
    // turns the contour round. Its area then counts against the first one's, and only the band
    // between the two is filled.
    side([&](std::size_t i) { return polygon[(n - i) % n]; }, n);
}

void SliceRaster::addLine(QPointF from, QPointF to, double width) {
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    // Written as negations so that NaN is turned away as well as zero.
    if (!(length > 0) || !(width > 0)) return;
    // The ends reach half the width further: (0, 0) to (10, 0) at width 2 covers x from -1 to 11
    // and y from -1 to 1.
    const QPointF along = d / length * (width / 2);
    const QPointF across(-along.y(), along.x());
    const QPointF corners[4] = {from - along + across, to + along + across, to + along - across,
                                from - along - across};
    addContour(corners);
}

// Uses up the pending shape: its cells go back to zero whether or not they are painted, or they
// would add to the next shape.
void SliceRaster::fillSmooth(quint32 source) {
    if (bottom_ < top_ || !image_) return;
    const bool paints = (source >> 24) != 0;
    const int clipLeft = clip_.left();
    const int clipRight = std::min(clip_.right(), width_ - 1);
    if (paints) touched_ |= QRect(clipLeft, top_, clipRight - clipLeft + 1, bottom_ - top_ + 1) & clip_;
    for (int y = top_; y <= bottom_; ++y) {
        const auto r = static_cast<std::size_t>(y);
        const int left = rowLeft_[r];
        const int last = rowRight_[r];
        rowLeft_[r] = std::numeric_limits<int>::max();
        rowRight_[r] = -1;
        if (last < left) continue;
        float* cells = cells_.data() + r * stride_;
        if (!paints || y < clip_.top() || y > clip_.bottom()) {
            std::fill(cells + left, cells + last + 1, 0.0f);
            continue;
        }
        auto* line = reinterpret_cast<quint32*>(bits_ + y * bytesPerLine_);
        // Summed along the row, the cells give every pixel's share.
        float sum = 0;
        const int right = std::min(last, clipRight);
        int x = left;
        // Cells left of the clip are not painted but still summed, since the edges there decide
        // the coverage of the pixels to their right.
        for (; x < clipLeft && x <= right; ++x) {
            sum += cells[x];
            cells[x] = 0;
        }
        for (; x <= right; ++x) {
            sum += cells[x];
            cells[x] = 0;
            // The sign only tells which way the contour ran. A sum of 0.5 gives 128, a full
            // pixel's 256 is held at 255, and less than 1/256 paints nothing.
            const int share = std::min(255, static_cast<int>(std::abs(sum) * 256));
            if (share == 0) continue;
            line[x] = over(line[x], share == 255 ? source : scaled(source, static_cast<quint32>(share)));
        }
        // What lies right of the clip is cleared unpainted.
        if (last >= x) std::fill(cells + x, cells + last + 1, 0.0f);
    }
    top_ = 0;
    bottom_ = -1;
}

// A width of 0.6 gives 153, and 1 or more gives 256, which leaves coverage unchanged after the
// shift by 8.
int SliceRaster::hairlineOpacity(double width) { return std::clamp(static_cast<int>(256 * width), 0, 256); }

void SliceRaster::hairline(QPointF from, QPointF to, quint32 source, int opacity) {
    if (from == to) return;
    hairlineSegment(from.x(), from.y(), to.x(), to.y(), true, source, opacity);
}

void SliceRaster::hairlineOutline(std::span<const QPointF> polygon, quint32 source, int opacity) {
    const std::size_t n = polygon.size();
    if (n < 2) return;
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[(i + 1) % n];
        // A polygon that repeats its first point at the end has no closing edge left to draw.
        if (i + 1 == n && a == b) break;
        // Without caps, each edge stops at its corner instead of running half a pixel into its
        // neighbour.
        hairlineSegment(a.x(), a.y(), b.x(), b.y(), false, source, opacity);
    }
}

inline void SliceRaster::blendPixel(int x, int y, int coverage, quint32 source) {
    if (x < clip_.left() || x > clip_.right() || y < clip_.top() || y > clip_.bottom() || coverage <= 0) return;
    auto* pixel = reinterpret_cast<quint32*>(bits_ + y * bytesPerLine_) + x;
    *pixel = over(*pixel, coverage >= 255 ? source : scaled(source, static_cast<quint32>(coverage)));
}

void SliceRaster::hairlineSegment(double rx1, double ry1, double rx2, double ry2, bool caps, quint32 source,
                                  int opacity) {
    if (!image_) return;
    // Cut to the picture and a pixel around it, as the painter cuts.
    const double xmin = -1;
    const double xmax = width_ + 1;
    const double ymin = -1;
    const double ymax = height_ + 1;
    if (rx1 < xmin) {
        // With the other end strictly inside this border, the division below cannot be by zero. A
        // line from (-11, 0) to (9, 10) is cut at x -1 to start at (-1, 5).
        if (rx2 <= xmin) return;
        ry1 += (ry2 - ry1) / (rx2 - rx1) * (xmin - rx1);
        rx1 = xmin;
    } else if (rx1 > xmax) {
        if (rx2 >= xmax) return;
        ry1 += (ry2 - ry1) / (rx2 - rx1) * (xmax - rx1);
        rx1 = xmax;
    }
    // No early return is needed for the second end: the first is within the borders by now, so the
    // line does cross this one.
    if (rx2 < xmin) {
        ry2 += (ry2 - ry1) / (rx2 - rx1) * (xmin - rx2);
        rx2 = xmin;
    } else if (rx2 > xmax) {
        ry2 += (ry2 - ry1) / (rx2 - rx1) * (xmax - rx2);
        rx2 = xmax;
    }
    if (ry1 < ymin) {
        if (ry2 <= ymin) return;
        rx1 += (rx2 - rx1) / (ry2 - ry1) * (ymin - ry1);
        ry1 = ymin;
    } else if (ry1 > ymax) {
        if (ry2 >= ymax) return;
        rx1 += (rx2 - rx1) / (ry2 - ry1) * (ymax - ry1);
        ry1 = ymax;
    }
    if (ry2 < ymin) {
        rx2 += (rx2 - rx1) / (ry2 - ry1) * (ymin - ry2);
        ry2 = ymin;
    } else if (ry2 > ymax) {
        rx2 += (rx2 - rx1) / (ry2 - ry1) * (ymax - ry2);
        ry2 = ymax;
    }
    // In 1/64 of a pixel, stepping one pixel at a time along the longer axis and sharing each
    // step between the two pixels the line passes between.
    int x1 = static_cast<int>(rx1 * 64.);
    int y1 = static_cast<int>(ry1 * 64.);
    int x2 = static_cast<int>(rx2 * 64.);
    int y2 = static_cast<int>(ry2 * 64.);
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    // Gives the slope in 1/65536 of a pixel per pixel: 32 over 64 is 32768, half a pixel a step.
    // Beyond 0x7fff the product no longer fits 32 bits and is worked out in 64.
    auto divide = [](int a, int b) {
        return std::abs(a) > 0x7fff ? static_cast<int>((static_cast<qint64>(a) << 16) / b) : (a * 65536) / b;
    };
    auto step = [&](int& major1, int& major2, int& minor, int inc, auto plot) {
        if (caps) {
            // Square ends add half a pixel along the longer axis, and the minor position goes back
            // half a step to stay on the line.
            major1 -= 32;
            minor -= inc >> 1;
            major2 += 32;
        }
        int m = major1 >> 6;
        const int ms = major2 >> 6;
        int alphaStart;
        int alphaEnd;
        // When both ends fall in one pixel, its weight is the length between them; otherwise the
        // end pixels count by the part covered, so a start at 10.25 weighs 48 of 64.
        if (m == ms) {
            alphaStart = major2 - major1;
            alphaEnd = 0;
        } else {
            alphaStart = 64 - (major1 & 63);
            alphaEnd = major2 & 63;
        }
        auto pair = [&](int weight) {
            // The fraction of the minor position is split between neighbours: at 64 of 256 and
            // weight 48 they get 143 and 48, together three quarters of 255.
            const int alpha = static_cast<quint8>(minor >> 8);
            plot(m, minor >> 16, (255 - alpha) * weight >> 6);
            plot(m, (minor >> 16) + 1, alpha * weight >> 6);
        };
        pair(alphaStart);
        minor += inc;
        ++m;
        for (; m < ms; ++m) {
            const int alpha = static_cast<quint8>(minor >> 8);
            plot(m, minor >> 16, 255 - alpha);
            plot(m, (minor >> 16) + 1, alpha);
            minor += inc;
        }
        // A line ending exactly on a pixel border has no part in the next pixel.
        if (alphaEnd) pair(alphaEnd);
    };
    touched_ |= QRect(QPoint(static_cast<int>(std::floor(std::min(rx1, rx2))) - 2, static_cast<int>(std::floor(std::min(ry1, ry2))) - 2),
                      QPoint(static_cast<int>(std::ceil(std::max(rx1, rx2))) + 2, static_cast<int>(std::ceil(std::max(ry1, ry2))) + 2)) &
                clip_;
    // Most lines lie well inside the clip: their pixels need no test each.
    const bool inside = std::min(rx1, rx2) >= clip_.left() + 2 && std::max(rx1, rx2) < clip_.right() - 2 &&
                        std::min(ry1, ry2) >= clip_.top() + 2 && std::max(ry1, ry2) < clip_.bottom() - 2;
    // The two pixels of margin in `inside` make room for the half pixel of a cap and the second
    // pixel of each pair.
    auto blend = [&](int x, int y, int coverage) {
        if (inside) {
            if (coverage <= 0) return;
            auto* pixel = reinterpret_cast<quint32*>(bits_ + y * bytesPerLine_) + x;
            *pixel = over(*pixel, coverage >= 255 ? source : scaled(source, static_cast<quint32>(coverage)));
        } else {
            blendPixel(x, y, coverage, source);
        }
    };
    if (std::abs(dx) < std::abs(dy)) {
        // Taken before the ends are swapped, which is harmless as swapping turns both signs and
        // leaves the quotient alone.
        const int xinc = divide(dx, dy);
        if (y1 > y2) {
            std::swap(y1, y2);
            std::swap(x1, x2);
        }
        // Half a pixel is taken off so the whole part names a pixel by its centre: 10.75 becomes
        // 10.25, giving pixel 10 most of the ink and pixel 11 a quarter.
        int x = (x1 - 32) * 1024;
        // Slides the position along the line from its actual start to the centre of the first row,
        // where the steps are taken.
        x -= (((y1 & 63) - 32) * xinc) >> 6;
        step(y1, y2, x, xinc, [&](int y, int px, int c) { blend(px, y, c * opacity >> 8); });
    } else {
        // As `dx` is the longer side here, zero means both are zero: the line is shorter than the
        // 1/64 grid can tell, and there is no slope to divide.
        if (!dx) return;
        const int yinc = divide(dy, dx);
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        int y = (y1 - 32) * 1024;
        y -= (((x1 & 63) - 32) * yinc) >> 6;
        step(x1, x2, y, yinc, [&](int x, int py, int c) { blend(x, py, c * opacity >> 8); });
    }
}

void SliceRaster::addEdge(QPointF from, QPointF to) {
    const auto rows = static_cast<std::size_t>(height_);
    if (cells_.size() != rows * stride_) {
        cells_.assign(rows * stride_, 0.0f);
        rowLeft_.assign(rows, std::numeric_limits<int>::max());
        rowRight_.assign(rows, -1);
    }
    double x0 = from.x();
    double y0 = from.y();
    double x1 = to.x();
    double y1 = to.y();
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    EdgeCells::eachPiece(x0, y0, x1, y1, width_, [this](double ax, double ay, double bx, double by) {
        addSegment(ax, ay, bx, by);
    });
}

// Besides adding the segment's areas, notes which cells and rows it reached, so that fillSmooth
// visits and clears just those.
void SliceRaster::addSegment(double x0, double y0, double x1, double y1) {
    const auto rows = EdgeCells::lay(x0, y0, x1, y1, height_, cells_.data(), stride_,
                                     [this](int y, int firstCell, int lastCell) {
                                         const auto r = static_cast<std::size_t>(y);
                                         rowLeft_[r] = std::min(rowLeft_[r], firstCell);
                                         rowRight_[r] = std::max(rowRight_[r], lastCell);
                                     });
    if (rows.last <= rows.first) return;
    // With nothing pending `top_` is 0, and a plain minimum would hold it there; rows 40 up to 45
    // must give 40 to 44.
    top_ = bottom_ < top_ ? rows.first : std::min(top_, rows.first);
    bottom_ = std::max(bottom_, rows.last - 1);
}

} // namespace zelvane
