#include "Fixtures/DeniedReads.h"
#include "Fixtures/FileOwnerRights.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Zelvane/Services/Settings.h"

#include <QSettings>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <stdio.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zelvane;

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A home folder of its own for one case, given up when the case ends.
class FixtureHome {
public:
    FixtureHome() : saved_{qgetenv("HOME"), qgetenv("XDG_CONFIG_HOME")} {
        QDir().mkpath(path("home"));
        qputenv("HOME", QFile::encodeName(path("home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("home/.config")));
    }
    ~FixtureHome() {
        qputenv("HOME", saved_[0]);
        qputenv("XDG_CONFIG_HOME", saved_[1]);
    }
    QString path(const QString& relative) const { return folder_.path() + "/" + relative; }
    QString settings() const { return path("home/.config/Ombrell/Zelvane.conf"); }

private:
    QTemporaryDir folder_;
    QByteArray saved_[2];
};

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList entries(const QString& folder) { return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden); }

// Runs `body` in a child process, which a hang cannot keep (it is stopped after a minute) and
// whose limits and standard error are its own; its exit status (0 when `body` held) and what
// it wrote on standard error.
struct ChildRun {
    int status = -1;
    QByteArray err;
};
template <typename Body> ChildRun inChild(Body body) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        ::dup2(out[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        alarm(60);
        _exit(body() ? 0 : 1);
    }
    ::close(out[1]);
    ChildRun run;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        run.err.append(buffer, got);
    }
    ::close(out[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

// A stored value (in the file's escaped form) of lists nested `depth` deep, each holding the
// next, the deepest an empty string: a few bytes a level. A date's form ("@DateTime(...)") holds
// a later version of the toolkit's stream, which follows each type with a flag for a null value.
QByteArray nestedLists(int depth, const QByteArray& form = "@Variant") {
    const QByteArray null = form == "@Variant" ? "" : "\\0";
    return form + "(" + ("\\0\\0\\0\\t" + null + "\\0\\0\\0\\x1").repeated(depth) + "\\0\\0\\0\\n" + null + "\\0\\0\\0\\0)";
}

// `stored` as a save of `line` leaves it: the new key right after the general section's header.
QByteArray withLineAdded(const QByteArray& stored, const QByteArray& line) {
    QByteArray changed = stored;
    return changed.replace("[General]\n", "[General]\n" + line + "\n");
}

} // namespace

class SettingsTests : public QObject {
    Q_OBJECT
    zelvane::fixtures::QtTestEnvironment home;

private slots:
    void init() { QSettings(Settings::filePath(), QSettings::NativeFormat).clear(); }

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
        QCOMPARE(Settings::allKeys().size(), 9);
    }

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
            {QVariant(QString("2")), 2.0},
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
        for (const auto& c : cases)
            QVERIFY2(Settings::checked(Settings::alertGrowthGB, c.raw) == c.expected, qPrintable(c.raw.toString()));
    }

    void numbersOutsideTheirRangeFallBack() {
        // The ranges of the settings window's steppers: 2 to 50 percent, 1 to 200 GB.
        const struct {
            const Settings::NumberKey& key;
            QVariant raw;
            double expected;
        } cases[] = {
            {Settings::alertLowSpacePercent, 1e300, 10.0},
            {Settings::alertLowSpacePercent, QString("1e300"), 10.0},
            {Settings::alertLowSpacePercent, 1.99, 10.0},
            {Settings::alertLowSpacePercent, 2, 2.0},
            {Settings::alertLowSpacePercent, 50, 50.0},
            {Settings::alertLowSpacePercent, 50.01, 10.0},
            {Settings::alertLowSpacePercent, -10, 10.0},
            {Settings::alertGrowthGB, 0, 5.0},
            {Settings::alertGrowthGB, 1, 1.0},
            {Settings::alertGrowthGB, 200, 200.0},
            {Settings::alertGrowthGB, 201, 5.0},
            {Settings::alertGrowthGB, -1e300, 5.0},
        };
        for (const auto& c : cases)
            QVERIFY2(Settings::checked(c.key, c.raw) == c.expected, qPrintable(c.key.name + (" " + c.raw.toString())));

        Settings::setValue(Settings::alertLowSpacePercent, 20.0);
        Settings::setValue(Settings::alertLowSpacePercent, 80.0); // refused
        QCOMPARE(Settings::value(Settings::alertLowSpacePercent), 20.0);
    }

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
        QCOMPARE(Settings::checked(Settings::starredFolders, QVariantList{QString("/a"), 3}), QStringList());
        QCOMPARE(Settings::checked(Settings::starredFolders, QString("/only")), QStringList({"/only"}));
        QCOMPARE(Settings::checked(Settings::starredFolders, 12), QStringList());
    }

    void valuesSurviveTheStoreAndBadWritesAreRefused() {
        Settings::setValue(Settings::soundsEnabled, false);
        Settings::setValue(Settings::alertLowSpacePercent, 17.5);
        Settings::setValue(Settings::autoScanSchedule, "weekly");
        Settings::setValue(Settings::starredFolders, QStringList{"/home/al/Projects", "/tmp/ü x"});
        Settings::setValue(Settings::starredFolders, QStringList{"/one"});
        Settings::setValue(Settings::autoScanSchedule, "sometimes");
        Settings::setValue(Settings::alertLowSpacePercent, std::numeric_limits<double>::infinity());

        QCOMPARE(Settings::value(Settings::soundsEnabled), false);
        QCOMPARE(Settings::value(Settings::alertLowSpacePercent), 17.5);
        QCOMPARE(Settings::value(Settings::autoScanSchedule), QString("weekly"));
        QCOMPARE(Settings::value(Settings::starredFolders), QStringList({"/one"}));

        Settings::setValue(Settings::starredFolders, QStringList{});
        QCOMPARE(Settings::value(Settings::starredFolders), QStringList());

        // A value edited by hand into the file reads as the default.
        QSettings(Settings::filePath(), QSettings::NativeFormat).setValue("alertGrowthGB", "lots");
        QCOMPARE(Settings::value(Settings::alertGrowthGB), 5.0);
        QVERIFY(QFile::exists(home.path("config/Ombrell/Zelvane.conf")));
    }

    void theStoreIsTheFileInTheConfigurationFolder() {
        FixtureHome fixture;
        QCOMPARE(Settings::filePath(), fixture.settings());
        QCOMPARE(Settings::obstacle(fixture.settings(), fixture.path("home")), std::nullopt);
        Settings::setValue(Settings::soundsEnabled, false);
        QVERIFY(QFileInfo(fixture.settings()).isFile());
        QVERIFY(contents(fixture.settings()).contains("soundsEnabled=false"));
    }

    void aLinkedSettingsFileIsReadButNeverWrittenThrough() {
        FixtureHome fixture;
        const QByteArray stored = "[General]\nsoundsEnabled=false\n";
        QVERIFY(QDir().mkpath(fixture.path("home/.config/Ombrell")));
        QVERIFY(QDir().mkpath(fixture.path("elsewhere")));
        QFile target(fixture.path("elsewhere/target"));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write(stored);
        target.close();
        QVERIFY(QFile::link(fixture.path("elsewhere/target"), fixture.settings()));

        const auto problem = Settings::obstacle(fixture.settings(), fixture.path("home"));
        QVERIFY(problem);
        QCOMPARE(problem->reason, fixture.settings() + " is a symbolic link");
        QVERIFY(problem->readable);

        QCOMPARE(Settings::value(Settings::soundsEnabled), false); // what the link leads to
        Settings::setValue(Settings::deletePermanently, true);
        QCOMPARE(Settings::value(Settings::deletePermanently), true); // for the rest of the run
        QCOMPARE(contents(fixture.path("elsewhere/target")), stored);
        QVERIFY(QFileInfo(fixture.settings()).isSymLink());
        QCOMPARE(QDir(fixture.path("elsewhere")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"target"});
    }

    void aLinkedFolderOnTheWayIsNotWrittenThrough() {
        FixtureHome fixture;
        QVERIFY(QDir().mkpath(fixture.path("elsewhere")));
        QVERIFY(QFile::link(fixture.path("elsewhere"), fixture.path("home/.config")));
        const auto problem = Settings::obstacle(fixture.settings(), fixture.path("home"));
        QVERIFY(problem);
        QCOMPARE(problem->reason, fixture.path("home/.config") + " is a symbolic link");

        Settings::setValue(Settings::alertGrowthGB, 7.0);
        QCOMPARE(Settings::value(Settings::alertGrowthGB), 7.0);
        QVERIFY(QDir(fixture.path("elsewhere")).isEmpty());
    }

    void whatIsNoRegularFileIsNeitherReadNorWritten() {
        FixtureHome fixture;
        QVERIFY(QDir().mkpath(fixture.path("home/.config/Ombrell")));
        const QByteArray settings = QFile::encodeName(fixture.settings());
        QCOMPARE(::mkfifo(settings.constData(), 0600), 0);
        const auto problem = Settings::obstacle(fixture.settings(), fixture.path("home"));
        QVERIFY(problem);
        QCOMPARE(problem->reason, fixture.settings() + " is not a regular file");
        QVERIFY(!problem->readable);

        // In a child that a hanging open or read cannot keep: it is stopped after 20 seconds.
        const pid_t child = fork();
        if (child == 0) {
            alarm(20);
            const bool defaults = Settings::value(Settings::soundsEnabled) && !Settings::value(Settings::deletePermanently);
            Settings::setValue(Settings::deletePermanently, true);
            struct stat status {};
            const bool untouched = ::lstat(settings.constData(), &status) == 0 && S_ISFIFO(status.st_mode);
            _exit(defaults && untouched && Settings::value(Settings::deletePermanently) ? 0 : 1);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status), "the settings hung on a FIFO");
        QCOMPARE(WEXITSTATUS(status), 0);

        QVERIFY(QFile::remove(fixture.settings()));
        QVERIFY(QDir().mkpath(fixture.settings()));
        QCOMPARE(Settings::obstacle(fixture.settings(), fixture.path("home"))->reason, fixture.settings() + " is a folder");
        Settings::setValue(Settings::soundsEnabled, false);
        QCOMPARE(Settings::value(Settings::soundsEnabled), false);
        QVERIFY(QDir(fixture.settings()).isEmpty());
    }

    // The file, or a folder on the way to it, turned into a link to elsewhere and back while the
    // settings are being written: nothing is ever written where the link leads.
    void aLinkSwappedInWhileWritingIsNeverWrittenThrough() {
        const struct {
            const char* swapped; // below the fixture's home
            bool isFolder;
        } cases[] = {{"home/.config/Ombrell/Zelvane.conf", false}, {"home/.config/Ombrell", true}, {"home/.config", true}};
        for (const auto& c : cases) {
            FixtureHome fixture;
            QVERIFY(QDir().mkpath(fixture.path("home/.config/Ombrell")));
            QVERIFY(QDir().mkpath(fixture.path("elsewhere/folder")));
            QVERIFY(writeBytes(fixture.settings(), "[General]\nsoundsEnabled=false\n"));
            const QByteArray untouched = "[General]\nalertGrowthGB=3\n";
            QVERIFY(writeBytes(fixture.path("elsewhere/folder/Zelvane.conf"), untouched));
            QVERIFY(writeBytes(fixture.path("elsewhere/target"), untouched));

            // The real one and a link to elsewhere trade places in one step, back and forth:
            // the name is never missing, only sometimes a link.
            const QByteArray swapped = QFile::encodeName(fixture.path(c.swapped));
            const QByteArray link = swapped + ".link";
            const QByteArray target = QFile::encodeName(fixture.path(c.isFolder ? "elsewhere/folder" : "elsewhere/target"));
            QCOMPARE(::symlink(target.constData(), link.constData()), 0);
            std::atomic<bool> stop = false;
            std::atomic<int> swaps = 0;
            std::thread swapper([&] {
                while (!stop) {
                    if (::renameat2(AT_FDCWD, link.constData(), AT_FDCWD, swapped.constData(), RENAME_EXCHANGE) != 0) break;
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    ::renameat2(AT_FDCWD, link.constData(), AT_FDCWD, swapped.constData(), RENAME_EXCHANGE);
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    ++swaps;
                }
            });
            for (int i = 1; i <= 400; ++i) Settings::setValue(Settings::autoScanLastRun, double(i));
            stop = true;
            swapper.join();
            QVERIFY(swaps > 0);
            QCOMPARE(contents(fixture.path("elsewhere/target")), untouched);
            QCOMPARE(contents(fixture.path("elsewhere/folder/Zelvane.conf")), untouched);
            QCOMPARE(entries(fixture.path("elsewhere")), (QStringList{"folder", "target"}));
            QCOMPARE(entries(fixture.path("elsewhere/folder")), QStringList{"Zelvane.conf"});
        }
    }

    // A settings file larger than settings ever are is neither read nor written, and said so
    // once; one just short of the largest size is still read and written.
    void aSettingsFileLargerThanTheLimitIsNeitherReadNorWritten() {
        const QByteArray stored = "[General]\nsoundsEnabled=false\n;";
        for (const qint64 size : {Settings::largestFile - 64, Settings::largestFile + 1}) {
            FixtureHome fixture;
            QVERIFY(QDir().mkpath(fixture.path("home/.config/Ombrell")));
            const QByteArray text = stored + QByteArray(size - stored.size() - 1, 'x') + "\n";
            QVERIFY(writeBytes(fixture.settings(), text));
            const bool tooLarge = size > Settings::largestFile;
            const ChildRun run = inChild([&] {
                const bool read = Settings::value(Settings::soundsEnabled) == tooLarge;
                Settings::setValue(Settings::deletePermanently, true);
                return read && Settings::value(Settings::deletePermanently) && Settings::value(Settings::soundsEnabled) == tooLarge;
            });
            QCOMPARE(run.status, 0);
            if (tooLarge) {
                QCOMPARE(run.err, "Settings could not be saved: " + fixture.settings().toUtf8() + " is larger than 1 MiB.\n");
                QCOMPARE(contents(fixture.settings()), text);
            } else {
                QCOMPARE(run.err, QByteArray());
                QVERIFY(contents(fixture.settings()).contains("deletePermanently=true"));
            }
        }
    }

    // A settings file that is there but cannot be opened (no read permission, or left to root by
    // a run as root) holds what the user set: the defaults apply for the run, changes stay in
    // memory, the file is never replaced, and why is said once, naming the file.
    void aSettingsFileThatCannotBeReadIsNeverReplaced() {
        FixtureHome fixture;
        QVERIFY(QDir().mkpath(fixture.path("home/.config/Ombrell")));
        const QByteArray stored = "[General]\nsoundsEnabled=false\nstarredFolders=/home/al/a, /home/al/b\nalertGrowthGB=9\n";
        QVERIFY(writeBytes(fixture.settings(), stored));
        QVERIFY(QFile::setPermissions(fixture.settings(), {}));
        const ChildRun run = inChild([] {
            // As the file's owner meets it, also when the tests run as root.
            if (!fixtures::dropFileOverrides()) return false;
            const bool defaults = Settings::value(Settings::soundsEnabled) && Settings::value(Settings::starredFolders).isEmpty() &&
                                  Settings::value(Settings::alertGrowthGB) == 5.0;
            Settings::setValue(Settings::autoScanLastRun, 1766000000.0);
            Settings::setValue(Settings::deletePermanently, true);
            return defaults && Settings::value(Settings::deletePermanently);
        });
        QVERIFY(QFile::setPermissions(fixture.settings(), QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY2(run.status == 0, run.err.constData());
        QCOMPARE(run.err, "Settings cannot be read: " + fixture.settings().toUtf8() +
                              ": Permission denied. Changes will not be saved.\n");
        QCOMPARE(contents(fixture.settings()), stored);
        QCOMPARE(entries(fixture.path("home/.config/Ombrell")), QStringList{"Zelvane.conf"});
    }

    // The same, for a file that opens but whose reads fail (an on-access scanner denying them).
    void aSettingsFileWhoseReadFailsIsNeverReplaced() {
        FixtureHome fixture;
        QVERIFY(QDir().mkpath(fixture.path("home/.config/Ombrell")));
        const QByteArray stored = "[General]\nsoundsEnabled=false\nalertGrowthGB=9\n";
        QVERIFY(writeBytes(fixture.settings(), stored));
        const std::string path = QFile::encodeName(fixture.settings()).toStdString();
        if (const std::string why = fixtures::DeniedReads(path).unavailable(); !why.empty()) QSKIP(why.c_str());
        const ChildRun run = inChild([&] {
            const fixtures::DeniedReads denied(path);
            const bool defaults = Settings::value(Settings::soundsEnabled) && Settings::value(Settings::alertGrowthGB) == 5.0;
            Settings::setValue(Settings::deletePermanently, true);
            return defaults && Settings::value(Settings::deletePermanently);
        });
        QVERIFY2(run.status == 0, run.err.constData());
        QCOMPARE(contents(fixture.settings()), stored);
        QCOMPARE(entries(fixture.path("home/.config/Ombrell")), QStringList{"Zelvane.conf"});
        QCOMPARE(run.err, "Settings cannot be read: " + fixture.settings().toUtf8() +
                              ": Operation not permitted. Changes will not be saved.\n");
    }

    // Stored values whose lengths claim more than their bytes hold, or that nest deeper than any
    // settings value does, read as their keys' defaults; a value that holds what it claims is
    // still read. The file is left as it was, and a save keeps those lines as they were written.
    void storedValuesThatClaimMoreThanTheyHoldAreRefusedAndKept() {
        FixtureHome fixture;
        QVERIFY(QDir().mkpath(fixture.path("home/.config/Ombrell")));
        const QByteArray stored = "[General]\n"
                                  "starredFolders=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)\n" // 4 G strings
                                  "deletePermanently=@Variant(\\0\\0\\0\\x1)\n"                   // a flag without its byte
                                  "alertGrowthGB=@Variant(\\0\\0\\0\\x6@\\x1c\\0\\0\\0\\0\\0\\0)\n" // 7.0, whole
                                  "alertLowSpace=" + nestedLists(50'000) + "\n";
        QVERIFY(stored.size() < Settings::largestFile - 100);
        QVERIFY(writeBytes(fixture.settings(), stored));
        const ChildRun run = inChild([] {
            const bool read = Settings::value(Settings::starredFolders).isEmpty() && !Settings::value(Settings::deletePermanently) &&
                              Settings::value(Settings::alertGrowthGB) == 7.0 && Settings::value(Settings::alertLowSpace);
            return read;
        });
        QVERIFY2(run.status == 0, run.err.constData());
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(contents(fixture.settings()), stored);

        const ChildRun saving = inChild([] {
            Settings::setValue(Settings::autoScanSchedule, "daily");
            return Settings::value(Settings::autoScanSchedule) == "daily" && Settings::value(Settings::alertGrowthGB) == 7.0;
        });
        QVERIFY2(saving.status == 0, saving.err.constData());
        QCOMPARE(contents(fixture.settings()), withLineAdded(stored, "autoScanSchedule=daily"));
    }

    // A value in a date's form goes through the same check: lists nested far deeper than any
    // setting read as the key's default, a number in that form is still read, and the file is
    // left as it was.
    void storedDatesAreCheckedAsOtherStoredValues() {
        FixtureHome fixture;
        QVERIFY(QDir().mkpath(fixture.path("home/.config/Ombrell")));
        const QByteArray stored = "[General]\n"
                                  "alertLowSpace=" + nestedLists(24'000, "@DateTime") + "\n"
                                  "alertGrowthGB=@DateTime(\\0\\0\\0\\x6\\0@\\x1c\\0\\0\\0\\0\\0\\0)\n"; // 7.0
        QVERIFY(stored.size() < Settings::largestFile - 100);
        QVERIFY(writeBytes(fixture.settings(), stored));
        const ChildRun run = inChild([] { return Settings::value(Settings::alertLowSpace) && Settings::value(Settings::alertGrowthGB) == 7.0; });
        QVERIFY2(run.status == 0, run.err.constData());
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(contents(fixture.settings()), stored);
    }

    // Keys the program does not use are never decoded, whatever their values claim, and a save
    // keeps them as they were written.
    void valuesOfKeysNotUsedAreKeptAsTheirText() {
        FixtureHome fixture;
        QVERIFY(QDir().mkpath(fixture.path("home/.config/Ombrell")));
        QByteArray stored = "; kept by hand\n[General]\n"
                            "x1=@Variant(\\0\\0\\0\\v\\0\\xff\\xff\\xff)\n"
                            "x2=@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)\n"
                            "x3=" + nestedLists(40'000) + "\n"
                            "x4=" + QByteArray(100'000, ',') + "\n"
                            "x5 = \"odd \\\"quoted\\\" ; text\" ; and a comment\n"
                            "x%U00e9=\\x41\\\ncontinued\n"
                            "soundsEnabled=false\n"
                            "[Other]\nstarredFolders=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)\n";
        QVERIFY(stored.size() < Settings::largestFile - 100);
        QVERIFY(writeBytes(fixture.settings(), stored));
        const ChildRun run = inChild([] {
            const bool read = !Settings::value(Settings::soundsEnabled) && Settings::value(Settings::starredFolders).isEmpty();
            Settings::setValue(Settings::alertGrowthGB, 8.0);
            return read && Settings::value(Settings::alertGrowthGB) == 8.0 && !Settings::value(Settings::soundsEnabled);
        });
        QVERIFY2(run.status == 0, run.err.constData());
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(contents(fixture.settings()), withLineAdded(stored, "alertGrowthGB=8"));
    }

    // A disk that is full, played by a file size limit in a child: every change is kept for the
    // run and said once not to be saved, and the file stays as it was, with nothing beside it.
    void changesThatCannotBeSavedAreToldOnce() {
        FixtureHome fixture;
        QVERIFY(QDir().mkpath(fixture.path("home/.config/Ombrell")));
        const QByteArray stored = "[General]\nalertLowSpace=false\nsoundsEnabled=true\n";
        QVERIFY(writeBytes(fixture.settings(), stored));
        const ChildRun run = inChild([] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit tiny{16, 16};
            setrlimit(RLIMIT_FSIZE, &tiny);
            Settings::setValue(Settings::soundsEnabled, false);
            Settings::setValue(Settings::alertGrowthGB, 7.0);
            return !Settings::value(Settings::soundsEnabled) && Settings::value(Settings::alertGrowthGB) == 7.0 &&
                   !Settings::value(Settings::alertLowSpace);
        });
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray("Settings could not be saved: File too large.\n"));
        QCOMPARE(contents(fixture.settings()), stored);
        QCOMPARE(entries(fixture.path("home/.config/Ombrell")), QStringList{"Zelvane.conf"});
    }

    // A home that does not exist (a root shell given another HOME, a user since removed) is not
    // made: the change is kept for the run, and the run says once why it could not be saved.
    void aHomeThatDoesNotExistIsNotMade() {
        FixtureHome fixture;
        const QString missing = fixture.path("gone/al");
        qputenv("HOME", QFile::encodeName(missing));
        qputenv("XDG_CONFIG_HOME", QByteArray());
        const ChildRun run = inChild([] {
            Settings::setValue(Settings::alertGrowthGB, 7.0);
            return Settings::value(Settings::alertGrowthGB) == 7.0;
        });
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, "Settings could not be saved: " + QFile::encodeName(missing) + " does not exist.\n");
        QVERIFY(!QFileInfo::exists(fixture.path("gone")));
    }

    // A run killed while it saved (the size limit stands in for SIGKILL: nothing of its own runs
    // on the way out) leaves its unfinished file; the next save removes it.
    void whatARunKilledWhileSavingLeftIsRemovedByTheNext() {
        FixtureHome fixture;
        const QString folder = fixture.path("home/.config/Ombrell");
        QVERIFY(QDir().mkpath(folder));
        const ChildRun killed = inChild([] {
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit tiny{4, 4};
            setrlimit(RLIMIT_FSIZE, &tiny);
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            Settings::setValue(Settings::alertGrowthGB, 7.0);
            return true;
        });
        QCOMPARE(killed.status, -1); // it did not exit
        QCOMPARE(entries(folder).size(), 1);
        QVERIFY(entries(folder).front().startsWith(".Zelvane.conf."));

        Settings::setValue(Settings::alertGrowthGB, 8.0);
        QCOMPARE(entries(folder), QStringList{"Zelvane.conf"});
        QVERIFY(contents(fixture.settings()).contains("alertGrowthGB=8"));
    }

    // Each failure is said once to the listeners, who show it in the window; a save that works
    // ends it, so the next failure is said again.
    void eachFailureIsToldToTheListenersOnce() {
        FixtureHome fixture;
        QVERIFY(QDir().mkpath(fixture.path("home/.config/Ombrell")));
        QVERIFY(writeBytes(fixture.settings(), "[General]\nalertLowSpace=false\n"));
        const ChildRun run = inChild([] {
            std::signal(SIGXFSZ, SIG_IGN);
            // Failures are numbered through the whole process, this test's parent included, and
            // a save that works ends the last one: only the numbers told here are compared.
            QStringList told;
            std::vector<int> numbers;
            QObject::connect(&Settings::changes(), &Settings::Changes::failed, [&] {
                const auto failure = Settings::lastFailure().value_or(Settings::Failure{});
                told << failure.message;
                numbers.push_back(failure.number);
            });
            const auto limit = [](rlim_t bytes) {
                const rlimit size{bytes, RLIM_INFINITY};
                return setrlimit(RLIMIT_FSIZE, &size) == 0;
            };
            if (!limit(16)) return false;
            Settings::setValue(Settings::soundsEnabled, false);
            Settings::setValue(Settings::alertGrowthGB, 7.0);
            const bool once = told == QStringList{"Settings could not be saved: File too large."};
            if (!limit(RLIM_INFINITY)) return false;
            Settings::setValue(Settings::alertGrowthGB, 8.0);
            if (!limit(16)) return false;
            Settings::setValue(Settings::alertGrowthGB, 9.0);
            Settings::setValue(Settings::alertGrowthGB, 10.0);
            return once && told.size() == 2 && numbers[1] > numbers[0] && Settings::lastFailure()->number == numbers[1];
        });
        QVERIFY2(run.status == 0, run.err.constData());
        QCOMPARE(run.err, QByteArray("Settings could not be saved: File too large.\n").repeated(2));
        QVERIFY(contents(fixture.settings()).contains("alertGrowthGB=8"));
    }

    void everyChangeIsAnnouncedOnce() {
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
        QCOMPARE(keys, (QStringList{"deletePermanently", "autoScanSchedule", "alertGrowthGB", "starredFolders"}));
    }
};

QTEST_GUILESS_MAIN(SettingsTests)
#include "SettingsTests.moc"
