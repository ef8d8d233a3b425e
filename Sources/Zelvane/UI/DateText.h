// Dates as the user's locale writes them, the one way every screen, alert and notification
// shows a date: the medium date (the month shortened, no weekday), alone or with the short
// time, which never shows seconds.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace zelvane::DateText {

QString mediumDate(const QDate& date, const QLocale& locale = QLocale());
// A moment given as seconds since 1970 (as the history keeps it), as its local date.
QString mediumDate(double secondsSince1970, const QLocale& locale = QLocale());
// The locale's short time, without seconds even where its short form has them (the C locale).
QString shortTime(const QTime& time, const QLocale& locale = QLocale());
QString mediumDateShortTime(const QDateTime& moment, const QLocale& locale = QLocale());
QString mediumDateShortTime(double secondsSince1970, const QLocale& locale = QLocale());
// A moment given as seconds since 1970, in local time.
QDateTime fromSeconds(double seconds);

} // namespace zelvane::DateText
