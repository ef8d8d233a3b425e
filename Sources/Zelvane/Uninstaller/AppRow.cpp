/*
 * Works out the words and the geometry of one row and draws them. The caller passes the time in,
 * so the badge and the "last used" text of a row agree on one moment and no clock is read here.
 * Space is given out from the edges inwards: the icon on the left, the size on the right, then the
 * text between them, where the badge takes its width before the name is shortened.
 */
#include "Zelvane/Uninstaller/AppRow.h"

#include "Zelvane/UI/Paint.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

#include <array>
#include <cmath>

namespace zelvane::AppRow {
namespace {

struct Unit {
    double seconds;
    const char* name;
};

// Largest first; a month and a year as the calendar averages them.
constexpr std::array<Unit, 7> units{{
    {31'536'000, "year"},
    {2'592'000, "month"},
    {604'800, "week"},
    {86'400, "day"},
    {3'600, "hour"},
    {60, "minute"},
    {1, "second"},
}};

} // namespace

// An app without a recorded use gets no badge, although the sort by last use places it before the
// oldest date.
bool isUnused(const AppsModel::Entry& entry, double now) { return entry.lastUsed && *entry.lastUsed < now - unusedAfter; }

// Takes the first unit that fits into the span and rounds down, so `units` must stay largest
// first. 45 days are 3,888,000 seconds, less than a year and 1.5 months, which gives "1 month
// ago". Below one second no unit fits, the preset last one stays, and the result is "0 seconds
// ago".
std::optional<QString> relative(std::optional<double> date, double now) {
    if (!date) return std::nullopt;
    const double span = std::abs(now - *date);
    const Unit* unit = &units.back();
    for (const Unit& candidate : units) {
        if (span >= candidate.seconds) {
            unit = &candidate;
            break;
        }
    }
    const auto count = static_cast<long long>(std::floor(span / unit->seconds));
    const QString amount = QString::number(count) + " " + unit->name + (count == 1 ? "" : "s");
    return *date > now ? "in " + amount : amount + " ago";
}

QString lastUsedLine(const AppsModel::Entry& entry, double now) {
    const auto text = relative(entry.lastUsed, now);
    return text ? "Last used " + *text : QString("No record of use");
}

void paintIcon(QPainter& painter, const QRectF& rect, const QIcon& icon) {
    if (!icon.isNull()) {
        icon.paint(&painter, rect.toAlignedRect());
        return;
    }
    // The outline's sizes are shares of the rectangle, since this draws both the 32 icon of a row
    // and the 64 one of the detail pane.
    Paint::card(painter, rect.adjusted(2, 2, -2, -2), rect.width() * 0.22, Theme::panel(), Theme::hairline());
    Paint::symbol(painter, rect, "app.dashed", rect.height() * 0.45, Theme::secondary());
}

void paint(QPainter& painter, const QRectF& rect, const AppsModel::Entry& entry, bool isSelected, double now,
           const QIcon& icon) {
    painter.save();
    // The icon and the size keep their own widths: in a rect too small for them they are cut
    // at its edge rather than laid over the neighbouring rows.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isSelected) Paint::card(painter, rect, 8, Theme::faded(Theme::accent(), 0.18));

    // In a row 44 high this leaves 32, just the icon's height. The text starts 10 + 32 + 10 = 52
    // from the row's left edge.
    const QRectF inner = rect.adjusted(10, 6, -10, -6);
    paintIcon(painter, QRectF(inner.left(), inner.center().y() - 16, 32, 32), icon);

    const QFont sizeFont = Typography::font(Typography::TextStyle::body);
    const QString size = ScreenText::bytes(entry.size);
    const double sizeWidth = Typography::equalDigitsWidth(size, QFontMetricsF(sizeFont));
    const QRectF sizeRect(inner.right() - sizeWidth, inner.top(), sizeWidth, inner.height());
    Paint::line(painter, sizeRect, size, sizeFont, Theme::secondary(), Qt::AlignRight | Qt::AlignVCenter, Qt::ElideNone,
                true);

    // The text column ends at least 8 points before the size.
    const double left = inner.left() + 32 + 10;
    const double right = sizeRect.left() - 8;
    const QFont nameFont = Typography::system(13, QFont::Medium);
    const QFont captionFont = Typography::font(Typography::TextStyle::caption);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF captionMetrics(captionFont);
    const double top = inner.center().y() - (nameMetrics.height() + 2 + captionMetrics.height()) / 2;
    const QString name = ScreenText::name(entry.app.name);

    double badgeWidth = 0;
    QFont badgeFont = Typography::system(9, QFont::Bold);
    const QString badge = "UNUSED 1Y+";
    const bool unused = isUnused(entry, now);
    if (unused) badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(badge) + 10;
    // With 200 between left and right and a badge 60 wide, the name gets 200 - 66 = 134. The floor
    // of 0 keeps a narrow row from giving a negative width.
    const double nameSpace = std::max(0.0, right - left - (unused ? badgeWidth + 6 : 0));
    const QString shownName = Paint::elided(name, nameMetrics, nameSpace, Qt::ElideRight);
    // The badge follows the name as drawn: a short name pulls it to the left, an elided one leaves
    // it near the size.
    const double nameWidth = std::min(nameMetrics.horizontalAdvance(shownName), nameSpace);
    Paint::line(painter, QRectF(left, top, nameSpace, nameMetrics.height()), shownName, nameFont, Theme::label());
    if (unused) {
        const double badgeHeight = QFontMetricsF(badgeFont).height() + 3;
        const QRectF badgeRect(left + nameWidth + 6, top + (nameMetrics.height() - badgeHeight) / 2, badgeWidth, badgeHeight);
        Paint::capsule(painter, badgeRect, Theme::faded(Theme::accent(), 0.25));
        Paint::line(painter, badgeRect, badge, badgeFont, Theme::label(), Qt::AlignCenter, Qt::ElideNone);
    }
    Paint::line(painter, QRectF(left, top + nameMetrics.height() + 2, std::max(0.0, right - left), captionMetrics.height()),
                lastUsedLine(entry, now), captionFont, Theme::secondary());
    painter.restore();
}

} // namespace zelvane::AppRow
