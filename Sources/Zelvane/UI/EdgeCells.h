// How our fillers lay a shape's edges into cells of area, a row of pixels at a time: the area an
// edge leaves to its right in each row it crosses is spread over the cells it passes, so that,
// summed along the row, the cells give every pixel's coverage. Each filler keeps its own cells
// and its own record of which cells a row touched; the arithmetic is this one, so they give the
// same pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zelvane::EdgeCells {

// Rows of pixels from `first` up to, not including, `last`; none when `last <= first`.
struct Rows {
    int first = 0;
    int last = 0;
};

// Lays the edge from (x0, y0) to (x1, y1), in cells, into `height` rows of `stride` cells each,
// and tells `touch(row, firstCell, lastCell)` the cells each row it crosses reaches. The edge
// must lie within the cells across (see `eachPiece`). Gives the rows it crossed.
template <typename Touch>
Rows lay(double x0, double y0, double x1, double y1, int height, float* cells, std::size_t stride, Touch&& touch) {
    if (y0 == y1) return {};
    double direction = 1;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        direction = -1;
    }
    if (y1 <= 0 || y0 >= height) return {};
    const double dxdy = (x1 - x0) / (y1 - y0);
    double x = x0;
    if (y0 < 0) {
        x -= y0 * dxdy;
        y0 = 0;
    }
    const int first = static_cast<int>(std::floor(y0));
    const int last = std::min(height, static_cast<int>(std::ceil(y1)));
    for (int y = first; y < last; ++y) {
        const double dy = std::min(y + 1.0, y1) - std::max(double(y), y0);
        const double next = x + dxdy * dy;
        const double d = dy * direction;
        const double a = std::min(x, next);
        const double b = std::max(x, next);
        const double aFloor = std::floor(a);
        const int ai = static_cast<int>(aFloor);
        const double bCeil = std::ceil(b);
        const int bi = static_cast<int>(bCeil);
        float* row = cells + static_cast<std::size_t>(y) * stride;
        if (y + 4 < last) {
            // Rows lie a stride apart, far enough that the cache does not guess the next one.
            const double ahead = std::clamp(next + 4 * dxdy, 0.0, static_cast<double>(stride - 1));
            __builtin_prefetch(row + 4 * stride + static_cast<std::ptrdiff_t>(ahead), 1);
        }
        touch(y, ai, std::max(bi, ai + 1));
        if (bi <= ai + 1) {
            const double middle = 0.5 * (x + next) - aFloor;
            row[ai] += static_cast<float>(d - d * middle);
            row[ai + 1] += static_cast<float>(d * middle);
        } else {
            const double s = 1 / (b - a);
            const double af = a - aFloor;
            const double a0 = 0.5 * s * (1 - af) * (1 - af);
            const double bf = b - bCeil + 1;
            const double am = 0.5 * s * bf * bf;
            row[ai] += static_cast<float>(d * a0);
            if (bi == ai + 2) {
                row[ai + 1] += static_cast<float>(d * (1 - a0 - am));
            } else {
                const double a1 = s * (1.5 - af);
                row[ai + 1] += static_cast<float>(d * (a1 - a0));
                const auto step = static_cast<float>(d * s);
                for (int xi = ai + 2; xi < bi - 1; ++xi) row[xi] += step;
                const double a2 = a1 + (bi - ai - 3) * s;
                row[bi - 1] += static_cast<float>(d * (1 - a2 - am));
            }
            row[bi] += static_cast<float>(d * am);
        }
        x = next;
    }
    return {first, last};
}

// Hands `piece(x0, y0, x1, y1)` the edge cut where it crosses the left border (0) or the right
// one (`width`), each piece held within them: beyond a border an edge is laid onto it, which keeps
// the coverage of every pixel inside.
template <typename Piece> void eachPiece(double x0, double y0, double x1, double y1, double width, Piece&& piece) {
    auto cutAt = [&](double x) {
        if ((x0 < x) != (x1 < x) && x0 != x && x1 != x) {
            const double y = y0 + (y1 - y0) * (x - x0) / (x1 - x0);
            piece(std::clamp(x0, 0.0, width), y0, x, y);
            x0 = x;
            y0 = y;
        }
    };
    if (x0 <= x1) {
        cutAt(0);
        cutAt(width);
    } else {
        cutAt(width);
        cutAt(0);
    }
    piece(std::clamp(x0, 0.0, width), y0, std::clamp(x1, 0.0, width), y1);
}

} // namespace zelvane::EdgeCells
