// The medium date: the locale's long date without the weekday, its month shortened.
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

QString mediumDateShortTime(const QDateTime& moment, const QLocale& locale) {
    return mediumDate(moment.date(), locale) + ", " + locale.toString(moment.time(), QLocale::ShortFormat);
}

QDateTime fromSeconds(double seconds) {
    // History files come from outside: keep any number inside the range dates can hold.
    const double bounded = std::isfinite(seconds) ? std::clamp(seconds, -8.0e12, 8.0e12) : 0.0;
    return QDateTime::fromMSecsSinceEpoch(qint64(bounded * 1000));
}

} // namespace zelvane::DateText
