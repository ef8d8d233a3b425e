// The medium date: the locale's long date without the weekday, its month shortened. Qt names
// no such style, and the C locale's short time carries seconds, which a date on screen never
// needs.
#include "Zelvane/UI/DateText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zelvane::DateText {

QString mediumDate(const QDate& date, const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QRegularExpression("d{4}[^dMy']*"));
    format.replace("MMMM", "MMM");
    return locale.toString(date, format.trimmed());
}

QString mediumDate(double secondsSince1970, const QLocale& locale) {
    return mediumDate(fromSeconds(secondsSince1970).date(), locale);
}

QString shortTime(const QTime& time, const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The seconds with the separator before them, and any fraction after them.
    format.remove(QRegularExpression("[.:,]?\\s?s{1,2}([.,]z+)?"));
    return locale.toString(time, format.trimmed());
}

QString mediumDateShortTime(const QDateTime& moment, const QLocale& locale) {
    return mediumDate(moment.date(), locale) + ", " + shortTime(moment.time(), locale);
}

QString mediumDateShortTime(double secondsSince1970, const QLocale& locale) {
    return mediumDateShortTime(fromSeconds(secondsSince1970), locale);
}

QDateTime fromSeconds(double seconds) {
    // History files come from outside: keep any number inside the range dates can hold.
    const double bounded = std::isfinite(seconds) ? std::clamp(seconds, -8.0e12, 8.0e12) : 0.0;
    return QDateTime::fromMSecsSinceEpoch(qint64(bounded * 1000));
}

} // namespace zelvane::DateText
