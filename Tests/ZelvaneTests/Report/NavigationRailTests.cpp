/*
 * Checks the rail of section buttons against a live AppState, in both directions. Clicks on items
 * must change the state, and changes made on the state must move the selection. Each test builds
 * its own state and a rail over it, then reads the result through two helpers that reduce the
 * items to one string or one section. The last test renders the rail into an image and compares
 * pixels instead.
 */
#include "Zelvane/Report/NavigationRail.h"

#include "Zelvane/Report/RailCat.h"

#include "Fixtures/AppFixtures.h"
#include "Fixtures/QtTestEnvironment.h"

#include <QtTest>
#include <QAction>
#include <QImage>

using namespace zelvane;
using namespace zelvane::fixtures;
using Section = AppState::Section;

namespace {

// enabledItems joins names in this order, so the expected strings in the tests depend on it.
const std::vector<Section> allSections{Section::disks,   Section::explore,   Section::cleanup,
                                       Section::history, Section::assistant, Section::uninstall};

// Which items are enabled, and which one is selected, in section order.
QString enabledItems(const NavigationRail& rail) {
    QStringList names;
    for (const Section section : allSections)
        if (rail.item(section)->isEnabled()) names << title(section);
    return names.join(", ");
}

// Empty when no item is selected as well as when several are, so a match with a section proves
// that exactly one is selected.
std::optional<Section> selected(const NavigationRail& rail) {
    std::optional<Section> found;
    for (const Section section : allSections) {
        if (!rail.item(section)->isSelected()) continue;
        if (found) return std::nullopt; // more than one
        found = section;
    }
    return found;
}

} // namespace

class NavigationRailTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    QString folder;

    // Runs the event loop until the scan ends, for 30 seconds at most. Null means there was no
    // session or the time ran out, so callers can check the result with QVERIFY.
    ScanSession* scanned(AppState& state) {
        state.scanFolder(folder);
        ScanSession* session = state.active();
        QDeadlineTimer deadline(30000);
        while (session && session->isScanning() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return session && !session->isScanning() ? session : nullptr;
    }

private slots:
    // Qt Test runs this once before the tests. The files stay in the shared environment, giving a
    // scan something to find.
    void initTestCase() {
        folder = environment.path("disk");
        QVERIFY(writeFile(folder + "/a/one.bin", 200'000));
        QVERIFY(writeFile(folder + "/b/two.bin", 100'000));
    }

    void atLaunchOnlyDisksAndUninstallCanBeEntered() {
        AppState state(quietMachine(environment.home()));
        // Declared before the rail and therefore destroyed after it, so the action outlives the
        // gear that triggers it.
        QAction settings;
        NavigationRail rail(state, &settings);
        QCOMPARE(rail.width(), 78);
        QCOMPARE(rail.items().size(), std::size_t(6));
        QCOMPARE(enabledItems(rail), QString("Disks, Uninstall"));
        QCOMPARE(selected(rail), std::optional(Section::disks));
        QCOMPARE(rail.item(Section::explore)->toolTip(), QString("Scan a disk or folder first"));
        QCOMPARE(rail.item(Section::uninstall)->toolTip(), QString("Uninstall"));
        QCOMPARE(rail.item(Section::cleanup)->text(), QString("Clean Up"));
        QVERIFY(rail.cat());

        // A dimmed item does not react; an enabled one hands its section to the state.
        QTest::mouseClick(rail.item(Section::history), Qt::LeftButton);
        QCOMPARE(state.section(), Section::disks);
        QTest::mouseClick(rail.item(Section::uninstall), Qt::LeftButton);
        QVERIFY(state.showsApps());
        QCOMPARE(selected(rail), std::optional(Section::uninstall));

        // The gear runs the application's settings command.
        QSignalSpy opened(&settings, &QAction::triggered);
        QTest::mouseClick(rail.gear(), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(rail.gear()->toolTip(), QString("Settings (Ctrl+,)"));
    }

    void followsTheSectionOfAnOpenedSource() {
        AppState state(quietMachine(environment.home()));
        NavigationRail rail(state, nullptr);
        QVERIFY(scanned(state));
        QCOMPARE(selected(rail), std::optional(Section::explore));

        // Back on the list of disks the source can be reopened: Explore is enabled, Disks selected.
        state.showSources();
        QCOMPARE(enabledItems(rail), QString("Disks, Explore, Clean Up, History, Assistant, Uninstall"));
        QCOMPARE(selected(rail), std::optional(Section::disks));
        QCOMPARE(rail.item(Section::explore)->toolTip(), QString("Explore"));

        QTest::mouseClick(rail.item(Section::assistant), Qt::LeftButton);
        // The click has to bring the source back from the list of disks, not just mark the item.
        QVERIFY(state.active());
        QCOMPARE(state.sidebarTab(), AppState::SidebarTab::assistant);
        QCOMPARE(selected(rail), std::optional(Section::assistant));
        // The files tab counts as Explore, so the selection moves without a click on the rail.
        state.setSidebarTab(AppState::SidebarTab::files);
        QCOMPARE(selected(rail), std::optional(Section::explore));

        // The uninstaller is selected whatever tab the source was on.
        state.setSidebarTab(AppState::SidebarTab::history);
        state.show(Section::uninstall);
        QCOMPARE(selected(rail), std::optional(Section::uninstall));
    }

    void theSelectedItemIsTintedAndTheDisabledOnesDimmed() {
        AppState state(quietMachine(environment.home()));
        NavigationRail rail(state, nullptr);
        rail.resize(78, 700);
        QImage image(rail.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        // Without DrawWindowBackground the rail's window background is not filled in, so the black
        // laid down above stays wherever nothing is painted.
        rail.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const auto corner = [&](Section section) {
            const QWidget* item = rail.item(section);
            return image.pixelColor(item->mapTo(&rail, QPoint(14, 4)));
        };
        // Inside the tinted rounded rectangle of Disks, clear behind Uninstall.
        QVERIFY(corner(Section::disks).red() > corner(Section::uninstall).red() + 10);
        // Exact equality: being disabled must not give Explore a background of its own.
        QCOMPARE(corner(Section::uninstall), corner(Section::explore));
        // Label ink: the enabled Uninstall is brighter than the dimmed Explore.
        const auto brightest = [&](Section section) {
            const QWidget* item = rail.item(section);
            int most = 0;
            // Rows above 38 are left out so that nothing painted there decides the result. An item
            // no taller than that would yield 0.
            for (int y = 38; y < item->height(); ++y)
                for (int x = 0; x < item->width(); ++x) most = std::max(most, image.pixelColor(item->mapTo(&rail, QPoint(x, y))).green());
            return most;
        };
        QVERIFY(brightest(Section::uninstall) > brightest(Section::explore) + 40);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(NavigationRailTests)
#include "NavigationRailTests.moc"
