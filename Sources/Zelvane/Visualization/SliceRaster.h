// Fills the tilted chart's small shapes straight into a premultiplied picture, as the toolkit's
// painter fills and strokes them, at a small part of its cost per shape: the painter spends
// microseconds on every call before it touches a pixel, and hands long runs of lines to other
// threads, which for two thousand slices a frame costs more than the pixels themselves.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

#include <span>
#include <vector>

namespace zelvane {

class SliceRaster {
public:
    // From now on shapes go into `image` (premultiplied ARGB, kept by the caller), touching no
    // pixel outside `clip`. Points are in the image's pixels.
    void setTarget(QImage& image, QRect clip);
    // The pixels painted since the target was set may lie only within this.
    QRect touched() const { return touched_; }

    // The painter's premultiplied pixel for a colour, rounded as it rounds.
    static quint32 pixel(const QColor& colour);

    // Every pixel whose centre lies inside the convex polygon, in full: the painter's fill
    // without smoothing.
    void fillSharp(std::span<const QPointF> polygon, quint32 pixel);

    // Shapes filled with smoothing: each pixel gets its share of the area the contours added since
    // the last fill enclose (non-zero rule), blended source over.
    void addContour(std::span<const QPointF> points);
    // The outline a pen `width` wide strokes around a closed polygon, with bevelled corners.
    void addOutline(std::span<const QPointF> polygon, double width);
    // A straight line `width` thick with square ends.
    void addLine(QPointF from, QPointF to, double width);
    void fillSmooth(quint32 pixel);

    // Lines no wider than a pixel the painter draws one pixel wide, smoothed, fading each pixel
    // by their width instead: this gives that fading, of 256, for a line of `width` pixels.
    static int hairlineOpacity(double width);
    // Such a line with square ends, and such an outline of a closed polygon.
    void hairline(QPointF from, QPointF to, quint32 pixel, int opacity);
    void hairlineOutline(std::span<const QPointF> polygon, quint32 pixel, int opacity);

private:
    void hairlineSegment(double x1, double y1, double x2, double y2, bool caps, quint32 pixel, int opacity);
    void blendPixel(int x, int y, int coverage, quint32 pixel);
    void addEdge(QPointF from, QPointF to);
    void addSegment(double x0, double y0, double x1, double y1);

    QImage* image_ = nullptr;
    uchar* bits_ = nullptr;
    qsizetype bytesPerLine_ = 0;
    int width_ = 0;
    int height_ = 0;
    QRect clip_;
    QRect touched_;
    // Per row, the area each edge leaves to its right, and the span of cells touched.
    std::vector<float> cells_;
    std::size_t stride_ = 0;
    std::vector<int> rowLeft_;
    std::vector<int> rowRight_;
    int top_ = 0; // rows touched by the pending shape
    int bottom_ = -1;
    std::vector<QPointF> contour_;
    std::vector<qint64> spanLeft_; // of the rows a sharp fill crosses
    std::vector<qint64> spanRight_;
};

} // namespace zelvane
