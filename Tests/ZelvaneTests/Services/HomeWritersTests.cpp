// The writers below the home, each with the folder the environment gives it, when HOME and the
// XDG variables name the same home different ways: through a link (as "/home" leads to
// "/var/home") and by the real path, with doubled slashes, "." and a trailing slash.
#include "Fixtures/QtTestEnvironment.h"
#include "Zelvane/Models/AutoScan.h"
#include "Zelvane/Platform/Launchctl.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/Services/SoundPlayer.h"
#include "ZelvaneCore/Platform/Trash.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace zelvane;

namespace {

struct Silent final : SoundPlayer::Output {
    bool played = false;
    bool load(const SoundPlayer::Sound&, const QString&) override { return true; }
    void play(const SoundPlayer::Sound&) override { played = true; }
};

QStringList everything(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next().mid(folder.size() + 1);
    found.sort();
    return found;
}

// What in `folder` is not the user's (65534): what a root run left to root.
QStringList notTheUsers(const QString& folder) {
    QStringList found;
    for (const QString& name : everything(folder)) {
        struct stat status {};
        if (::lstat(QFile::encodeName(folder + "/" + name).constData(), &status) != 0 || status.st_uid != 65534) found << name;
    }
    return found;
}

// What each writer did: settings saved, sounds cached, the schedule's units installed, an item
// moved into the Trash.
struct Wrote {
    bool settings = false;
    bool sounds = false;
    bool units = false;
    bool trash = false;
    bool operator==(const Wrote&) const = default;
};

// Runs every writer with the folders this environment gives it.
Wrote runWriters(const QString& doomed) {
    Wrote wrote;
    Settings::setValue(Settings::alertGrowthGB, 7.0);
    wrote.settings = !Settings::lastFailure();
    SoundPlayer::Options options;
    options.folder = SoundPlayer::defaultFolder();
    auto* output = new Silent;
    options.output.reset(output);
    options.now = [] { return 0.0; };
    SoundPlayer player(std::move(options));
    player.play(SoundPlayer::Sound::collect());
    wrote.sounds = output->played;
    const Launchctl units([](const QString&, const QStringList&) { return 0; }, Launchctl::defaultUnitFolder());
    wrote.units = bool(units.install(AutoScan::agentDefinition(AutoScan::Schedule::daily, "/opt/zelvane/bin/zelvane")));
    wrote.trash = Trash::move(QFile::encodeName(doomed).toStdString(), Trash::homeTrash(), 1e9).ok;
    return wrote;
}

} // namespace

class HomeWritersTests : public QObject {
    Q_OBJECT
    zelvane::fixtures::QtTestEnvironment environment;

private slots:
    // Each writer reaches its folder from the home and holds it: a link planted in the home to
    // another user's folder is never followed, what a root run makes is the home's owner's,
    // and a home that does not exist is not made.
    void eachWriterReachesItsFolderFromTheHome() {
        const bool root = ::geteuid() == 0;
        const struct {
            const char* planted; // below the home, a link to the same folder of "bo"
            Wrote wrote;
        } cases[] = {
            {nullptr, {true, true, true, true}},
            {".config", {false, true, false, true}},
            {".cache", {true, false, true, true}},
            {".local/share", {true, true, true, false}},
        };
        const char* variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
        QList<QByteArray> saved;
        for (const char* variable : variables) saved << qgetenv(variable);
        int number = 0;
        for (const bool homeThroughTheLink : {true, false}) {
            for (const auto& c : cases) {
                const QString base = environment.path(QString::number(++number)), real = base + "/var-home";
                const QString linked = base + "/home", home = real + "/al", theirs = real + "/bo";
                for (const char* folder : {".config", ".cache", ".local/share"}) QVERIFY(QDir().mkpath(theirs + "/" + folder));
                QVERIFY(QDir().mkpath(home));
                QVERIFY(QFile::link(real, linked));
                if (c.planted) {
                    QVERIFY(QDir().mkpath(QFileInfo(home + "/" + c.planted).path()));
                    QVERIFY(QFile::link(theirs + "/" + c.planted, home + "/" + c.planted));
                }
                QFile doomed(home + "/doomed");
                QVERIFY(doomed.open(QIODevice::WriteOnly));
                doomed.close();
                if (root) {
                    const QStringList made = everything(home) << QString(); // the home itself last
                    for (const QString& name : made) {
                        QCOMPARE(::lchown(QFile::encodeName(home + "/" + name).constData(), 65534, 65534), 0);
                    }
                }

                // One names the home through the link, the other by the real path.
                const QString throughLink = linked + "//al/./", byRealPath = real + "/al";
                qputenv("HOME", QFile::encodeName(homeThroughTheLink ? throughLink : byRealPath + "/"));
                const QString xdgHome = homeThroughTheLink ? byRealPath : throughLink;
                qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdgHome + "/.config"));
                qputenv("XDG_DATA_HOME", QFile::encodeName(xdgHome + "/.local/share/"));
                qputenv("XDG_CACHE_HOME", QFile::encodeName(xdgHome + "/./.cache"));
                const Wrote wrote = runWriters(home + "/doomed");
                const QString what =
                    QStringLiteral("HOME=%1, link at %2").arg(QFile::decodeName(qgetenv("HOME")), c.planted ? c.planted : "none");
                QVERIFY2(wrote == c.wrote, qPrintable(what));
                QVERIFY2(everything(theirs) == (QStringList{".cache", ".config", ".local", ".local/share"}), qPrintable(what));
                if (root) QVERIFY2(notTheUsers(home).isEmpty(), qPrintable(what + ": " + notTheUsers(home).join(", ")));
            }
        }

        // The home that does not exist is named through the link, its folders by the real path.
        const QString base = environment.path("gone"), real = base + "/var-home";
        QVERIFY(QDir().mkpath(real));
        QVERIFY(QFile::link(real, base + "/home"));
        qputenv("HOME", QFile::encodeName(base + "/home/al"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(real + "/al/.config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(real + "/al/.local/share"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(real + "/al/.cache"));
        QFile doomed(base + "/doomed");
        QVERIFY(doomed.open(QIODevice::WriteOnly));
        doomed.close();
        QCOMPARE(runWriters(base + "/doomed"), Wrote{});
        QCOMPARE(everything(real), QStringList{});

        for (int i = 0; i < saved.size(); ++i) qputenv(variables[i], saved[i]);
    }
};

QTEST_GUILESS_MAIN(HomeWritersTests)
#include "HomeWritersTests.moc"
