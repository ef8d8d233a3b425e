#include "Zelvane/Visualization/CentreDisc.h"

#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/Symbols.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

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
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QColor mix(double r, double g, double b) { return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)); }

} // namespace

NameFit fitName(const QString& name, double width) {
    for (double points = 13; points >= 13 * 0.7 - 1e-9; points -= 0.5) {
        const QStringList lines = wrap(name, nameFont(points), width);
        if (lines.size() <= 2) return {lines.join('\n'), points};
    }
    const double points = 13 * 0.7;
    const QFontMetricsF metrics(nameFont(points));
    QStringList lines = wrap(name, nameFont(points), width);
    // The second line takes the rest of the name, cut at its end.
    const QString first = lines.value(0);
    const QString rest = name.mid(first.size()).trimmed();
    return {first + '\n' + metrics.elidedText(rest, Qt::ElideRight, width), points};
}

double bounce(double elapsed) {
    if (elapsed <= 0 || elapsed >= bounceLength) return 0;
    return 3 * std::sin(std::numbers::pi * elapsed / bounceLength);
}

void draw(QPainter& painter, const Look& look) {
    const double d = look.diameter;
    if (!(d > 0)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(look.centre);
    painter.scale(look.scale, look.scale);
    const QColor accent = Theme::accent();

    // The glow; its soft edge stands in for a blur of 6 points.
    const double glowEnd = (look.lit ? 0.7 : 0.62) * d + 6;
    QRadialGradient glow(QPointF(0, 0), glowEnd);
    glow.setColorAt(0, Theme::faded(accent, look.lit ? 0.85 : 0.55));
    glow.setColorAt(0.2 * d / glowEnd, Theme::faded(accent, look.lit ? 0.85 : 0.55));
    glow.setColorAt(1, Theme::faded(accent, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    const double glowFrame = std::min(glowEnd, 1.25 * d / 2 + 6);
    painter.drawEllipse(QPointF(0, 0), glowFrame, glowFrame);

    QRadialGradient disc(QPointF(0, 0), 0.5 * d);
    disc.setColorAt(0, look.lit ? mix(0.32, 0.25, 0.18) : mix(0.22, 0.18, 0.16));
    disc.setColorAt(1, look.lit ? mix(0.12, 0.11, 0.13) : mix(0.09, 0.09, 0.12));
    painter.setBrush(disc);
    painter.drawEllipse(QPointF(0, 0), 0.5 * d, 0.5 * d);
    const double border = look.lit ? 2 : 1.2;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::faded(accent, look.lit ? 0.95 : 0.55), border));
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
    Typography::drawEqualDigits(painter, QPointF(-sizeWidth / 2, y + sizeMetrics.ascent()), look.size);
    painter.restore();
}

} // namespace zelvane::CentreDisc
