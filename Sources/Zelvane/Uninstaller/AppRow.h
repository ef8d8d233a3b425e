// One installed app in the uninstaller's list: icon, name, the "UNUSED 1Y+" badge, when it was
// last used and its size, tinted when selected. Plain functions over a painter; the list's
// delegate calls them for the rows on screen only.
#pragma once

#include "Zelvane/Models/AppsModel.h"

#include <QIcon>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace zelvane::AppRow {

// Rows are this high, padding included; the list keeps `spacing` between them.
inline constexpr double height = 44;
inline constexpr double spacing = 2;
// An app not used for more than a year, in seconds.
inline constexpr double unusedAfter = 31'536'000;

// Whether the badge shows at `now` (seconds since 1970): last used strictly more than a year ago.
bool isUnused(const AppsModel::Entry& entry, double now);
// `date` relative to `now` in words, by its largest whole unit: "3 months ago", "in 2 days".
std::optional<QString> relative(std::optional<double> date, double now);
// "Last used 3 months ago", or "No record of use".
QString lastUsedLine(const AppsModel::Entry& entry, double now);

void paint(QPainter& painter, const QRectF& rect, const AppsModel::Entry& entry, bool isSelected, double now,
           const QIcon& icon);

// A bundle's icon at `rect`; without one, a dashed app outline.
void paintIcon(QPainter& painter, const QRectF& rect, const QIcon& icon);

} // namespace zelvane::AppRow
