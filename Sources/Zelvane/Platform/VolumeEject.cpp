/*
 * Finds the block device mounted at a path and takes it down in a fixed order: unmount, lock the
 * encrypted device behind it if there is one, then eject the drive or power it off. The calls
 * block, and a step starts only after the one before it succeeded. The first failing step ends the
 * work with its message in the error text, and steps already done are not undone.
 */
#include "Zelvane/Platform/VolumeEject.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace zelvane::VolumeEject {
namespace {

const QString service = "org.freedesktop.UDisks2";

// A failed read gives an invalid variant, which callers turn into an empty list, an empty object
// path or false, so the step that depends on it is skipped and no error is raised.
QVariant property(const QString& object, const QString& interface, const QString& name) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, object, "org.freedesktop.DBus.Properties", "Get");
    call << interface << name;
    const QDBusReply<QDBusVariant> reply = QDBusConnection::systemBus().call(call);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

QList<QByteArray> mountPoints(const QString& object) {
    QList<QByteArray> points;
    const QVariant value = property(object, "org.freedesktop.UDisks2.Filesystem", "MountPoints");
    if (!value.canConvert<QDBusArgument>()) return points;
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QByteArray point;
        argument >> point;
        // UDisks2 sends each mount point as bytes with a closing NUL, which has to go before the
        // path can equal the one asked for.
        if (point.endsWith('\0')) point.chop(1);
        points.append(point);
    }
    argument.endArray();
    return points;
}

bool call(const QString& object, const QString& interface, const QString& method, QString& error) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, object, interface, method);
    message << QVariantMap();
    // Waits up to 60 seconds, as an unmount may first have to write cached data to a slow device.
    const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, 60000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        return false;
    }
    return true;
}

} // namespace

bool eject(const QString& mountPoint, QString& error) {
    auto bus = QDBusConnection::systemBus();
    // The volume manager is usually started by the bus on first use, so one that is not running
    // yet is asked to start before we give up on it.
    const bool running =
        bus.isConnected() && bus.interface() &&
        (bus.interface()->isServiceRegistered(service).value() || bus.interface()->startService(service).isValid());
    if (!running) {
        error = "The system's volume manager is not available.";
        return false;
    }
    QDBusMessage list = QDBusMessage::createMethodCall(service, "/org/freedesktop/UDisks2/Manager",
                                                       "org.freedesktop.UDisks2.Manager", "GetBlockDevices");
    list << QVariantMap();
    const QDBusReply<QList<QDBusObjectPath>> devices = bus.call(list);
    if (!devices.isValid()) {
        error = devices.error().message();
        return false;
    }
    const QByteArray wanted = mountPoint.toLocal8Bit();
    for (const QDBusObjectPath& device : devices.value()) {
        // The match is byte for byte against the whole path, so "/media/stick/" does not find a
        // device mounted at "/media/stick".
        if (!mountPoints(device.path()).contains(wanted)) continue;
        if (!call(device.path(), "org.freedesktop.UDisks2.Filesystem", "Unmount", error)) return false;
        // An unlocked encrypted volume belongs to no drive itself: its encrypted device does, and
        // is locked again before that drive goes, as the desktop's own eject does.
        QString block = device.path();
        const auto backing =
            property(block, "org.freedesktop.UDisks2.Block", "CryptoBackingDevice").value<QDBusObjectPath>();
        // D-Bus has no null object path; "/" stands for no backing device, meaning the volume is
        // not an unlocked encrypted one.
        if (!backing.path().isEmpty() && backing.path() != "/") {
            if (!call(backing.path(), "org.freedesktop.UDisks2.Encrypted", "Lock", error)) return false;
            block = backing.path();
        }
        // For an encrypted volume this asks the backing device, since the block variable was
        // switched to it above.
        const auto drive = property(block, "org.freedesktop.UDisks2.Block", "Drive").value<QDBusObjectPath>();
        // With no drive to eject, the unmount alone counts as success.
        if (drive.path().isEmpty() || drive.path() == "/") return true;
        const QString driveInterface = "org.freedesktop.UDisks2.Drive";
        // Ejecting is tried first and its result is final; power-off is considered only for drives
        // that do not report themselves ejectable. A drive that offers neither is done once
        // unmounted.
        if (property(drive.path(), driveInterface, "Ejectable").toBool()) {
            return call(drive.path(), driveInterface, "Eject", error);
        }
        if (property(drive.path(), driveInterface, "CanPowerOff").toBool()) {
            return call(drive.path(), driveInterface, "PowerOff", error);
        }
        return true;
    }
    error = "No device is mounted there.";
    return false;
}

} // namespace zelvane::VolumeEject
