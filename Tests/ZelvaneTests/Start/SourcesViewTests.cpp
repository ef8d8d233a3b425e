/*
 * Checks the start screen's source list against a state built on a made-up machine: which rows
 * appear, in what order, and what is painted around them. Each test fills a ViewMachine, builds an
 * AppState from its environment and a SourcesView on that state, then reads the view's rows, texts
 * or rendered pixels. The home folder and the stored settings are shared between tests, so a test
 * must not leave behind anything that would list a source in the next.
 */
#include "Zelvane/Start/SourceRow.h"
#include "Zelvane/Start/SourcesView.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Typography.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/ViewFixtures.h"

#include <QPushButton>
#include <QtTest>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

// The path alone decides the kind: "/" gives an ext4 startup disk, any other path an exfat
// external one. The total is fixed, so a free value of 300'000'000'000 means 30 percent free; a
// test that needs another size changes the result.
VolumeInfo volume(const std::string& path, const std::string& name, std::int64_t free, bool ejectable = false) {
    VolumeInfo info;
    info.url = path;
    info.name = name;
    info.total = 1'000'000'000'000;
    info.free = free;
    info.kind = path == "/" ? "ext4 startup disk" : "exfat external disk";
    info.isStartup = path == "/";
    info.isEjectable = ejectable;
    return info;
}

QStringList rowNames(const SourcesView& view) {
    QStringList names;
    for (SourceRow* row : view.rows()) names.append(row->session()->name());
    return names;
}

} // namespace

class SourcesViewTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;

private slots:
    void initTestCase() {
        Theme::apply();
        Typography::apply();
    }
    // Runs before each test. A folder left in starredFolders would otherwise appear as an extra
    // row in a later test.
    void init() { QSettings().clear(); }

    void rowsFollowTheStatesOrderAndNewSourcesTakeTheirPlace() {
        ViewMachine machine;
        machine.volumes = {volume("/", "Debian", 300'000'000'000)};
        const QString home = environment.home();
        // This folder is what brings the "iCloud Drive" row, and it has to exist before the state
        // is built.
        QDir().mkpath(home + "/Library/Mobile Documents/com~apple~CloudDocs");
        // The state goes on reading the machine's volumes through this environment, as the
        // refreshes below rely on. The machine is therefore declared first and destroyed last.
        AppState state(machine.environment(home));
        SourcesView view(state);
        QCOMPARE(rowNames(view), (QStringList{"Debian", "iCloud Drive"}));

        const QString added = environment.path("Added");
        QDir().mkpath(added);
        state.scanFolder(added);
        QCOMPARE(rowNames(view), (QStringList{"Debian", "iCloud Drive", "Added"}));

        // A volume mounted later is listed among the volumes, before the cloud and added folders.
        SourceRow* debianRow = view.rows().first();
        // Appended last here, yet expected second in the list: the place follows the kind of
        // source, not the time it was added.
        machine.volumes.push_back(volume("/media/stick", "STICK", 10'000'000'000, true));
        state.refreshVolumes();
        QCOMPARE(rowNames(view), (QStringList{"Debian", "STICK", "iCloud Drive", "Added"}));
        QCOMPARE(view.rows().first(), debianRow); // a listed source keeps its row

        machine.volumes.pop_back();
        state.refreshVolumes();
        QCOMPARE(rowNames(view), (QStringList{"Debian", "iCloud Drive", "Added"}));
        // The next test expects an empty list for the same home, so the cloud folder must go.
        QDir(home + "/Library").removeRecursively();
        // The added folder is the last session. Its scan is given time to end before the state is
        // destroyed.
        QTRY_VERIFY(state.sessions().last()->phase().step != ScanSession::Phase::Step::scanning);
    }

    // There is no Full Disk Access gate here: nothing on the start screen may say the program
    // lacks access it could be given, whatever a probe answers.
    void nothingAsksForFullDiskAccessAndAnEmptyListShowsOnlyTheFrame() {
        for (const bool access : {false, true}) {
            ViewMachine machine;
            machine.access = access;
            AppState state(machine.environment(environment.home()));
            SourcesView view(state);
            view.resize(1000, 700);
            view.show();
            QVERIFY(view.rows().isEmpty());
            QVERIFY(!view.findChild<QWidget*>("fullDiskAccessNotice"));
            QStringList texts;
            for (const TextLine* line : view.findChildren<TextLine*>()) texts << line->text();
            for (const QPushButton* button : view.findChildren<QPushButton*>()) texts << button->text();
            for (const QString& text : texts) {
                QVERIFY2(!text.contains("Full Disk Access") && !text.contains("full access"), qPrintable(text));
            }
            // isVisible() holds only when the parents are shown too, hence the show() above.
            QVERIFY(view.findChild<QPushButton*>("scanFolder")->isVisible());
            QCOMPARE(view.findChild<QPushButton*>("scanFolder")->text(), QString("Scan Folder\u2026"));
            picture(view); // an empty list paints
        }
    }

    // The list lies on the window's glow: nothing in the scroll area paints a backdrop of its
    // own, neither around the rows nor in the room left under the last one.
    void theListLiesOnTheWindowGlow() {
        ViewMachine machine;
        machine.volumes = {volume("/", "Debian", 93'000'000'000)};
        AppState state(machine.environment(environment.home()));
        SourcesView view(state);
        view.resize(1000, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.rows().size(), 1);
        const QColor glow(255, 0, 255);
        const QImage image = overBackdrop(view, glow);
        const SourceRow* row = view.rows().first();
        // The point lies 40 below the bottom edge of the only row, halfway across it.
        const QPoint below = row->mapTo(&view, QPoint(row->width() / 2, row->height() + 40));
        const QPoint beside = row->mapTo(&view, QPoint(-8, row->height() / 2));
        // The button must start lower than the probed point, or the pixel would show the button
        // instead of the list's empty room.
        QVERIFY(view.findChild<QPushButton*>("scanFolder")->mapTo(&view, QPoint()).y() > below.y());
        QCOMPARE(image.pixelColor(below), glow);
        QCOMPARE(image.pixelColor(beside), glow);
    }

    void theStartScreenOnAFixtureList() {
        ViewMachine machine;
        machine.access = false;
        machine.volumes = {volume("/", "Debian", 93'000'000'000), volume("/media/stick", "STICK", 60'000'000'000, true),
                           volume("/media/backup", "Backup", 150'000'000'000, true)};
        machine.volumes[0].total = 256'000'000'000;
        machine.volumes[2].purgeable = 2'400'000'000;
        machine.volumes[2].isReadOnly = true;
        const QString folder = environment.path("Photographs from the long summer holiday by the sea");
        QVERIFY(writeFile(folder + "/beach.jpg", 3'000'000));
        // The fourth row comes from this setting alone, so it is stored before the state is built.
        QSettings().setValue("starredFolders", QStringList{folder});
        AppState state(machine.environment(environment.home()));
        // The starred folder follows the three volumes, so last() scans that one small folder.
        state.scan(state.sessions().last(), false);
        QTRY_COMPARE_WITH_TIMEOUT(state.sessions().last()->phase().step, ScanSession::Phase::Step::done, 20000);
        state.showSources();

        SourcesView view(state);
        view.resize(1000, 640);
        view.show();
        QCOMPARE(view.rows().size(), 4);
        const QImage image = picture(view);
        // The first row's card lies on the backdrop: lighter than it, by the panel's white.
        const SourceRow* first = view.rows().first();
        // Four pixels in from the right edge, at half height. The picture has two pixels to each
        // unit of the view, so the point is doubled when read.
        const QPoint inside = first->mapTo(&view, QPoint(first->width() - 4, first->height() / 2));
        QVERIFY(image.pixelColor(inside * 2).red() > Theme::background().red());
        saveShot(image, "start-screen");
    }
};

QTEST_MAIN(SourcesViewTests)
#include "SourcesViewTests.moc"
