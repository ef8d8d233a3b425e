/*
 * Tests VolumeEject::eject against a private D-Bus daemon on which this same executable, started a
 * second time, plays UDisks2. The fake answers from fixed tables of blocks and drives and appends
 * each call to a log file, and the tests read that file to see which steps were taken and in which
 * order. The private bus must be up and its address in the environment before the system bus is
 * first used. After each test the name has to be free again, because some tests need a bus without
 * a volume manager.
 */
#include "Zelvane/Platform/VolumeEject.h"

#include <QtDBus>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <optional>

using namespace zelvane;

namespace {

const QString volumeManager = QStringLiteral("org.freedesktop.UDisks2");
const QString managerRoot = QStringLiteral("/org/freedesktop/UDisks2");
// Marks a start of this executable as the fake. The bus address and the log path follow it.
const QString fakeArgument = QStringLiteral("--fake-volume-manager");
// In milliseconds, and the upper limit of each single wait. The waits end as soon as their
// condition holds, so a large value costs time only on failure.
constexpr int patience = 20'000;

// As the volume manager sends them: each mount point ends in a NUL byte.
QByteArray mountPoint(const char* path) {
    return QByteArray(path).append('\0');
}

// One block device as the fake shows it on the bus. A row without a filesystem has neither mount
// points to read nor an Unmount method.
struct FakeBlock {
    // The last part of the object path, and so the name under which calls appear in the log.
    QString name;
    bool hasFilesystem = true;
    QList<QByteArray> mountPoints;
    QString drive; // a drive's name, or "/" for none
    // When not empty, Unmount fails with this text, and eject is expected to hand the same text to
    // its caller.
    QString unmountError;
    QString cryptoBacking; // the encrypted block an unlocked one reads from, or none
    // Decides whether Lock exists on this block.
    bool encrypted = false;
};

// The two flags lead to three outcomes in the tests: Eject when ejectable, PowerOff when only that
// is possible, and neither for a fixed drive.
struct FakeDrive {
    QString name;
    bool ejectable = false;
    bool canPowerOff = false;
};

// The machine the fake volume manager describes.
const QList<FakeBlock> blocks{
    {"sda1", true, {mountPoint("/")}, "Internal", {}, {}, false},
    {"sda2", true, {mountPoint("/data")}, "Internal", {}, {}, false},
    {"sdb", false, {}, "Stick", {}, {}, false},
    {"sdb1", true, {mountPoint("/media/user/Clé USB")}, "Stick", {}, {}, false},
    {"sdc1", true, {mountPoint("/srv/backup"), mountPoint("/media/user/Backup")}, "Backup", {}, {}, false},
    {"sdd1", true, {mountPoint("/media/user/Busy")}, "Camera", "Error unmounting /dev/sdd1: target is busy", {}, false},
    {"sr0", true, {}, "Optical", {}, {}, false},
    {"loop0", true, {mountPoint("/mnt/image")}, "/", {}, {}, false},
    {"sde1", false, {}, "Vault", {}, {}, true},
    {"dm_2d0", true, {mountPoint("/media/user/Secret")}, "/", {}, "sde1", false},
};
// Stick and Vault can do both, which shows that Eject is preferred to PowerOff. Each drive named
// by a block above has its row here.
const QList<FakeDrive> drives{
    {"Internal", false, false}, {"Stick", true, true}, {"Backup", false, true},
    {"Camera", true, false},    {"Optical", true, false}, {"Vault", true, true},
};

// org.freedesktop.UDisks2 as far as ejecting goes. It checks argument types as strictly as the
// real service and writes every call it receives to a log, before answering it.
class FakeVolumeManager : public QDBusVirtualObject {
public:
    explicit FakeVolumeManager(QString log) : log_(std::move(log)) {}

    // Gives no description of the objects. The calls are still answered, because handleMessage
    // works from the path, interface and member alone.
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        record(message);
        connection.send(answer(message));
        // Tells Qt that the call is dealt with, also when the answer was an error, so Qt does not
        // send a reply of its own.
        return true;
    }

private:
    QString log_;

    void record(const QDBusMessage& message) const {
        // Objects it has go by their last name; any other keeps its whole path, to stand out.
        const QString path = message.path();
        // For example, Unmount on the path ending in "/block_devices/sdb1" is written as "sdb1
        // Unmount".
        QString line = (path.startsWith(managerRoot + "/") ? path.section('/', -1) : path) + ' ' + message.member();
        // The second argument of Get is the property, so reading the mount points becomes "sdb1
        // Get MountPoints".
        if (message.member() == "Get" && message.arguments().size() == 2) line += ' ' + message.arguments()[1].toString();
        // Opened and closed for each call, so the line is in the file before the answer goes out
        // and the test process can read it as soon as eject returns.
        QFile file(log_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(line.toUtf8() + '\n');
    }

    // Property reads are handled first because they take two strings. Every other call is expected
    // to take a dictionary of options, and that is checked before the method is even looked up.
    static QDBusMessage answer(const QDBusMessage& message) {
        const QString path = message.path();
        const QString interface = message.interface();
        const QString member = message.member();
        // The whole path has to match. For a path that is not a block this is the end iterator, so
        // each use below compares with it first.
        const auto block = std::find_if(blocks.begin(), blocks.end(),
                                        [&](const FakeBlock& b) { return path == managerRoot + "/block_devices/" + b.name; });
        const auto drive = std::find_if(drives.begin(), drives.end(),
                                        [&](const FakeDrive& d) { return path == managerRoot + "/drives/" + d.name; });
        if (interface == "org.freedesktop.DBus.Properties" && member == "Get") {
            if (message.signature() != "ss") return wrongArguments(message, "ss");
            const QVariant value = property(block, drive, message.arguments()[0].toString(), message.arguments()[1].toString());
            // Only a missing property is invalid here. A flag that is false is still a valid value
            // and is sent as an answer.
            if (!value.isValid()) {
                return message.createErrorReply(QDBusError::InvalidArgs, "No such interface or property on " + path);
            }
            // Get returns a variant, so the value needs this extra wrapper to have the right type
            // on the bus.
            return message.createReply(QVariant::fromValue(QDBusVariant(value)));
        }
        if (message.signature() != "a{sv}") return wrongArguments(message, "a{sv}");
        if (path == managerRoot + "/Manager" && interface == "org.freedesktop.UDisks2.Manager" &&
            member == "GetBlockDevices") {
            QList<QDBusObjectPath> objects;
            for (const FakeBlock& b : blocks) objects.append(QDBusObjectPath(managerRoot + "/block_devices/" + b.name));
            return message.createReply(QVariant::fromValue(objects));
        }
        // A block without a filesystem falls through to the unknown method error at the end.
        if (block != blocks.end() && block->hasFilesystem && interface == "org.freedesktop.UDisks2.Filesystem" &&
            member == "Unmount") {
            if (!block->unmountError.isEmpty()) {
                return message.createErrorReply("org.freedesktop.UDisks2.Error.DeviceBusy", block->unmountError);
            }
            return message.createReply();
        }
        if (block != blocks.end() && block->encrypted && interface == "org.freedesktop.UDisks2.Encrypted" &&
            member == "Lock") {
            return message.createReply();
        }
        // Accepts both calls on any drive, whatever its flags say. A wrong choice by eject is
        // therefore found by comparing the log, not by an error here.
        if (drive != drives.end() && interface == "org.freedesktop.UDisks2.Drive" &&
            (member == "Eject" || member == "PowerOff")) {
            return message.createReply();
        }
        return message.createErrorReply(QDBusError::UnknownMethod, "No such method " + member + " on " + path);
    }

    // Sent with a single string where options belong, it reads: Type of message, '(s)', does not
    // match expected type '(a{sv})'.
    static QDBusMessage wrongArguments(const QDBusMessage& message, const QString& expected) {
        return message.createErrorReply(QDBusError::InvalidArgs, "Type of message, '(" + message.signature() +
                                                                     ")', does not match expected type '(" + expected + ")'");
    }

    // Gives an invalid value when the object, the interface or the property does not fit, which
    // the caller turns into an error.
    static QVariant property(QList<FakeBlock>::const_iterator block, QList<FakeDrive>::const_iterator drive,
                             const QString& interface, const QString& name) {
        if (block != blocks.end()) {
            if (interface == "org.freedesktop.UDisks2.Filesystem" && name == "MountPoints" && block->hasFilesystem) {
                return QVariant::fromValue(block->mountPoints);
            }
            if (interface == "org.freedesktop.UDisks2.Block" && name == "Drive") {
                // The path "/" stands for no object, here for no drive and below for no encrypted
                // block behind this one.
                return QVariant::fromValue(QDBusObjectPath(block->drive == "/" ? "/" : managerRoot + "/drives/" + block->drive));
            }
            if (interface == "org.freedesktop.UDisks2.Block" && name == "CryptoBackingDevice") {
                const QString backing = block->cryptoBacking;
                return QVariant::fromValue(QDBusObjectPath(backing.isEmpty() ? "/" : managerRoot + "/block_devices/" + backing));
            }
        }
        if (drive != drives.end() && interface == "org.freedesktop.UDisks2.Drive") {
            if (name == "Ejectable") return drive->ejectable;
            if (name == "CanPowerOff") return drive->canPowerOff;
        }
        return {};
    }
};

// Serves the fake on the bus at `address` until that bus goes away.
int serveFakeVolumeManager(const QString& address, const QString& log) {
    // Qt can send a list of byte arrays, the type of MountPoints, only after it has been
    // registered in this process.
    qDBusRegisterMetaType<QList<QByteArray>>();
    // Stays 1 if either registration fails, so the process then ends with an error instead of
    // serving.
    int code = 1;
    {
        QDBusConnection connection = QDBusConnection::connectToBus(address, "fake volume manager");
        FakeVolumeManager manager(log);
        // The objects are registered before the name, so a caller that sees the name can already
        // reach them.
        if (connection.registerVirtualObject("/", &manager, QDBusConnection::SubPath) &&
            connection.registerService(volumeManager)) {
            // Leaves with the bus, so no copy started by the bus outlives the test.
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (!connection.isConnected()) QCoreApplication::quit();
            });
            // Looks ten times a second whether the bus is still there.
            watch.start(100);
            code = QCoreApplication::exec();
        }
    }
    QDBusConnection::disconnectFromBus("fake volume manager");
    return code;
}

// Asks the bus only who holds the name, which does not start the service as a call to it could.
bool volumeManagerIsOnTheBus() {
    return QDBusConnection::systemBus().interface()->isServiceRegistered(volumeManager).value();
}

} // namespace

// Holds the private bus for the whole run and one fake per test that starts one itself. The same
// class is also constructed in the fake's process, where no test runs.
class VolumeEjectTests : public QObject {
    Q_OBJECT
    std::optional<QTemporaryDir> folder; // made by the tests only, never by a fake
    QProcess bus;
    QString address;
    // Not running in tests that let the bus start the fake, so cleanup has to find that one by its
    // process number.
    QProcess fake;

public:
    VolumeEjectTests() {
        // The tests and the bus start this same executable as the fake volume manager.
        const QStringList arguments = QCoreApplication::arguments();
        // Four arguments are the program itself, the marker, the address and the log. The exit
        // comes from the constructor, before the test library would try to read them as its own
        // options.
        if (arguments.size() == 4 && arguments[1] == fakeArgument) std::exit(serveFakeVolumeManager(arguments[2], arguments[3]));
    }

private:
    QString servicePath() const { return folder->filePath("services/org.freedesktop.UDisks2.service"); }
    QString logPath() const { return folder->filePath("calls.log"); }
    // The order must match the one the constructor reads.
    QStringList fakeArguments() const { return {fakeArgument, address, logPath()}; }

    // No log file means that no call has arrived, as in the tests without a volume manager.
    QStringList calls() const {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // What changes the machine, leaving out the questions asked on the way.
    QStringList actions() const {
        QStringList result;
        for (const QString& call : calls()) {
            // The second word is the method: "Stick Eject" gives "Eject" and is kept, "Stick Get
            // Ejectable" gives "Get" and is left out.
            const QString member = call.section(' ', 1, 1);
            if (member == "Unmount" || member == "Lock" || member == "Eject" || member == "PowerOff") result << call;
        }
        return result;
    }

    // With this file in place the bus runs the given command when a message is sent to the name
    // and nobody owns it.
    bool writeServiceFile(const QString& exec) const {
        QFile file(servicePath());
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write("[D-BUS Service]\nName=org.freedesktop.UDisks2\nExec=" + exec.toUtf8() + "\n");
        return true;
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) QSKIP("dbus-daemon is not installed");
        // Made only now, since the constructor also runs in the fake's process, which must not
        // create a folder.
        folder.emplace();
        QVERIFY(folder->isValid());
        QVERIFY(QDir(folder->path()).mkdir("services"));
        QFile config(folder->filePath("system-bus.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // Lets every client own any name and send to anyone, and looks for service files only in
        // the test's folder. The paths are escaped because they are placed inside XML.
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig>\n"
                                    "  <listen>unix:dir=%1</listen>\n"
                                    "  <servicedir>%2</servicedir>\n"
                                    "  <policy context=\"default\">\n"
                                    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                    "    <allow eavesdrop=\"true\"/>\n"
                                    "    <allow own=\"*\"/>\n"
                                    "  </policy>\n"
                                    "</busconfig>\n")
                         .arg(folder->path().toHtmlEscaped(), folder->filePath("services").toHtmlEscaped())
                         .toUtf8());
        // Writes out the buffered text before the daemon reads the file.
        config.close();
        // Without forking the daemon stays our child and can be stopped through this process
        // object. It has to print its address because the configuration names only a folder and
        // the socket gets its name at start.
        bus.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
        while (!bus.canReadLine()) QVERIFY(bus.waitForReadyRead(patience));
        address = QString::fromUtf8(bus.readLine().trimmed());
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8()); // before the first use of the system bus
        QVERIFY(QDBusConnection::systemBus().isConnected());
        fake.setProgram(QCoreApplication::applicationFilePath());
        fake.setProcessChannelMode(QProcess::ForwardedChannels);
    }

    void cleanupTestCase() {
        // There is no bus to stop when initTestCase skipped or failed before starting it.
        if (bus.state() == QProcess::NotRunning) return;
        bus.terminate();
        if (!bus.waitForFinished(patience)) {
            bus.kill();
            bus.waitForFinished(patience);
        }
    }

    // Each test and each data row starts without a log, so it sees only its own calls.
    void init() { QFile::remove(logPath()); }

    // Stops whichever fake owns the name, the one started here or the one the bus started.
    void cleanup() {
        if (bus.state() == QProcess::NotRunning) return;
        // Goes first, so that the bus has no command left with which to start another copy.
        QFile::remove(servicePath());
        if (fake.state() != QProcess::NotRunning) {
            fake.terminate();
            if (!fake.waitForFinished(patience)) {
                fake.kill();
                fake.waitForFinished(patience);
            }
        }
        // Asked after our own fake has ended, so what is left is a copy started by the bus. The
        // number is 0 when nobody owns the name.
        const uint pid = QDBusConnection::systemBus().interface()->servicePid(volumeManager).value();
        if (pid > 0) ::kill(pid_t(pid), SIGTERM);
        // The signal does not take effect at once, and the next test must not meet the old owner.
        QTRY_VERIFY_WITH_TIMEOUT(!volumeManagerIsOnTheBus(), patience);
    }

    void ejectsTheDeviceMountedThere_data() {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<bool>("ejected");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("actions");
        // The block is unmounted first and its drive ejected after that, which the order of the
        // list checks.
        QTest::newRow("ejectable drive") << "/media/user/Clé USB" << true << ""
                                         << QStringList{"sdb1 Unmount", "Stick Eject"};
        QTest::newRow("second mount point, drive that powers off")
            << "/media/user/Backup" << true << "" << QStringList{"sdc1 Unmount", "Backup PowerOff"};
        // The drive can neither eject nor power off, so unmounting is all there is to do and still
        // counts as success.
        QTest::newRow("fixed drive") << "/data" << true << "" << QStringList{"sda2 Unmount"};
        QTest::newRow("no drive") << "/mnt/image" << true << "" << QStringList{"loop0 Unmount"};
        // The unlocked block has no drive of its own. The way leads from dm_2d0 to sde1, which is
        // locked after the unmount, and from there to its drive Vault.
        QTest::newRow("unlocked encrypted stick")
            << "/media/user/Secret" << true << "" << QStringList{"dm_2d0 Unmount", "sde1 Lock", "Vault Eject"};
        QTest::newRow("busy") << "/media/user/Busy" << false << "Error unmounting /dev/sdd1: target is busy"
                              << QStringList{"sdd1 Unmount"};
        // This is the parent folder of several mount points, so it shows that a mount point must
        // match as a whole and not by its beginning.
        QTest::newRow("nothing mounted there")
            << "/media/user" << false << "No device is mounted there." << QStringList{};
    }
    void ejectsTheDeviceMountedThere() {
        QFETCH(QString, mountPoint);
        QFETCH(bool, ejected);
        QFETCH(QString, error);
        QFETCH(QStringList, actions);
        fake.setArguments(fakeArguments());
        fake.start();
        QVERIFY(fake.waitForStarted(patience));
        // Waits until the name belongs to exactly this process, not merely to some owner, as eject
        // could otherwise be called before the fake is ready.
        QTRY_COMPARE_WITH_TIMEOUT(
            qint64(QDBusConnection::systemBus().interface()->servicePid(volumeManager).value()), fake.processId(), patience);

        QString message;
        QCOMPARE(VolumeEject::eject(mountPoint, message), ejected);
        QCOMPARE(message, error);
        // The fetched list hides the method of the same name, hence the explicit this.
        QCOMPARE(this->actions(), actions);
        // The log keeps a whole path only for calls outside the manager's own tree, so a leading
        // slash means that "/" for "none" was used as a real object.
        for (const QString& call : calls()) QVERIFY2(!call.startsWith('/'), qPrintable("asked an object it does not have: " + call));
        // A failed step is the last thing asked of the volume manager.
        if (!ejected && !actions.isEmpty()) QCOMPARE(calls().constLast(), actions.constLast());
    }

    // Both rows must give the same message: a name with no service file, and a service whose
    // command exits at once without taking the name.
    void saysWhenThereIsNoVolumeManager_data() {
        QTest::addColumn<QString>("exec");
        QTest::newRow("none on the bus") << QString();
        QTest::newRow("one that fails to start") << "/bin/false";
    }
    void saysWhenThereIsNoVolumeManager() {
        QFETCH(QString, exec);
        if (!exec.isEmpty()) QVERIFY(writeServiceFile(exec));
        QString error;
        QVERIFY(!VolumeEject::eject("/media/user/Clé USB", error));
        QCOMPARE(error, "The system's volume manager is not available.");
    }

    // Nobody holds the name when eject is called, so its first message makes the bus start the
    // fake from the service file.
    void startsTheVolumeManagerOnFirstUse() {
        QStringList exec{QCoreApplication::applicationFilePath()};
        exec << fakeArguments();
        // Quotes each word of the command, so a path with a space stays one argument and the fake
        // still counts four.
        for (QString& argument : exec) argument = "'" + argument + "'";
        QVERIFY(writeServiceFile(exec.join(' ')));
        QVERIFY(!volumeManagerIsOnTheBus());

        QString error;
        QVERIFY2(VolumeEject::eject("/media/user/Clé USB", error), qPrintable(error));
        QCOMPARE(actions(), (QStringList{"sdb1 Unmount", "Stick Eject"}));
        // The started fake keeps running after the eject. cleanup ends it through the process
        // number the bus reports.
        QVERIFY(volumeManagerIsOnTheBus());
    }
};

// The generated main creates the application object before the test object, so the constructor can
// already read the arguments.
QTEST_GUILESS_MAIN(VolumeEjectTests)
#include "VolumeEjectTests.moc"
