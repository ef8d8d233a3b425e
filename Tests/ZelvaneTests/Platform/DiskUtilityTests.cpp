// The desktop's disk utility as the system layer finds and starts it: fake utilities on the
// PATH, which write down that they ran, stand in for GNOME Disks and KDE Partition Manager.
#include "Zelvane/Platform/DiskUtility.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace zelvane;

class DiskUtilityTests : public QObject {
    Q_OBJECT
    QTemporaryDir folder;
    QByteArray path;

    QString bin() const { return folder.filePath("bin"); }
    QString record() const { return folder.filePath("ran.txt"); }

    // A utility of that name on the PATH that appends its name and arguments to the record.
    void install(const QString& name) {
        QDir().mkpath(bin());
        QFile script(bin() + "/" + name);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QString("#!/bin/sh\necho \"%1 $*\" >> '%2'\n").arg(name, record()).toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QString ran() const {
        QFile file(record());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(folder.isValid());
        path = qgetenv("PATH");
    }
    void init() {
        QDir(bin()).removeRecursively();
        QFile::remove(record());
        // Only the fakes: the machine's own utilities, if any, are never started.
        qputenv("PATH", QFile::encodeName(bin()));
        DiskUtility::layer() = DiskUtility::systemLayer();
    }
    void cleanupTestCase() { qputenv("PATH", path); }

    void theInstalledUtilityRuns_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("started");
        QTest::newRow("GNOME Disks") << QStringList{"gnome-disks"} << "gnome-disks";
        QTest::newRow("KDE Partition Manager") << QStringList{"partitionmanager"} << "partitionmanager";
        QTest::newRow("both: GNOME Disks first") << QStringList{"partitionmanager", "gnome-disks"} << "gnome-disks";
    }
    void theInstalledUtilityRuns() {
        QFETCH(QStringList, installed);
        QFETCH(QString, started);
        for (const QString& name : installed) install(name);
        QVERIFY(DiskUtility::isInstalled());
        QCOMPARE(DiskUtility::layer().find(), std::optional(bin() + "/" + started));
        QVERIFY(DiskUtility::launch());
        QTRY_COMPARE_WITH_TIMEOUT(ran(), started + " \n", 10000);
    }

    void withNoneInstalledNothingRuns() {
        QVERIFY(!DiskUtility::isInstalled());
        QVERIFY(!DiskUtility::launch());
        // A file of that name that is not a program does not count.
        QDir().mkpath(bin());
        QFile plain(bin() + "/gnome-disks");
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(plain.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(!DiskUtility::isInstalled());
        QVERIFY(!DiskUtility::launch());
        QTest::qWait(200);
        QCOMPARE(ran(), QString());
    }
};

QTEST_GUILESS_MAIN(DiskUtilityTests)
#include "DiskUtilityTests.moc"
