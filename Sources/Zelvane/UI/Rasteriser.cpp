#include "Zelvane/UI/Rasteriser.h"

#include "Zelvane/UI/EdgeCells.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace zelvane {

namespace {

// Rows ahead of the one being painted whose memory is asked for.
constexpr std::size_t lookAhead = 3;

// The premultiplied colour scaled by a coverage of 0 to 255, as the toolkit's own blending does.
inline quint32 scaled(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// A run of pixels under one premultiplied colour; channel by channel, so the compiler blends
// many pixels at once. A lone pixel, as along a shape's edges, in one go with the same sums.
void blend(quint32* line, int count, quint32 pixel) {
    if (count == 1) {
        *line = pixel + scaled(*line, 255 - (pixel >> 24));
        return;
    }
    const quint32 keep = 255 - (pixel >> 24);
    if (keep == 0) {
        std::fill(line, line + count, pixel);
        return;
    }
    std::array<uchar, 4> source{};
    std::memcpy(source.data(), &pixel, 4);
    auto* bytes = reinterpret_cast<uchar*>(line);
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c) {
            const quint32 t = bytes[4 * i + c] * keep;
            bytes[4 * i + c] = static_cast<uchar>(source[static_cast<std::size_t>(c)] + ((t + (t >> 8) + 0x80) >> 8));
        }
    }
}

} // namespace

void Rasteriser::discard() {
    for (int y = top_; y <= bottom_; ++y) {
        const auto r = static_cast<std::size_t>(y);
        if (rowRight_[r] < rowLeft_[r]) continue;
        std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(r * stride_) + rowLeft_[r],
                  cells_.begin() + static_cast<std::ptrdiff_t>(r * stride_) + rowRight_[r] + 1, 0.0f);
        std::fill(blocks_.begin() + static_cast<std::ptrdiff_t>(r * blocksPerRow_),
                  blocks_.begin() + static_cast<std::ptrdiff_t>((r + 1) * blocksPerRow_), uchar(0));
        rowLeft_[r] = std::numeric_limits<int>::max();
        rowRight_[r] = -1;
    }
    top_ = 0;
    bottom_ = -1;
    leftWall_.clear();
    rightWall_.clear();
}

void Rasteriser::setTarget(QImage& image, int width) {
    // Contours left unfilled by the last target must not leak into this one's first fill.
    discard();
    image_ = &image;
    left_ = 0;
    width_ = std::clamp(width, 0, image.width());
    height_ = image.height();
    const std::size_t rows = static_cast<std::size_t>(image.height());
    stride_ = static_cast<std::size_t>(image.width()) + 2;
    blocksPerRow_ = stride_ / blockWidth + 1;
    if (cells_.size() != rows * stride_ || rowLeft_.size() != rows) {
        cells_.assign(rows * stride_, 0.0f);
        blocks_.assign(rows * blocksPerRow_, 0);
        rowLeft_.assign(rows, std::numeric_limits<int>::max());
        rowRight_.assign(rows, -1);
    }
}

void Rasteriser::setColumns(int left, int right) {
    if (!image_) return;
    discard();
    left_ = std::clamp(left, 0, image_->width());
    width_ = std::clamp(right, left_, image_->width());
    // The cells of a slab lie side by side, so a narrow slab's stay in the processor's cache
    // from one shape to the next.
    stride_ = static_cast<std::size_t>(width_ - left_) + 2;
    blocksPerRow_ = stride_ / blockWidth + 1;
}

void Rasteriser::addContour(std::span<const QPointF> points) {
    if (points.size() < 2 || !image_) return;
    const std::size_t n = points.size();
    if (left_ == 0) {
        for (std::size_t i = 0; i < n; ++i) addEdge(points[i], points[(i + 1) % n]);
        return;
    }
    // A slab of a long shape: most edges lie wholly to one side of it and are settled here.
    const double left = left_;
    const double right = width_;
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[i + 1 == n ? 0 : i + 1];
        const bool isLeft = a.x() <= left && b.x() <= left;
        if ((isLeft || (a.x() >= right && b.x() >= right)) && std::isfinite(a.y()) && std::isfinite(b.y())) {
            if (a.y() != b.y()) addToWall(isLeft ? leftWall_ : rightWall_, a.y(), b.y());
            continue;
        }
        addEdge(a, b);
    }
}

template <typename Put> QRect Rasteriser::sweep(Put put) {
    raiseWall(leftWall_, left_);
    raiseWall(rightWall_, width_);
    QRect painted;
    if (bottom_ < top_ || !image_) return painted;
    const int origin = left_; // cells count from the first painted column
    const int width = width_ - origin;
    const std::size_t stride = stride_;
    uchar* const bits = image_->bits();
    const qsizetype bytesPerLine = image_->bytesPerLine();
    for (int y = top_; y <= bottom_; ++y) {
        const auto r = static_cast<std::size_t>(y);
        const int left = rowLeft_[r];
        const int last = rowRight_[r]; // may lie past the image, where nothing is painted
        // A shape's rows move sideways as they go down, which the processor does not foresee:
        // the cells and pixels of a row further down are asked for now.
        if (r + lookAhead <= static_cast<std::size_t>(bottom_)) {
            const auto ahead = r + lookAhead;
            if (const int x = rowLeft_[ahead]; x <= rowRight_[ahead]) {
                __builtin_prefetch(cells_.data() + ahead * stride + x, 1);
                __builtin_prefetch(bits + static_cast<qsizetype>(ahead) * bytesPerLine + (std::min(x, width - 1) + origin) * 4, 1);
            }
        }
        const int right = std::min(last, width - 1);
        rowLeft_[r] = std::numeric_limits<int>::max();
        rowRight_[r] = -1;
        if (last < left) continue;
        float* cells = cells_.data() + r * stride;
        uchar* blocks = blocks_.data() + r * blocksPerRow_;
        if (right < left) {
            std::fill(cells + left, cells + last + 1, 0.0f);
            std::fill(blocks + left / blockWidth, blocks + last / blockWidth + 1, uchar(0));
            continue;
        }
        // Summed along the row, the cells give every pixel's coverage; past the last cell it
        // is back to nothing.
        float sum = 0;
        int first = right + 1;
        int paintedEnd = left - 1;
        for (int x = left; x <= right;) {
            sum += cells[x];
            cells[x] = 0;
            // The pixel and the run after it up to the next cell share one coverage; blocks
            // without cells are passed over whole.
            int end = x + 1;
            while (end <= right) {
                if ((end & (blockWidth - 1)) == 0 && !blocks[end / blockWidth]) {
                    end += blockWidth;
                } else if (cells[end] == 0.0f) {
                    ++end;
                } else {
                    break;
                }
            }
            end = std::min(end, right + 1);
            const auto coverage = static_cast<quint32>(std::min(1.0f, std::abs(sum)) * 255 + 0.5f);
            if (coverage > 0) {
                put(x + origin, y, end - x, coverage);
                first = std::min(first, x);
                paintedEnd = end - 1;
            }
            x = end;
        }
        if (last > right) std::fill(cells + right + 1, cells + last + 1, 0.0f);
        std::fill(blocks + left / blockWidth, blocks + last / blockWidth + 1, uchar(0));
        if (paintedEnd >= first) painted |= QRect(first + origin, y, paintedEnd - first + 1, 1);
    }
    top_ = 0;
    bottom_ = -1;
    return painted;
}

QRect Rasteriser::fill(const QColor& colour, Mask* keep) {
    if (!image_) return sweep([](int, int, int, quint32) {});
    const quint32 source = qPremultiply(colour.rgba());
    uchar* const bits = image_->bits(); // once: every scanLine call would check for sharing
    const qsizetype bytesPerLine = image_->bytesPerLine();
    if (!keep) {
        return sweep([&](int x, int y, int count, quint32 coverage) {
            blend(reinterpret_cast<quint32*>(bits + y * bytesPerLine) + x, count, scaled(source, coverage));
        });
    }
    Mask& mask = *keep;
    mask.rows.clear();
    mask.pixels.clear();
    mask.top = -1;
    if (bottom_ >= top_) mask.rows.reserve(static_cast<std::size_t>(bottom_ - top_ + 1));
    row_.clear();
    int rowY = 0;
    // A row's runs become the longest of them and the coverage of every other pixel.
    auto finish = [&] {
        const auto longest = std::max_element(row_.begin(), row_.end(), [](const Run& a, const Run& b) { return a.count < b.count; });
        const int end = row_.back().x + row_.back().count;
        const Mask::Row out{row_.front().x, longest->x - row_.front().x, longest->count,
                            end - longest->x - longest->count, longest->coverage};
        // Pixels between runs were left with no coverage.
        const std::size_t first = mask.pixels.size();
        mask.pixels.resize(first + static_cast<std::size_t>(out.before + out.after), 0);
        uchar* const pixels = mask.pixels.data() + first;
        for (auto run = row_.begin(); run != row_.end(); ++run) {
            if (run == longest) continue;
            const int at = run->x - out.x - (run > longest ? out.solid : 0);
            std::fill(pixels + at, pixels + at + run->count, run->coverage);
        }
        mask.rows.push_back(out);
        row_.clear();
    };
    // A clear colour changes no pixel: only the coverage is worked out.
    const bool blends = qAlpha(source) != 0;
    mask.painted = sweep([&](int x, int y, int count, quint32 coverage) {
        if (blends) blend(reinterpret_cast<quint32*>(bits + y * bytesPerLine) + x, count, scaled(source, coverage));
        if (mask.top < 0) {
            mask.top = rowY = y;
        } else if (y != rowY) {
            finish();
            // Rows in between painted nothing.
            mask.rows.resize(mask.rows.size() + static_cast<std::size_t>(y - rowY - 1));
            rowY = y;
        }
        row_.push_back({x, count, static_cast<uchar>(coverage)});
    });
    if (!row_.empty()) finish();
    if (mask.top < 0) mask.top = 0;
    return mask.painted;
}

void Rasteriser::paint(QImage& image, const Mask& mask, const QColor& colour, int left, int right) {
    // A mask of another picture's size is no coverage of this one.
    if (mask.rows.empty() || !image.rect().contains(mask.painted)) return;
    const bool clipped = left > mask.painted.left() || right <= mask.painted.right();
    const quint32 source = qPremultiply(colour.rgba());
    uchar* const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const uchar* coverages = mask.pixels.data();
    // Pixels of their own coverage, one by one, from pixel `x` of the row.
    auto each = [&](quint32* line, int x, int count) {
        int from = 0;
        int to = count;
        if (clipped) {
            from = std::clamp(left - x, 0, count);
            to = std::clamp(right - x, from, count);
        }
        quint32 coverage = 0;
        quint32 pixel = 0;
        for (int i = from; i < to; ++i) {
            if (coverages[i] == 0) continue;
            if (coverages[i] != coverage) {
                coverage = coverages[i];
                pixel = scaled(source, coverage);
            }
            line[i] = pixel + scaled(line[i], 255 - (pixel >> 24));
        }
        coverages += count;
    };
    int y = mask.top;
    const Mask::Row* const rows = mask.rows.data();
    const std::size_t count = mask.rows.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Mask::Row& row = rows[i];
        if (i + lookAhead < count)
            __builtin_prefetch(bits + (y + static_cast<int>(lookAhead)) * bytesPerLine + rows[i + lookAhead].x * 4, 1);
        quint32* at = reinterpret_cast<quint32*>(bits + y++ * bytesPerLine) + row.x;
        each(at, row.x, row.before);
        const int solid = row.x + row.before;
        if (row.solid > 0 && row.coverage > 0) {
            const int from = clipped ? std::clamp(left, solid, solid + row.solid) : solid;
            const int to = clipped ? std::clamp(right, from, solid + row.solid) : solid + row.solid;
            if (to > from) blend(at + row.before + (from - solid), to - from, scaled(source, row.coverage));
        }
        each(at + row.before + row.solid, solid + row.solid, row.after);
    }
}

std::vector<QPointF> Rasteriser::offset(std::span<const QPointF> points, double distance) {
    // Without repeated points, so every corner has two edges with a direction.
    std::vector<QPointF> p;
    p.reserve(points.size());
    for (const QPointF& q : points)
        if (p.empty() || std::abs(q.x() - p.back().x()) + std::abs(q.y() - p.back().y()) > 1e-9) p.push_back(q);
    while (p.size() > 1 && std::abs(p.front().x() - p.back().x()) + std::abs(p.front().y() - p.back().y()) <= 1e-9)
        p.pop_back();
    const std::size_t n = p.size();
    if (n < 2) return p;
    // Outward is to the left of the edges for a clockwise outline on screen (y down).
    double twiceArea = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF& a = p[i];
        const QPointF& b = p[(i + 1) % n];
        twiceArea += a.x() * b.y() - b.x() * a.y();
    }
    const double side = twiceArea >= 0 ? 1 : -1;
    auto normal = [&](const QPointF& a, const QPointF& b) {
        const QPointF d = b - a;
        const double length = std::hypot(d.x(), d.y());
        return QPointF(d.y(), -d.x()) * (side / length);
    };
    std::vector<QPointF> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF n1 = normal(p[(i + n - 1) % n], p[i]);
        const QPointF n2 = normal(p[i], p[(i + 1) % n]);
        const double k = 1 + n1.x() * n2.x() + n1.y() * n2.y(); // 1 + cos of the turn
        QPointF m = n1 + n2;
        if (k < 0.5) {
            // A corner sharper than 60 degrees: cut at twice the distance.
            const double length = std::hypot(m.x(), m.y());
            m = length > 1e-9 ? m * (2 / length) : n1;
        } else {
            m /= k;
        }
        out.push_back(p[i] + m * distance);
    }
    return out;
}

void Rasteriser::addEdge(QPointF from, QPointF to) {
    double x0 = from.x();
    double y0 = from.y();
    double x1 = to.x();
    double y1 = to.y();
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    if (left_ > 0) {
        addSlabEdge(x0, y0, x1, y1);
        return;
    }
    EdgeCells::eachPiece(x0, y0, x1, y1, width_, [this](double ax, double ay, double bx, double by) {
        addSegment(ax, ay, bx, by);
    });
}

void Rasteriser::addToWall(Wall& wall, double from, double to) {
    // A piece going on from where the last one ended only moves that one's end: the windings of
    // the rows between cancel.
    if (!wall.empty() && wall.back().second == -1 && wall.back().first == from) {
        wall.back().first = to;
    } else {
        wall.emplace_back(from, 1);
        wall.emplace_back(to, -1);
    }
}

void Rasteriser::addSlabEdge(double x0, double y0, double x1, double y1) {
    const double left = left_;
    const double right = width_;
    // The edge in up to three pieces: left of the columns, among them, right of them.
    std::array<double, 4> cuts{0, 1, 1, 1};
    std::size_t n = 1;
    for (const double x : {left, right})
        if ((x0 < x) != (x1 < x) && x0 != x && x1 != x) cuts[n++] = (x - x0) / (x1 - x0);
    if (n == 3 && cuts[2] < cuts[1]) std::swap(cuts[1], cuts[2]);
    cuts[n] = 1;
    auto at = [&](double t, double from, double to) { return t <= 0 ? from : t >= 1 ? to : from + (to - from) * t; };
    for (std::size_t i = 0; i < n; ++i) {
        const double ya = at(cuts[i], y0, y1);
        const double yb = at(cuts[i + 1], y0, y1);
        const double middle = at((cuts[i] + cuts[i + 1]) / 2, x0, x1);
        if (ya == yb) continue;
        if (middle <= left) {
            addToWall(leftWall_, ya, yb);
        } else if (middle >= right) {
            addToWall(rightWall_, ya, yb);
        } else {
            addSegment(std::clamp(at(cuts[i], x0, x1), left, right), ya, std::clamp(at(cuts[i + 1], x0, x1), left, right), yb);
        }
    }
}

void Rasteriser::raiseWall(Wall& wall, double x) {
    if (wall.empty()) return;
    std::sort(wall.begin(), wall.end());
    const std::size_t n = wall.size();
    int winding = 0;
    for (std::size_t i = 0; i < n;) {
        const double from = wall[i].first;
        while (i < n && wall[i].first == from) winding += wall[i++].second;
        if (winding == 0) continue;
        // One piece as far as the winding stays the same.
        std::size_t j = i;
        double to = from;
        while (j < n) {
            std::size_t k = j;
            int change = 0;
            while (k < n && wall[k].first == wall[j].first) change += wall[k++].second;
            if (change != 0) {
                to = wall[j].first;
                break;
            }
            j = k;
        }
        for (int k = 0; k < std::abs(winding); ++k) {
            if (winding > 0) {
                addSegment(x, from, x, to);
            } else {
                addSegment(x, to, x, from);
            }
        }
        i = j;
    }
    wall.clear();
}

void Rasteriser::addSegment(double x0, double y0, double x1, double y1) {
    const auto rows = EdgeCells::lay(x0 - left_, y0, x1 - left_, y1, height_, cells_.data(), stride_,
                                     [this](int y, int firstCell, int lastCell) {
                                         const auto r = static_cast<std::size_t>(y);
                                         rowLeft_[r] = std::min(rowLeft_[r], firstCell);
                                         rowRight_[r] = std::max(rowRight_[r], lastCell);
                                         uchar* blocks = blocks_.data() + r * blocksPerRow_;
                                         std::fill(blocks + firstCell / blockWidth,
                                                   blocks + lastCell / blockWidth + 1, uchar(1));
                                     });
    if (rows.last <= rows.first) return;
    top_ = bottom_ < top_ ? rows.first : std::min(top_, rows.first);
    bottom_ = std::max(bottom_, rows.last - 1);
}

} // namespace zelvane
