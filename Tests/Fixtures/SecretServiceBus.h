// A private session bus with a real Secret Service on it (gnome-keyring with an unlocked login
// keyring), so key storage is tested against the real thing without touching the user's own.
// Start it before anything in the process uses the session bus: the bus address is read once.
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace zelvane::fixtures {

class SecretServiceBus {
public:
    SecretServiceBus() = default;
    SecretServiceBus(const SecretServiceBus&) = delete;
    SecretServiceBus& operator=(const SecretServiceBus&) = delete;
    ~SecretServiceBus() {
        stopKeyring();
        stop(bus_);
    }

    // Empty when both came up, else what is missing. The keyring's files go into
    // $XDG_DATA_HOME, so set up the test's private folders first. Without `keyring` only the
    // bus comes up, for a Secret Service of the test's own making.
    QString start(bool keyring = true) {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) return "dbus-daemon is not installed";
        if (keyring && QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty()) return "gnome-keyring is not installed";
        if (!folder_.isValid()) return "no temporary folder";
        QFile config(folder_.filePath("session.conf"));
        if (!config.open(QIODevice::WriteOnly)) return "cannot write the bus configuration";
        // No service folders: nothing is started on demand, so a stopped keyring stays away.
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig>\n"
                                    "  <type>session</type>\n"
                                    "  <listen>unix:dir=%1</listen>\n"
                                    "  <policy context=\"default\">\n"
                                    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                    "    <allow eavesdrop=\"true\"/>\n"
                                    "    <allow own=\"*\"/>\n"
                                    "  </policy>\n"
                                    "</busconfig>\n")
                         .arg(folder_.path().toHtmlEscaped())
                         .toUtf8());
        config.close();
        bus_.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
        while (!bus_.canReadLine())
            if (!bus_.waitForReadyRead(patience)) return "the bus did not start";
        address_ = QString::fromUtf8(bus_.readLine().trimmed());
        if (address_.isEmpty()) return "the bus gave no address";
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        if (!keyring) return {};

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address_);
        keyring_.setProcessEnvironment(environment);
        keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keyring_.start("gnome-keyring-daemon", {"--foreground", "--components=secrets", "--unlock"});
        if (!keyring_.waitForStarted(patience)) return "gnome-keyring-daemon did not start";
        // The password of the login keyring it makes and unlocks.
        keyring_.write("fixture");
        keyring_.waitForBytesWritten(patience);
        keyring_.closeWriteChannel();
        const QDeadlineTimer deadline(patience);
        while (!serviceIsOnTheBus()) {
            if (deadline.hasExpired() || keyring_.state() == QProcess::NotRunning) return "the keyring did not join the bus";
            QThread::msleep(20);
        }
        return {};
    }

    // Takes the Secret Service off the bus, as on a desktop without one.
    void stopKeyring() {
        thawKeyring(); // a stopped process cannot hear that it should end
        stop(keyring_);
        const QDeadlineTimer deadline(patience);
        while (!address_.isEmpty() && serviceIsOnTheBus() && !deadline.hasExpired()) QThread::msleep(20);
    }

    // Holds the keyring where it stands, as a daemon that has hung: calls reach it and wait,
    // until it goes on or the bus gives up on them.
    void freezeKeyring() {
        if (keyring_.state() == QProcess::Running) ::kill(pid_t(keyring_.processId()), SIGSTOP);
    }
    void thawKeyring() {
        if (keyring_.state() == QProcess::Running) ::kill(pid_t(keyring_.processId()), SIGCONT);
    }

    // Deletes the login keyring the daemon made, as on a desktop where it was never made: the
    // default collection then names a keyring that is not there, and a prompt to make one
    // cannot be shown here, so it ends as the user dismissing it would.
    bool deleteLoginKeyring() const {
        const QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets/collection/login",
                                           "org.freedesktop.Secret.Collection", "Delete");
        return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
    }

    const QString& address() const { return address_; }

    bool serviceIsOnTheBus() const {
        const QDBusConnection connection = QDBusConnection::sessionBus();
        return connection.isConnected() &&
               connection.interface()->isServiceRegistered("org.freedesktop.secrets").value();
    }

private:
    static constexpr int patience = 20'000;

    static void stop(QProcess& process) {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(patience)) {
            process.kill();
            process.waitForFinished(patience);
        }
    }

    QTemporaryDir folder_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
};

} // namespace zelvane::fixtures
