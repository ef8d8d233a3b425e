/*
 * Paints the disc at the chart's centre in layers, back to front: a blurred glow, a shaded disc
 * with its border, then a stack of texts. The glow comes from a small static cache, refilled when
 * the diameter or the pixel ratio changes. The texts are measured before any is painted, because
 * the height of the whole stack decides where it starts. fitName wraps the name at shrinking font
 * sizes, and draw has to use the size it returns, since the line breaks hold only for that size.
 * bounce just yields a height; draw takes the arrow's offset from its caller.
 */
#include "Zelvane/Visualization/CentreDisc.h"

#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/Symbols.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zelvane::CentreDisc {

namespace {

QFont nameFont(double points) { return Typography::system(points, QFont::DemiBold); }

// Breaks `text` into lines of `width`; the count of lines it needs.
QStringList wrap(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line's range is read: setting it is what decides
        // where the line breaks.
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QColor mix(double r, double g, double b) { return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)); }

// The glow's blur of radius 6 points: a Gaussian whose σ is half that, so a hard edge fades
// out over about 6 points on either side of it.
constexpr double blurSigma = 3;

// One running box average along every row (or column) of a premultiplied image; pixels
// beyond the edge count as clear.
void boxPass(QImage& image, int radius, bool horizontal) {
    if (radius <= 0) return;
    const int lines = horizontal ? image.height() : image.width();
    const int length = horizontal ? image.width() : image.height();
    // Strides are counted in 32-bit pixels, so the same loop walks a row in steps of one and a
    // column in steps of a whole row.
    const qsizetype stride = image.bytesPerLine() / 4;
    const qsizetype step = horizontal ? 1 : stride;
    const qsizetype lineStep = horizontal ? stride : 1;
    auto* bits = reinterpret_cast<quint32*>(image.bits());
    const int window = 2 * radius + 1;
    // A line is overwritten while the window still has to subtract its old pixels, so those are
    // read from a copy.
    std::vector<quint32> copy(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        quint32* line = bits + l * lineStep;
        for (int i = 0; i < length; ++i) copy[std::size_t(i)] = line[i * step];
        int sum[4] = {0, 0, 0, 0};
        const auto add = [&](int i, int sign) {
            if (i < 0 || i >= length) return;
            const quint32 pixel = copy[std::size_t(i)];
            for (int c = 0; c < 4; ++c) sum[c] += sign * int((pixel >> (8 * c)) & 0xff);
        };
        // Fills the window of pixel 0 but for its last pixel, which the loop below adds first.
        // With radius 1 the window is 3 wide, and each channel becomes (previous + own + next + 1)
        // / 3, the 1 rounding to nearest.
        for (int i = -radius; i < radius; ++i) add(i, 1);
        for (int i = 0; i < length; ++i) {
            add(i + radius, 1);
            quint32 out = 0;
            for (int c = 0; c < 4; ++c) out |= quint32((sum[c] + window / 2) / window) << (8 * c);
            line[i * step] = out;
            add(i - radius, -1);
        }
    }
}

// Three box averages in a row come close to a Gaussian blur of `sigma` pixels.
void blur(QImage& image, double sigma) {
    // A box of width w has the variance (w² - 1) / 12, so three boxes of width √(4σ² + 1) add up
    // to σ². Only odd widths have a middle pixel, hence a mix of the two odd neighbours: σ = 3
    // gives 6.08, so 5 and 7, and a lowerCount of 1.5 rounded to 2, which makes the radii 2, 2 and
    // 3.
    const double ideal = std::sqrt(4 * sigma * sigma + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const int lowerCount = int(std::lround((12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4)));
    for (int pass = 0; pass < 3; ++pass) {
        const int radius = ((pass < lowerCount ? lower : upper) - 1) / 2;
        boxPass(image, radius, true);
        boxPass(image, radius, false);
    }
}

// The glow, blurred, as an image centred on the disc; kept for the last diameters drawn, lit
// and unlit, since blurring every frame would cost more than the rest of the disc.
const QImage& glowImage(double d, bool lit, double ratio) {
    struct Kept {
        double d = 0, ratio = 0;
        QImage image;
    };
    // One slot for each lit state, so lighting the disc and dimming it again reuses both images.
    // The returned reference points into a slot and shows the new glow once that slot is refilled.
    static Kept kept[2];
    Kept& slot = kept[lit ? 1 : 0];
    if (slot.d == d && slot.ratio == ratio && !slot.image.isNull()) return slot.image;
    // The ellipse's radius plus three σ of margin, so the blur has room to fade before the image
    // ends. A diameter of 100 gives 62.5 + 9 = 71.5 points, an image 143 pixels wide at ratio 1.
    const double half = 1.25 * d / 2 + 3 * blurSigma;
    const int side = std::max(1, int(std::ceil(2 * half * ratio)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(side / 2.0, side / 2.0);
        painter.scale(ratio, ratio);
        const QColor accent = Theme::accent();
        // The ellipse ends at 0.625 d. Unlit, the gradient has already faded out at 0.62 d; lit,
        // it runs on to 0.7 d, so the ellipse cuts it with about 15 % of its strength left, and
        // the blur softens that edge.
        const double end = (lit ? 0.7 : 0.62) * d;
        const QColor inner = Theme::faded(accent, lit ? 0.85 : 0.55);
        QRadialGradient glow(QPointF(0, 0), end);
        glow.setColorAt(0, inner);
        glow.setColorAt(0.2 * d / end, inner);
        glow.setColorAt(1, Theme::faded(accent, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(QPointF(0, 0), 1.25 * d / 2, 1.25 * d / 2);
    }
    blur(image, blurSigma * ratio);
    // Set only after painting: a painter opened on an image that already has a ratio would apply
    // it on top of the scale above.
    image.setDevicePixelRatio(ratio);
    slot = {d, ratio, std::move(image)};
    return slot.image;
}

} // namespace

NameFit fitName(const QString& name, double width) {
    // Tries 13, 12.5 and so on down to 9.5, as the next step, 9, lies below the limit of 9.1. The
    // text below is then cut at 9.1 itself.
    for (double points = 13; points >= 13 * 0.7 - 1e-9; points -= 0.5) {
        const QStringList lines = wrap(name, nameFont(points), width);
        if (lines.size() <= 2) return {lines.join('\n'), points};
    }
    const double points = 13 * 0.7;
    const QFontMetricsF metrics(nameFont(points));
    QStringList lines = wrap(name, nameFont(points), width);
    // The second line takes the rest of the name, cut at its end.
    const QString first = lines.value(0);
    // The space at the break was trimmed off the first line, so it leads the rest and is trimmed
    // here as well.
    const QString rest = name.mid(first.size()).trimmed();
    return {first + '\n' + metrics.elidedText(rest, Qt::ElideRight, width), points};
}

double bounce(double elapsed) {
    if (elapsed <= 0 || elapsed >= bounceLength) return 0;
    // Half a sine wave: it leaves 0, peaks at 3 halfway through, at 0.225 seconds, and lands on 0
    // again.
    return 3 * std::sin(std::numbers::pi * elapsed / bounceLength);
}

void draw(QPainter& painter, const Look& look) {
    const double d = look.diameter;
    // Written as a negation so that a NaN diameter is turned away too.
    if (!(d > 0)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(look.centre);
    painter.scale(look.scale, look.scale);
    const QColor accent = Theme::accent();

    const QPaintDevice* device = painter.device();
    // The glow is made for the unscaled diameter, so the spring's scale stretches the kept image
    // instead of blurring a new one each frame.
    const QImage& glow = glowImage(d, look.lit, device ? device->devicePixelRatioF() : 1.0);
    const QSizeF glowSize = QSizeF(glow.size()) / glow.devicePixelRatio();
    painter.drawImage(QRectF(QPointF(-glowSize.width() / 2, -glowSize.height() / 2), glowSize), glow);
    painter.setPen(Qt::NoPen);

    QRadialGradient disc(QPointF(0, 0), 0.5 * d);
    disc.setColorAt(0, look.lit ? mix(0.32, 0.25, 0.18) : mix(0.22, 0.18, 0.16));
    disc.setColorAt(1, look.lit ? mix(0.12, 0.11, 0.13) : mix(0.09, 0.09, 0.12));
    painter.setBrush(disc);
    painter.drawEllipse(QPointF(0, 0), 0.5 * d, 0.5 * d);
    const double border = look.lit ? 2 : 1.2;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::faded(accent, look.lit ? 0.95 : 0.55), border));
    // Drawn in by half the border, so the stroke ends at the disc's rim: for a diameter of 100,
    // lit, it covers the radii from 48 to 50.
    const double r = 0.5 * d - border / 2;
    painter.drawEllipse(QPointF(0, 0), r, r);

    // The texts, stacked and centred with 4 points between them.
    const double width = 0.8 * d;
    const NameFit name = fitName(look.name, width);
    const QFont nameF = nameFont(name.points);
    const QFontMetricsF nameMetrics(nameF);
    const int nameLines = name.text.isEmpty() ? 1 : static_cast<int>(name.text.count('\n')) + 1;
    const double nameHeight = nameLines * nameMetrics.lineSpacing();
    const QFont sizeF = Typography::system(12);
    const QFontMetricsF sizeMetrics(sizeF);
    const double sizeHeight = sizeMetrics.height();

    const QFont pillText = Typography::system(10, QFont::DemiBold);
    const QFontMetricsF pillMetrics(pillText);
    const double pillHeight = pillMetrics.height() + 6;
    double total = nameHeight + 4 + sizeHeight;
    if (look.parentName) total += pillHeight + 4;
    double y = -total / 2;

    if (look.parentName) {
        const double maxPill = 0.78 * d;
        const double arrow = 9 * 1.34;
        // The pill holds 7 points of padding at either end, the arrow and a gap of 3. A diameter
        // of 100 leaves 78 - 14 - 12.06 - 3 = 48.94 points for the name; a shorter name narrows
        // the pill.
        const double textRoom = std::max(0.0, maxPill - 14 - arrow - 3);
        const QString shown = pillMetrics.elidedText(*look.parentName, Qt::ElideMiddle, textRoom);
        const double pillWidth = std::min(maxPill, 14 + arrow + 3 + pillMetrics.horizontalAdvance(shown));
        const QRectF pill(-pillWidth / 2, y, pillWidth, pillHeight);
        Paint::capsule(painter, pill, Theme::faded(accent, look.lit ? 1 : 0.16));
        if (!look.lit) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Theme::faded(accent, 0.45), 0.8));
            const QRectF edge = pill.adjusted(0.4, 0.4, -0.4, -0.4);
            painter.drawRoundedRect(edge, edge.height() / 2, edge.height() / 2);
        }
        const QColor ink = look.lit ? Theme::background() : accent;
        Paint::symbol(painter, QRectF(pill.left() + 7, pill.top() - look.arrowOffset, arrow, pill.height()), "arrow.up",
                      9, ink, true);
        Paint::line(painter, QRectF(pill.left() + 7 + arrow + 3, pill.top(), pill.width() - 14 - arrow - 3, pill.height()),
                    shown, pillText, ink, Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle);
        y += pillHeight + 4;
    }

    painter.setFont(nameF);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(-width / 2, y, width, nameHeight), Qt::AlignHCenter | Qt::AlignTop, name.text);
    y += nameHeight + 4;
    painter.setFont(sizeF);
    painter.setPen(Theme::secondary());
    const double sizeWidth = Typography::equalDigitsWidth(look.size, sizeMetrics);
    // Here y is the top of the size's line; adding the ascent gives its baseline.
    Typography::drawEqualDigits(painter, QPointF(-sizeWidth / 2, y + sizeMetrics.ascent()), look.size);
    painter.restore();
}

} // namespace zelvane::CentreDisc
