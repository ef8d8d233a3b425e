// Dates as the user's locale writes them where the views need a style Qt does not name: the
// medium date (the month shortened, no weekday), alone or with the short time.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace zelvane::DateText {

QString mediumDate(const QDate& date, const QLocale& locale = QLocale());
QString mediumDateShortTime(const QDateTime& moment, const QLocale& locale = QLocale());
// A moment given as seconds since 1970 (as the history keeps it), in local time.
QDateTime fromSeconds(double seconds);

} // namespace zelvane::DateText
