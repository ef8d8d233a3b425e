// Dates are written as the user's locale writes its medium date, never with seconds, also in
// the C locale, whose own short time has them.
#include "Zelvane/UI/DateText.h"

#include <QtTest>

using namespace zelvane;

class DateTextTests : public QObject {
    Q_OBJECT

    // Locale data put a narrow no-break space before "PM" in some versions, a space in others.
    static QString plain(QString text) { return text.replace(QChar(0x202F), ' '); }

private slots:
    void writesTheMediumDateWithoutSeconds_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("dateAndTime");
        QTest::newRow("C") << QLocale::c() << "17 Dec 2026" << "17 Dec 2026, 14:05";
        QTest::newRow("English (United States)") << QLocale(QLocale::English, QLocale::UnitedStates) << "Dec 17, 2026"
                                                 << "Dec 17, 2026, 2:05 PM";
        QTest::newRow("English (United Kingdom)") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "17 Dec 2026"
                                                  << "17 Dec 2026, 14:05";
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "17. Dez. 2026" << "17. Dez. 2026, 14:05";
    }
    void writesTheMediumDateWithoutSeconds() {
        QFETCH(QLocale, locale);
        QFETCH(QString, date);
        QFETCH(QString, dateAndTime);
        const QDateTime moment(QDate(2026, 12, 17), QTime(14, 5, 59));
        const double seconds = double(moment.toSecsSinceEpoch());
        QCOMPARE(DateText::mediumDate(moment.date(), locale), date);
        QCOMPARE(DateText::mediumDate(seconds, locale), date);
        QCOMPARE(plain(DateText::mediumDateShortTime(moment, locale)), dateAndTime);
        QCOMPARE(plain(DateText::mediumDateShortTime(seconds, locale)), dateAndTime);
    }
};

QTEST_GUILESS_MAIN(DateTextTests)
#include "DateTextTests.moc"
