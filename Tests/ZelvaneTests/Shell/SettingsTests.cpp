/*
 * Checks how settings are read, validated, stored and announced. Values pass through the same
 * check in both directions: one that doesn't fit its key reads as the key's default, and when
 * written it is refused and the stored value stays. Several tests call that check directly with
 * raw values, others go through the store. The store's file lies in the test environment's folder.
 */
#include "Fixtures/QtTestEnvironment.h"
#include "Zelvane/Shell/Settings.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace zelvane;

class SettingsTests : public QObject {
    Q_OBJECT
    zelvane::fixtures::QtTestEnvironment home;

private slots:
    // QtTest calls this before each test, so no test sees values that another one wrote.
    void init() { Settings::store()->clear(); }

    void absentKeysReadAsTheirDefaults() {
        QCOMPARE(Settings::value(Settings::soundsEnabled), true);
        QCOMPARE(Settings::value(Settings::deletePermanently), false);
        QCOMPARE(Settings::value(Settings::autoScanSchedule), QString("off"));
        QCOMPARE(Settings::value(Settings::alertLowSpace), true);
        QCOMPARE(Settings::value(Settings::alertLowSpacePercent), 10.0);
        QCOMPARE(Settings::value(Settings::alertGrowth), true);
        QCOMPARE(Settings::value(Settings::alertGrowthGB), 5.0);
        QCOMPARE(Settings::value(Settings::autoScanLastRun), 0.0);
        QCOMPARE(Settings::value(Settings::starredFolders), QStringList());
        // Nine keys are read above, so adding a key to the settings makes this count fail.
        QCOMPARE(Settings::allKeys().size(), 9);
    }

    // The key's default is 5, so each row that expects 5 shows a fallback. A flag and a list are
    // refused by their type, although Qt could turn true into 1.
    void numbersThatAreNotFiniteNumbersFallBack() {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const struct {
            QVariant raw;
            double expected;
        } cases[] = {
            {QVariant(12.5), 12.5},
            {QVariant(3), 3.0},
            {QVariant(QString(" 7.25 ")), 7.25},       // how the text store gives numbers back
            {QVariant(QString("-2")), -2.0},
            {QVariant(QString("ten")), 5.0},
            {QVariant(QString("")), 5.0},
            {QVariant(QString("nan")), 5.0},
            {QVariant(QString("inf")), 5.0},
            {QVariant(nan), 5.0},
            {QVariant(inf), 5.0},
            {QVariant(-inf), 5.0},
            {QVariant(true), 5.0},
            {QVariant(QStringList{"1"}), 5.0},
            {QVariant(), 5.0},
        };
        // The raw value is printed on failure, because the rows have no names.
        for (const auto& c : cases)
            QVERIFY2(Settings::checked(Settings::alertGrowthGB, c.raw) == c.expected, qPrintable(c.raw.toString()));
    }

    // A row that expects false proves that the value was understood, since anything refused falls
    // back to true. Case doesn't matter in the text, and of the numbers only 0 and 1 count as
    // flags.
    void flagsAcceptOnlyTrueAndFalse() {
        const struct {
            QVariant raw;
            bool expected; // the key's default is true
        } cases[] = {
            {QVariant(false), false}, {QVariant(true), true},
            {QVariant(QString("false")), false}, {QVariant(QString("FALSE")), false},
            {QVariant(QString("0")), false}, {QVariant(0), false}, {QVariant(1), true},
            {QVariant(QString("no")), true}, {QVariant(7), true}, {QVariant(2.0), true},
            {QVariant(QStringList{"false"}), true}, {QVariant(), true},
        };
        for (const auto& c : cases)
            QVERIFY2(Settings::checked(Settings::soundsEnabled, c.raw) == c.expected, qPrintable(c.raw.toString()));
    }

    // The comparison is exact, so "Daily" with a capital falls back to "off" as an unknown word
    // does.
    void scheduleAcceptsOnlyItsThreeValues() {
        const struct {
            QVariant raw;
            QString expected;
        } cases[] = {
            {QString("daily"), "daily"}, {QString("weekly"), "weekly"}, {QString("off"), "off"},
            {QString("Daily"), "off"},   {QString("hourly"), "off"},    {QVariant(1), "off"},
            {QVariant(), "off"},
        };
        for (const auto& c : cases) QCOMPARE(Settings::checked(Settings::autoScanSchedule, c.raw), c.expected);
    }

    void starredFoldersAreAListOfStrings() {
        QCOMPARE(Settings::checked(Settings::starredFolders, QStringList{"/a", "/b c"}), QStringList({"/a", "/b c"}));
        // One element that isn't a string spoils the whole list; the good path isn't kept on its
        // own.
        QCOMPARE(Settings::checked(Settings::starredFolders, QVariantList{QString("/a"), 3}), QStringList());
        // A lone string becomes a list of one, because QSettings gives a list with a single
        // element back from its text file as a plain string.
        QCOMPARE(Settings::checked(Settings::starredFolders, QString("/only")), QStringList({"/only"}));
        QCOMPARE(Settings::checked(Settings::starredFolders, 12), QStringList());
    }

    void valuesSurviveTheStoreAndBadWritesAreRefused() {
        Settings::setValue(Settings::soundsEnabled, false);
        Settings::setValue(Settings::alertLowSpacePercent, 17.5);
        Settings::setValue(Settings::autoScanSchedule, "weekly");
        Settings::setValue(Settings::starredFolders, QStringList{"/home/al/Projects", "/tmp/ü x"});
        // Replaces the longer list above, and covers the list of one that comes back as a string.
        Settings::setValue(Settings::starredFolders, QStringList{"/one"});
        // This write and the next are refused, so the earlier "weekly" and 17.5 must still be
        // there, not the defaults.
        Settings::setValue(Settings::autoScanSchedule, "sometimes");
        Settings::setValue(Settings::alertLowSpacePercent, std::numeric_limits<double>::infinity());

        QCOMPARE(Settings::value(Settings::soundsEnabled), false);
        QCOMPARE(Settings::value(Settings::alertLowSpacePercent), 17.5);
        QCOMPARE(Settings::value(Settings::autoScanSchedule), QString("weekly"));
        QCOMPARE(Settings::value(Settings::starredFolders), QStringList({"/one"}));

        // An empty list is a valid value and takes the place of the stored one.
        Settings::setValue(Settings::starredFolders, QStringList{});
        QCOMPARE(Settings::value(Settings::starredFolders), QStringList());

        // A value edited by hand into the file reads as the default.
        Settings::store()->setValue("alertGrowthGB", "lots");
        // The bad text went straight into the store, past the check in setValue, so it has to be
        // caught on reading.
        QCOMPARE(Settings::value(Settings::alertGrowthGB), 5.0);
        QVERIFY(QFile::exists(home.path("config/Ombrell/Zelvane.conf")));
    }

    // A change is announced when the value that would be read differs from before. Writing the
    // same value again, writing the default over an absent key or writing something refused stays
    // silent.
    void everyChangeIsAnnouncedOnce() {
        // The spy must exist before the first write, since it records only what is emitted after
        // it connects.
        QSignalSpy announced(&Settings::changes(), &Settings::Changes::changed);
        Settings::setValue(Settings::deletePermanently, true);
        Settings::setValue(Settings::deletePermanently, true);  // the same again
        Settings::setValue(Settings::autoScanSchedule, "off");  // the default, already read
        Settings::setValue(Settings::autoScanSchedule, "daily");
        Settings::setValue(Settings::autoScanSchedule, "never"); // refused
        Settings::setValue(Settings::alertGrowthGB, 7.0);
        Settings::setValue(Settings::alertGrowthGB, std::numeric_limits<double>::quiet_NaN()); // refused
        Settings::setValue(Settings::starredFolders, QStringList{"/a"});
        QStringList keys;
        for (const auto& arguments : announced) keys << arguments.at(0).toString();
        // Eight writes give four announcements, each with its key's name and in the order of the
        // writes.
        QCOMPARE(keys, (QStringList{"deletePermanently", "autoScanSchedule", "alertGrowthGB", "starredFolders"}));
    }
};

// No test here makes a widget, so a core application without a display is enough.
QTEST_GUILESS_MAIN(SettingsTests)
#include "SettingsTests.moc"
