#include "Zelvane/Platform/DiskUtility.h"
#include "Zelvane/Start/SourceRow.h"
#include "Zelvane/Start/UsageBar.h"
#include "Zelvane/Platform/Admin.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Theme.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/ViewFixtures.h"

#include <QMenu>
#include <QPushButton>
#include <QtTest>

using namespace zelvane;
using namespace zelvane::fixtures;
using Facts = SourceRow::Facts;
using Action = SourceRow::Action;
using Step = ScanSession::Phase::Step;

namespace {

QString bytes(std::int64_t count) { return QString::fromStdString(Format::bytes(count)); }
const QString ellipsis = QString("\u2026");
QString quoted(const QString& name) { return QString("\u201C") + name + QString("\u201D"); }

VolumeInfo disk(bool ejectable = false) {
    VolumeInfo volume;
    volume.url = "/media/stick";
    volume.name = "STICK";
    volume.total = 500'000'000'000;
    volume.free = 125'000'000'000;
    volume.kind = "vfat external disk";
    volume.isEjectable = ejectable;
    return volume;
}

Facts volumeFacts(ScanSession::Phase phase = {}, bool root = false) {
    Facts facts;
    facts.kind = ScanSession::Kind::volume;
    facts.name = "STICK";
    facts.path = "/media/stick";
    facts.volume = disk();
    facts.phase = phase;
    facts.hasRoot = root;
    return facts;
}

Facts folderFacts(ScanSession::Phase phase = {}, bool root = false, ScanSession::Kind kind = ScanSession::Kind::folder) {
    Facts facts;
    facts.kind = kind;
    facts.name = "Projects";
    facts.path = "/home/al/Projects";
    facts.phase = phase;
    facts.hasRoot = root;
    return facts;
}

QStringList titles(const std::vector<SourceRow::MenuEntry>& entries) {
    QStringList result;
    for (const auto& entry : entries) result.append(entry.isDivider() ? "—" : entry.title);
    return result;
}

QStringList titles(const std::vector<SourceRow::Button>& buttons) {
    QStringList result;
    for (const auto& button : buttons) result.append(button.title + (button.prominent ? "!" : ""));
    return result;
}

} // namespace

class SourceRowTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;

private slots:
    void init() { QSettings().clear(); }
    void cleanup() {
        Admin::resetElevation();
        DiskUtility::layer() = DiskUtility::systemLayer();
    }

    void subtitleByKind() {
        QCOMPARE(SourceRow::subtitle(volumeFacts()), bytes(500'000'000'000) + " vfat external disk");
        Facts readOnly = volumeFacts();
        readOnly.volume->isReadOnly = true;
        QCOMPARE(SourceRow::subtitle(readOnly), bytes(500'000'000'000) + " vfat external disk, read-only");
        QCOMPARE(SourceRow::subtitle(folderFacts({}, false, ScanSession::Kind::cloud)),
                 QString("cloud storage \u00B7 files downloaded to this computer"));
        QCOMPARE(SourceRow::subtitle(folderFacts()), QString("/home/al"));
        // A folder whose parent's name is not UTF-8: the name's own bytes, never a stand-in.
        const ScanSession latin1(std::string("/srv/caf\xE9/photos"), std::nullopt);
        QCOMPARE(SourceRow::subtitle(Facts::of(latin1)), QString::fromUtf8("/srv/caf\u27E8E9\u27E9"));
        Facts top = folderFacts();
        top.path = "/srv";
        QCOMPARE(SourceRow::subtitle(top), QString("/"));
    }

    void freeTextNamesPurgeableSpaceAbove64MiBAndTheScanTimeOnlyWhenDone() {
        VolumeInfo volume = disk();
        volume.purgeable = 67'108'864;
        const Facts idle = volumeFacts();
        QCOMPARE(SourceRow::freeText(idle, volume), bytes(125'000'000'000) + " free");
        volume.purgeable += 1;
        QCOMPARE(SourceRow::freeText(idle, volume),
                 bytes(125'000'000'000) + " free + " + bytes(67'108'865) + " purgeable");
        Facts done = volumeFacts(ScanSession::Phase::done(), true);
        done.duration = 12.5;
        QCOMPARE(SourceRow::freeText(done, volume), bytes(125'000'000'000) + " free + " + bytes(67'108'865) +
                                                        QString(" purgeable \u00B7 scanned in 12.5 s"));
        done.phase = ScanSession::Phase::failed("gone");
        QVERIFY(!SourceRow::freeText(done, volume).contains("scanned in"));
    }

    void detailFollowsThePhase() {
        using Look = SourceRow::Detail::Look;
        const SourceRow::Detail idleVolume = SourceRow::detail(volumeFacts());
        QCOMPARE(idleVolume.look, Look::usage);
        QCOMPARE(idleVolume.usage, 0.75);
        QCOMPARE(idleVolume.text, bytes(125'000'000'000) + " free");
        // The bar shows df's share, used over used and free: the blocks kept back for the
        // administrator are in neither, so the bar, the free figure and df agree.
        Facts reserved = volumeFacts();
        reserved.volume->free = 100'000'000'000;
        reserved.volume->usedSpace = 45'000'000'000;
        QCOMPARE(SourceRow::detail(reserved).usage, 45.0 / 145.0);
        QCOMPARE(SourceRow::detail(reserved).text, bytes(100'000'000'000) + " free");
        // A disk the user can no longer write to reads full, in the red, kept-back blocks or not.
        reserved.volume->free = 0;
        reserved.volume->usedSpace = 470'000'000'000;
        QCOMPARE(SourceRow::detail(reserved).usage, 1.0);
        QCOMPARE(UsageBar::fillColour(SourceRow::detail(reserved).usage), QColor::fromRgbF(0.96f, 0.36f, 0.33f));
        QCOMPARE(SourceRow::detail(reserved).text, bytes(0) + " free");

        Facts scanned = folderFacts(ScanSession::Phase::done(), true);
        scanned.rootSize = 12'400'000'000;
        scanned.rootFiles = 1532;
        QCOMPARE(SourceRow::detail(scanned), (SourceRow::Detail{Look::text, 0, bytes(12'400'000'000) + " in 1,532 files", {}}));
        QCOMPARE(SourceRow::detail(folderFacts({}, false, ScanSession::Kind::cloud)).text, QString("synced folder"));
        QCOMPARE(SourceRow::detail(folderFacts()).text, QString("local folder"));

        // A rescan shows the scanning line, never the scan time of the last one.
        Facts scanning = volumeFacts(ScanSession::Phase::scanning(), true);
        scanning.scannedBytes = 3'000'000;
        scanning.scannedFiles = 1;
        scanning.fraction = 0.3;
        QCOMPARE(SourceRow::detail(scanning),
                 (SourceRow::Detail{Look::progress, 0, "scanning" + ellipsis + " " + bytes(3'000'000) + " in 1 file", 0.3}));
        scanning.isAdminScan = true;
        scanning.fraction.reset();
        QCOMPARE(SourceRow::detail(scanning),
                 (SourceRow::Detail{Look::progress, 0, "scanning as administrator" + ellipsis, std::nullopt}));

        const SourceRow::Detail failed = SourceRow::detail(volumeFacts(ScanSession::Phase::failed("The disk was removed."), true));
        QCOMPARE(failed.look, Look::failure);
        QCOMPARE(failed.text, QString("The disk was removed."));
    }

    void buttonsFollowThePhaseAndTheTree_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("root");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("idle") << int(Step::idle) << false << QStringList{"Scan!"};
        QTest::newRow("done with a tree") << int(Step::done) << true << QStringList{"Rescan", "View!"};
        QTest::newRow("done without a tree") << int(Step::done) << false << QStringList{"Scan!"};
        QTest::newRow("scanning") << int(Step::scanning) << true << QStringList{"Open", "Cancel"};
        QTest::newRow("failed with a tree") << int(Step::failed) << true << QStringList{"Rescan", "View!"};
        QTest::newRow("failed without a tree") << int(Step::failed) << false << QStringList{"Scan!"};
    }
    void buttonsFollowThePhaseAndTheTree() {
        QFETCH(int, step);
        QFETCH(bool, root);
        QFETCH(QStringList, expected);
        const auto buttons = SourceRow::buttons(folderFacts({Step(step), "x"}, root));
        QCOMPARE(titles(buttons), expected);
        if (Step(step) == Step::scanning) {
            QCOMPARE(buttons[0].help, QString("Browse and remove what has been scanned so far"));
            QCOMPARE(buttons[1].action, Action::cancel);
        }
    }

    void menuByKindPhaseAndTree_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("root");
        QTest::addColumn<bool>("starred");
        QTest::addColumn<bool>("ejectable");
        QTest::addColumn<QStringList>("expected");
        const QString projects = quoted("Projects");
        const QString stick = quoted("STICK");
        const int folder = int(ScanSession::Kind::folder), volume = int(ScanSession::Kind::volume),
                  cloud = int(ScanSession::Kind::cloud);
        QTest::newRow("new folder") << folder << int(Step::idle) << false << false << false
                                    << QStringList{"Scan " + projects, "Scan as Administrator" + ellipsis, "—",
                                                   "Show in File Manager", "Star " + projects, "—", "Close " + projects};
        QTest::newRow("scanned starred folder")
            << folder << int(Step::done) << true << true << false
            << QStringList{"View " + projects, "Rescan", "Rescan as Administrator" + ellipsis, "—", "Show in File Manager",
                           "Unstar " + projects, "—", "Close " + projects};
        QTest::newRow("failed folder with a tree")
            << folder << int(Step::failed) << true << false << false
            << QStringList{"View " + projects, "Rescan", "Rescan as Administrator" + ellipsis, "—", "Show in File Manager",
                           "Star " + projects, "—", "Close " + projects};
        QTest::newRow("scanning volume with live tree")
            << volume << int(Step::scanning) << true << false << true
            << QStringList{"Cancel Scanning", "—", "Show in File Manager", "Eject " + stick, "Launch Disk Utility" + ellipsis,
                           "—", "Forget Scan Result"};
        QTest::newRow("fixed volume, not scanned")
            << volume << int(Step::idle) << false << false << false
            << QStringList{"Scan " + stick, "Scan as Administrator" + ellipsis, "—", "Show in File Manager",
                           "Launch Disk Utility" + ellipsis};
        QTest::newRow("scanned cloud folder")
            << cloud << int(Step::done) << true << false << false
            << QStringList{"View " + projects, "Rescan", "Rescan as Administrator" + ellipsis, "—", "Show in File Manager",
                           "—", "Forget Scan Result"};
        QTest::newRow("cloud folder, not scanned")
            << cloud << int(Step::idle) << false << false << false
            << QStringList{"Scan " + projects, "Scan as Administrator" + ellipsis, "—", "Show in File Manager"};
    }
    void menuByKindPhaseAndTree() {
        QFETCH(int, kind);
        QFETCH(int, step);
        QFETCH(bool, root);
        QFETCH(bool, starred);
        QFETCH(bool, ejectable);
        QFETCH(QStringList, expected);
        Facts facts = ScanSession::Kind(kind) == ScanSession::Kind::volume
                          ? volumeFacts({Step(step), "x"}, root)
                          : folderFacts({Step(step), "x"}, root, ScanSession::Kind(kind));
        facts.isStarred = starred;
        if (facts.volume) facts.volume->isEjectable = ejectable;
        QCOMPARE(titles(SourceRow::menu(facts)), expected);
    }

    // The volume's "Launch Disk Utility…" starts the desktop's disk utility, and is greyed out
    // where the desktop has none.
    void launchDiskUtilityStartsTheDesktopsOwnOrIsDisabled() {
        QStringList started;
        std::optional<QString> installed;
        DiskUtility::layer() = {[&] { return installed; }, [&](const QString& program) {
                                    started.append(program);
                                    return true;
                                }};
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        ScanSession volume("/media/stick", disk());
        SourceRow row(state, volume);
        const auto item = [&](QMenu& menu) -> QAction* {
            for (QAction* action : menu.actions())
                if (action->text() == "Launch Disk Utility" + ellipsis) return action;
            return nullptr;
        };

        std::unique_ptr<QMenu> without(row.buildMenu());
        QVERIFY(item(*without));
        QVERIFY(!item(*without)->isEnabled());
        QVERIFY(started.isEmpty());

        installed = "/usr/bin/gnome-disks";
        std::unique_ptr<QMenu> with(row.buildMenu());
        QVERIFY(item(*with)->isEnabled());
        item(*with)->trigger();
        QCOMPARE(started, QStringList{"/usr/bin/gnome-disks"});

        // The folder and cloud rows never offer it.
        Facts facts = folderFacts();
        facts.hasDiskUtility = true;
        QVERIFY(!titles(SourceRow::menu(facts)).contains("Launch Disk Utility" + ellipsis));
    }

    void usageBarFill_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("width");
        QTest::addColumn<QColor>("colour");
        const QColor green = QColor::fromRgbF(0.36f, 0.8f, 0.56f), red = QColor::fromRgbF(0.96f, 0.36f, 0.33f);
        QTest::newRow("empty keeps a sliver") << 0.0 << 5.0 << green;
        QTest::newRow("three quarters") << 0.75 << 225.0 << green;
        QTest::newRow("nine tenths") << 0.9 << 270.0 << Theme::accent();
        QTest::newRow("past nine tenths") << 0.901 << 270.3 << red;
        QTest::newRow("over full") << 1.5 << 300.0 << red;
    }
    void usageBarFill() {
        QFETCH(double, fraction);
        QFETCH(double, width);
        QFETCH(QColor, colour);
        QVERIFY(std::abs(UsageBar::fillWidth(300, fraction) - width) < 1e-9);
        QCOMPARE(UsageBar::fillColour(fraction), colour);

        UsageBar bar(fraction);
        bar.resize(300, 5);
        QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        bar.render(&image, {}, {}, QWidget::DrawChildren);
        // Mid-height, just inside the fill's end: the fill colour; beyond it only the track.
        const QColor inside = image.pixelColor(int(width) - 3, 2);
        QVERIFY(std::abs(inside.red() - colour.red()) <= 2 && std::abs(inside.green() - colour.green()) <= 2);
        if (width < 295) QVERIFY(image.pixelColor(int(width) + 3, 2).red() < 40);
    }

    void theRowShowsItsSourceAndActsOnIt() {
        const QString folder = environment.path("Projects");
        QVERIFY(writeFile(folder + "/a.bin", 100'000));
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        state.scanFolder(folder);
        ScanSession* session = state.sessions().last();
        QTRY_COMPARE_WITH_TIMEOUT(session->phase().step, Step::done, 20000);
        state.showSources();

        SourceRow row(state, *session);
        row.resize(700, 70);
        QStringList shown;
        for (QPushButton* button : row.shownButtons()) shown.append(button->text());
        QCOMPARE(shown, (QStringList{"Rescan", "View"}));
        row.shownButtons()[1]->click();
        QCOMPARE(state.active(), session);
        state.showSources();

        // The star item writes the starred list at once.
        std::unique_ptr<QMenu> menu(row.buildMenu());
        QStringList items;
        for (QAction* action : menu->actions()) items.append(action->isSeparator() ? "—" : action->text());
        QCOMPARE(items, titles(SourceRow::menu(Facts::of(*session))));
        for (QAction* action : menu->actions())
            if (action->text().startsWith("Star ")) action->trigger();
        QVERIFY(session->isStarred());
        QCOMPARE(QSettings().value("starredFolders").toStringList(), QStringList{folder});
    }

    void cancelOnlyAsksTheScanToStopAndTheRowFollowsItsEnd() {
        // An administrator scan whose child waits for its input: only closing the input ends it.
        Admin::setElevation({"/bin/sh", [](const QString&, const QString&) { return QStringList{"-c", "cat >/dev/null"}; }, 126});
        const QString folder = environment.path("Slow");
        QVERIFY(QDir().mkpath(folder));
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        state.scanFolder(folder);
        ScanSession* session = state.sessions().last();
        QTRY_COMPARE_WITH_TIMEOUT(session->phase().step, Step::done, 20000);

        SourceRow row(state, *session);
        std::unique_ptr<QMenu>(row.buildMenu())->actions()[2]->trigger(); // "Rescan as Administrator…"
        QCOMPARE(session->phase().step, Step::scanning);
        QCOMPARE(row.shownButtons().size(), 2);
        QPushButton* cancel = row.shownButtons()[1];
        QCOMPARE(cancel->text(), QString("Cancel"));
        cancel->click();
        // Still scanning until the session hears the child end.
        QCOMPARE(session->phase().step, Step::scanning);
        QCOMPARE(row.shownButtons().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(session->phase().step != Step::scanning, 20000);
        QTRY_COMPARE(row.shownButtons().size(), 2);
        QCOMPARE(row.shownButtons()[0]->text(), QString("Rescan"));
    }
};

QTEST_MAIN(SourceRowTests)
#include "SourceRowTests.moc"
