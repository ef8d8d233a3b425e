/*
 * Posts notes over a real D-Bus daemon started for these tests and compares what a fake
 * notification service received. initTestCase has to export the daemon's address before anything
 * opens the session bus, since Qt keeps that connection once made. The test without a service is
 * declared first and so runs before the fake one takes the well-known name. The fake flattens each
 * call into one string, which lets a whole batch be compared in order.
 */
#include "Zelvane/Platform/DesktopNotifications.h"

#include <QtDBus>
#include <QtTest>

using namespace zelvane;

namespace {

// A notification server of its own on a private session bus.
class FakeServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList received;
    // Public so that a test can add a capability between two posts.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("sound")};
public slots:
    QStringList GetCapabilities() { return capabilities; }
    // The unnamed parameters must stay: Qt derives the D-Bus signature from the slot's types, and
    // a call with other argument types would not match it.
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap& hints, int) {
        // Without a sound hint the lookup gives an empty string, so the entry ends in a bare
        // separator.
        received << app + QLatin1Char('|') + summary + QLatin1Char('|') + body + QLatin1Char('|') +
                        hints.value(QStringLiteral("sound-name")).toString();
        // Taken after the append, so the first id is 1 and not 0.
        return uint(received.size());
    }
};

} // namespace

class DesktopNotificationsTests : public QObject {
    Q_OBJECT
    QProcess bus;

private slots:
    void initTestCase() {
        // Skipping here skips every test in the class.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) QSKIP("dbus-daemon is not installed");
        // Without forking, the daemon stays the direct child that cleanupTestCase can terminate,
        // and its address arrives on standard output.
        bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
        QVERIFY(bus.waitForReadyRead(10'000));
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address); // before the first use of the session bus
    }
    void cleanupTestCase() {
        // Also covers the skipped run, in which the daemon was never started.
        if (bus.state() == QProcess::NotRunning) return;
        bus.terminate();
        bus.waitForFinished(5'000);
    }

    void nothingIsPostedWithoutAService() {
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(DesktopNotifications::post({{"a", "b"}}, std::chrono::seconds(20)), 0);
        // Well under the 20 seconds allowed, so a missing service must be noticed rather than
        // waited out.
        QVERIFY(clock.elapsed() < 10'000);
    }

    void postsOneNotificationPerNote() {
        FakeServer server;
        QDBusConnection connection = QDBusConnection::sessionBus();
        // The object is exported before the name is claimed, so whoever sees the name also finds
        // the object behind it.
        QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
        const int accepted = DesktopNotifications::post({{"Disk grew by 6 GB", "Since Dec 1, 2026."},
                                                         {"Disk is almost full", "5 GB free, 5% of the disk."},
                                                         {"Scan completed", "Data scanned in 2.0 s", false}},
                                                        std::chrono::seconds(20));
        QCOMPARE(accepted, 3);
        // Alerts come with the default sound; a note that asks for none carries no sound hint.
        QCOMPARE(server.received, (QStringList{"Zelvane|Disk grew by 6 GB|Since Dec 1, 2026.|message-new-instant",
                                               "Zelvane|Disk is almost full|5 GB free, 5% of the disk.|message-new-instant",
                                               "Zelvane|Scan completed|Data scanned in 2.0 s|"}));
        // With no time left nothing counts as accepted, even though the service is there.
        QCOMPARE(DesktopNotifications::post({{"late", "x"}}, std::chrono::milliseconds(0)), 0);

        // Bodies reach a service that reads markup as the text they are; plain-text services get them unchanged.
        server.received.clear();
        const std::vector<DesktopNotifications::Note> odd{{"Home grew by 6 GB", "Mostly ~/Tom & Jerry <old> (+6 GB).", false}};
        QCOMPARE(DesktopNotifications::post(odd, std::chrono::seconds(20)), 1);
        // The same note is posted again after this change, so post has to pick up the new
        // capability: & becomes &amp; and <old> becomes &lt;old&gt;, where the first post left
        // both as they were.
        server.capabilities << QStringLiteral("body-markup");
        QCOMPARE(DesktopNotifications::post(odd, std::chrono::seconds(20)), 1);
        QCOMPARE(server.received, (QStringList{"Zelvane|Home grew by 6 GB|Mostly ~/Tom & Jerry <old> (+6 GB).|",
                                               "Zelvane|Home grew by 6 GB|Mostly ~/Tom &amp; Jerry &lt;old&gt; (+6 GB).|"}));
        // The name is given up while the server object still exists.
        connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    }
};

QTEST_GUILESS_MAIN(DesktopNotificationsTests)
#include "DesktopNotificationsTests.moc"
