/*
 * Drives AppState through its list of sources (mounted volumes, cloud folders, starred folders)
 * with a fake machine in place of the real disks. A test changes the fake or the stored settings,
 * then constructs, refreshes or ejects through AppState, and compares the session names in order.
 * Sessions are addressed by position, so the order of that list is part of what is checked. The
 * home folder and the settings are shared by all tests here, so what one test leaves behind could
 * reach the next.
 */
#include "Zelvane/State/AppState.h"
#include "Fixtures/QtTestEnvironment.h"

#include <QtTest>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {
VolumeInfo volume(const QString& path, const std::string& name) {
    VolumeInfo info;
    info.url = path.toStdString();
    info.name = name;
    info.total = 1'000'000'000;
    info.free = 400'000'000;
    return info;
}

// Stands in for the system's mounts. The closures it hands out capture `this`, so it must outlive
// the AppState built from it; each test declares it first, which destroys it last.
struct FakeMachine {
    std::vector<VolumeInfo> volumes;
    // Empty means the eject succeeds; any other text makes it fail with that text as the reason.
    QString ejectError;
    QStringList ejected;

    AppState::Environment environment(const QString& home) {
        AppState::Environment environment;
        environment.home = home;
        // Reads the list at the time of the call, so a test can edit `volumes` after construction
        // and have the next refresh see it.
        environment.mountedVolumes = [this] { return volumes; };
        environment.eject = [this](const QString& path, QString& error) {
            ejected.append(path);
            error = ejectError;
            return ejectError.isEmpty();
        };
        environment.mountTable.clear();
        environment.loadInstalledApps = false;
        return environment;
    }
};

QStringList names(const AppState& state) {
    QStringList result;
    for (auto* session : state.sessions()) result.append(session->name());
    return result;
}
} // namespace

class AppStateSourcesTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;

private slots:
    // AppState picks up `starredFolders` from the settings, so a list stored by an earlier test
    // would add sessions to the next one.
    void init() { QSettings().clear(); }

    void listsVolumesThenCloudFoldersThenStarredFolders() {
        const QString home = environment.home();
        QDir().mkpath(home + "/Library/Mobile Documents/com~apple~CloudDocs");
        QDir().mkpath(home + "/Library/CloudStorage/Work");
        // Created after "Work" but expected before it, which shows the order does not come from
        // creation.
        QDir().mkpath(home + "/Library/CloudStorage/Archive");
        // Neither this hidden folder nor the plain file below may become a source.
        QDir().mkpath(home + "/Library/CloudStorage/.hidden");
        writeFile(home + "/Library/CloudStorage/loose-file", 10);
        const QString starred = environment.path("starred");
        QDir().mkpath(starred);
        // Has to be stored before the AppState is constructed. The second path is never created,
        // so only "starred" is expected in the list.
        QSettings().setValue("starredFolders", QStringList{starred, environment.path("gone")});

        FakeMachine machine;
        machine.volumes = {volume("/", "Debian"), volume("/media/usb", "STICK")};
        AppState state(machine.environment(home));
        QCOMPARE(names(state), (QStringList{"Debian", "STICK", "iCloud Drive", "Archive", "Work", "starred"}));
        QVERIFY(state.sessions().last()->isStarred());
        QVERIFY(state.hasFullDiskAccess());
        // The missing starred folder stays stored until the next save.
        QCOMPARE(QSettings().value("starredFolders").toStringList().size(), 2);

        // The home outlives this test, and cloud folders left in it would turn up in the name
        // lists the later tests compare.
        QDir(home + "/Library").removeRecursively();
    }

    void aVolumeKeepsItsSessionWhileMountedAndVanishesWhenNot() {
        FakeMachine machine;
        machine.volumes = {volume("/", "Debian"), volume("/media/usb", "STICK")};
        AppState state(machine.environment(environment.home()));
        ScanSession* stick = state.sessions()[1];

        // The same path with a new free size must update the existing session in place: the
        // pointer stays equal while its volume reads 100 instead of 400,000,000.
        machine.volumes[1].free = 100;
        state.refreshVolumes();
        QCOMPARE(state.sessions()[1], stick);
        QCOMPARE(stick->volume()->free, 100);

        QPointer<ScanSession> watch(stick);
        machine.volumes.pop_back();
        state.refreshVolumes();
        QCOMPARE(names(state), QStringList{"Debian"});
        // Waits rather than checking at once, since the session may leave the list before the
        // object itself is destroyed.
        QTRY_VERIFY(watch.isNull());

        machine.volumes.push_back(volume("/media/usb", "STICK"));
        state.refreshVolumes();
        QCOMPARE(names(state), (QStringList{"Debian", "STICK"}));
        // The returning volume gets a new session that starts idle, with nothing carried over from
        // the destroyed one.
        QVERIFY(state.sessions()[1]->phase() == ScanSession::Phase::idle());
    }

    void forgettingDropsCollectedItemsButUnmountingKeepsThem() {
        const QString disk = environment.path("disk");
        QVERIFY(writeFile(disk + "/keep.bin", 2'000'000));
        QVERIFY(writeFile(disk + "/junk/old.bin", 1'000'000));
        FakeMachine machine;
        machine.volumes = {volume("/", "Debian"), volume(disk, "STICK")};
        AppState state(machine.environment(environment.home()));
        QPointer<ScanSession> stick(state.sessions()[1]);
        // Scans the volume, waits for the scan to end and collects its "junk" folder. It runs
        // twice, and the size check of 1 holds the second time only because forgetting emptied the
        // collector in between.
        const auto scanAndCollectJunk = [&] {
            state.scan(stick, false);
            QCOMPARE(state.active(), stick.data());
            QTRY_VERIFY_WITH_TIMEOUT(stick && !stick->isScanning(), 20000);
            const auto junk = stick->root()->node((disk + "/junk").toStdString());
            QVERIFY(junk);
            state.collect(junk);
            QCOMPARE(state.collector().size(), std::size_t(1));
        };

        scanAndCollectJunk();
        state.forget(stick);
        QVERIFY(state.collector().empty());
        QCOMPARE(state.active(), nullptr);
        QCOMPARE(names(state), (QStringList{"Debian", "STICK"}));
        // Forgetting a volume drops its tree but keeps its session, so the same pointer can be
        // scanned again below.
        QVERIFY(!stick->root());

        scanAndCollectJunk();
        // Taken before the unmount so that the collector can be shown to hold the very same node
        // afterwards, even once the session it was scanned in is gone.
        const auto junk = state.collector().front();
        machine.volumes.pop_back();
        state.refreshVolumes();
        QCOMPARE(state.active(), nullptr);
        QCOMPARE(state.current(), nullptr);
        QCOMPARE(names(state), QStringList{"Debian"});
        QCOMPARE(state.collector().size(), std::size_t(1));
        QCOMPARE(state.collector().front(), junk);
        QTRY_VERIFY(stick.isNull());
    }

    void forgettingAFolderRemovesItAndRewritesTheStarredList() {
        const QString a = environment.path("fa");
        const QString b = environment.path("fb");
        QDir().mkpath(a);
        QDir().mkpath(b);
        QSettings().setValue("starredFolders", QStringList{a, b});
        FakeMachine machine;
        machine.volumes = {volume("/", "Debian")};
        AppState state(machine.environment(environment.home()));
        QCOMPARE(names(state), (QStringList{"Debian", "fa", "fb"}));

        // Index 0 is the volume, so this is "fa". Unlike a volume, a folder leaves the list
        // entirely, and the stored list shrinks from {a, b} to {b} without a separate save.
        state.forget(state.sessions()[1]);
        QCOMPARE(names(state), (QStringList{"Debian", "fb"}));
        QCOMPARE(QSettings().value("starredFolders").toStringList(), QStringList{b});

        state.forget(state.sessions()[0]); // a volume stays listed, without a tree
        QCOMPARE(names(state), (QStringList{"Debian", "fb"}));
        QVERIFY(!state.sessions()[0]->root());

        // Clearing the star is followed by an explicit save, after which the stored list is empty.
        state.sessions()[1]->setStarred(false);
        state.sourceList().saveStarred();
        QCOMPARE(QSettings().value("starredFolders").toStringList(), QStringList{});
    }

    void aFailedEjectSaysWhyAndStillRefreshes() {
        FakeMachine machine;
        machine.volumes = {volume("/", "Debian"), volume("/media/usb", "STICK")};
        machine.ejectError = "The device is busy.";
        AppState state(machine.environment(environment.home()));
        // The fake records the path even when it fails, so the check below proves the request
        // reached it with the volume's own path.
        state.eject(state.sessions()[1]);
        QCOMPARE(machine.ejected, QStringList{"/media/usb"});
        QCOMPARE(state.banner(), std::optional<QString>("Could not eject \u201cSTICK\u201d: The device is busy."));

        machine.ejectError.clear();
        machine.volumes.pop_back(); // the eject worked this time
        // Clears the first failure's message; otherwise the check for no banner could not tell the
        // second eject's outcome from the first's.
        state.setBanner(std::nullopt);
        // Index 1 is still the stick: the fake has already lost it, but AppState only notices
        // during the refresh that this eject brings about.
        state.eject(state.sessions()[1]);
        QCOMPARE(state.banner(), std::nullopt);
        QCOMPARE(names(state), QStringList{"Debian"});
    }

    void theRealEjectLayerSaysWhenItCannotWork() {
        QString error;
        // Uses the real system environment with a path that is no mount, so the call must return
        // false and fill in a reason.
        QVERIFY(!AppState::Environment::system().eject(environment.path("not-a-mount"), error));
        QVERIFY(!error.isEmpty());
    }

    void titlesAndPages() {
        QCOMPARE(title(AppState::Section::cleanup), QString("Clean Up"));
        QCOMPARE(title(AppState::SidebarTab::assistant), QString("Assistant"));
        QCOMPARE(title(AppState::Visualization::flow), QString("Flow"));
        QVERIFY(isPage(AppState::SidebarTab::cleanup));
        QVERIFY(isPage(AppState::SidebarTab::history));
        // Files and assistant are sidebar tabs too, but must not count as pages.
        QVERIFY(!isPage(AppState::SidebarTab::files));
        QVERIFY(!isPage(AppState::SidebarTab::assistant));
    }
};

QTEST_GUILESS_MAIN(AppStateSourcesTests)
#include "AppStateSourcesTests.moc"
