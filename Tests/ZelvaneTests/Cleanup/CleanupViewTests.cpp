/*
 * Checks the page that groups a scan's findings into one card per preset, sums them up and moves
 * safe ones to the collector. Each test writes files of chosen sizes, scans them through
 * ScannedHome and builds a CleanupView, or a whole ReportView, on the resulting state. From there
 * it clicks or changes the state, and compares rows, button texts, summary lines and the
 * collector. The view is expected to follow the state while it lives, so tests often collect or
 * navigate after building it. cleanup() resets the world, so each test does its own scan.
 */
#include "Zelvane/Cleanup/CleanupView.h"
#include "Zelvane/UI/DisclosureButton.h"
#include "Zelvane/Cleanup/DuplicatesCard.h"
#include "Zelvane/Cleanup/FindingRow.h"
#include "Zelvane/Cleanup/PresetCard.h"
#include "Zelvane/Report/ReportView.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "Fixtures/DiskFixture.h"
#include "Fixtures/ScannedHome.h"
#include "Fixtures/ViewShots.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <fstream>
#include <sys/stat.h>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

QString bytes(std::int64_t count) { return QString::fromStdString(Format::bytes(count)); }

// Returns null when the preset has no card. A card goes away with its last finding, so look it up
// again after such a change instead of keeping the pointer.
PresetCard* cardOf(const CleanupView& view, Rulebook::PresetID id) {
    for (auto* card : view.presetCards()) {
        if (card->preset().id == id) return card;
    }
    return nullptr;
}

} // namespace

class CleanupViewTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    // Both references alias members of world, which therefore has to be declared before them. They
    // follow its contents through each scan and reset.
    const QString& home = world.home;
    std::unique_ptr<AppState>& state = world.state;

    FileNode::Ptr node(const QString& relative) { return world.node(relative); }

    // App caches (safe) and, when asked, one installer (check), scanned.
    bool scanFindings(int caches, bool installer) {
        return world.scan([&](const QString& home) {
            bool written = true;
            // With 41 caches the sizes run from 1,435,872 bytes for c00 down to 1,108,192 for c40.
            // The step of 8192 keeps neighbours apart even where sizes are rounded up to 4096-byte
            // blocks. Numbers are padded to two digits, so the first folder is c00, not c0.
            for (int i = 0; i < caches; ++i) {
                // Sizes fall with the number, so the findings' order is the caches' order.
                written = written && writeFile(home + QString("/Library/Caches/c%1/data.bin").arg(i, 2, 10, QChar('0')),
                                               1'100'000 + (caches - i) * 8192);
            }
            // A failed write makes the whole lambda false, and the installer is then not written
            // either.
            return written && (!installer || writeFile(home + "/Downloads/setup.dmg", 1'300'000));
        });
    }

private slots:
    void initTestCase() {
        Theme::apply();
        Typography::apply();
    }
    void cleanup() { world.reset(); }

    void presetCardsShowTheirFindings() {
        // 41 is one more than the 40 rows a card shows, so both the limit and the remainder line
        // come into play.
        QVERIFY(scanFindings(41, true));
        CleanupView view(*state);
        view.resize(800, 900);
        QVERIFY(view.duplicatesCard());
        QVERIFY(view.showsSummary());
        QVERIFY(!view.showsEmptyNote());
        QCOMPARE(view.presetCards().size(), std::size_t(2));

        auto* caches = cardOf(view, Rulebook::PresetID::appCaches);
        auto* installers = cardOf(view, Rulebook::PresetID::installers);
        QVERIFY(caches && installers);
        QCOMPARE(view.presetCards().front(), caches); // the rulebook's order
        QCOMPARE(caches->itemLine(), QString("41 items · Apps rebuild these as they run."));
        QCOMPARE(installers->itemLine(), QString("1 item · Not needed once the app is installed."));
        // The colour follows the verdict: green for a total that is safe, the accent for one that
        // needs a look.
        QCOMPARE(caches->totalColour(), Theme::green());
        QCOMPARE(installers->totalColour(), Theme::accent());

        // Closed: no rows, but the move button for all safe items.
        QVERIFY(caches->rows().empty());
        QVERIFY(!caches->moveButton()->isHidden());
        QCOMPARE(caches->moveButton()->text(), QString("Move 41 Safe Items to Collector"));
        QVERIFY(installers->moveButton()->isHidden()); // nothing safe in it

        caches->header()->click();
        // The page holds the open cards as a set of preset ids, apart from the cards themselves.
        // That is why a card can come back open further down.
        QCOMPARE(view.expanded(), std::set<int>{int(Rulebook::PresetID::appCaches)});
        QCOMPARE(caches->rows().size(), std::size_t(40));
        QCOMPARE(caches->remainderLine(), QString("and 1 smaller ones"));
        installers->header()->click();
        QCOMPARE(installers->rows().size(), std::size_t(1));
        QVERIFY(installers->remainderLine().isEmpty());
        caches->header()->click(); // closes only its own card
        QVERIFY(caches->rows().empty());
        QVERIFY(installers->isExpanded());

        // Summary: the safe bytes, and the installer as worth a look.
        const auto safe = caches->preset().safeBytes();
        // Sizes are read from the scanned nodes, not from the number of bytes written, so the
        // expected text uses the same figures as the page.
        const auto dmg = node("Downloads/setup.dmg")->size;
        QCOMPARE(view.safeLine(), bytes(safe));
        QCOMPARE(view.restLine(), bytes(dmg) + " more is worth a look first");

        // One cache less leaves 40: no remainder line.
        caches->header()->click();
        // c40 is the smallest and had no row of its own: it was the one behind "and 1 smaller
        // ones".
        state->collect(node("Library/Caches/c40"));
        QCOMPARE(caches->preset().findings.size(), std::size_t(40));
        QCOMPARE(caches->rows().size(), std::size_t(40));
        QVERIFY(caches->remainderLine().isEmpty());
        QCOMPARE(caches->moveButton()->text(), QString("Move 40 Safe Items to Collector"));

        // The installer's last finding leaves: its card goes, the numbers drop.
        const auto installer = node("Downloads/setup.dmg");
        state->collect(installer);
        QCOMPARE(view.presetCards().size(), std::size_t(1));
        QVERIFY(view.restLine().isEmpty());
        QCOMPARE(view.safeLine(), bytes(caches->preset().safeBytes()));
        // Back with its card closed or open as it was: the page kept it open.
        state->uncollect(installer);
        QCOMPARE(view.presetCards().size(), std::size_t(2));
        // Looked up again, because the installers pointer belongs to the card that went away.
        QVERIFY(cardOf(view, Rulebook::PresetID::installers)->isExpanded());
    }

    // What a Linux user's Downloads folder holds is what the installers card offers.
    void thisPlatformsInstallersAreOffered() {
        QVERIFY(world.scan([](const QString& home) {
            return writeFile(home + "/Downloads/tool_1.2_amd64.deb", 1'600'000) &&
                   writeFile(home + "/Downloads/tool-1.2.x86_64.rpm", 1'400'000) &&
                   writeFile(home + "/Downloads/Editor-3.1.AppImage", 1'200'000) &&
                   writeFile(home + "/Downloads/notes.txt", 1'100'000);
        }));
        CleanupView view(*state);
        view.resize(800, 900);
        auto* installers = cardOf(view, Rulebook::PresetID::installers);
        QVERIFY(installers);
        // Three of the four files: notes.txt is big enough to be written like the others but is no
        // installer.
        QCOMPARE(installers->itemLine(), QString("3 items · Not needed once the app is installed."));
        installers->header()->click();
        QStringList names;
        for (const FindingRow* row : installers->rows()) {
            names << QString::fromStdString(row->finding().node->name);
            QCOMPARE(QString::fromStdString(row->finding().consequence),
                     QString("Safe to remove once what it installs is on this computer."));
        }
        // Largest first: 1.6, 1.4 and 1.2 MB.
        QCOMPARE(names, (QStringList{"tool_1.2_amd64.deb", "tool-1.2.x86_64.rpm", "Editor-3.1.AppImage"}));
    }

    void theMoveButtonCollectsEverySafeItem() {
        QVERIFY(scanFindings(41, true));
        CleanupView view(*state);
        auto* caches = cardOf(view, Rulebook::PresetID::appCaches);
        caches->moveButton()->click();
        QCOMPARE(state->collector().size(), std::size_t(41)); // beyond the 40 rows a card shows
        QVERIFY(!state->isCollected(node("Downloads/setup.dmg")));
        QCOMPARE(view.presetCards().size(), std::size_t(1));
        // The card has gone, but the safe line is still written, as the text for zero bytes
        // instead of an empty one.
        QVERIFY(view.safeLine() == bytes(0));
    }

    // A home reached through a link (an image-based system's /home, a home moved to another
    // disk): the scanned tree names its folders where they really lie, and the tab still finds
    // the home's caches there and moves them.
    void aHomeReachedThroughALinkStillOffersItsCaches() {
        const QString linked = world.environment.path("linked-home");
        // QFile::link fails when the name is taken, so a link left by an earlier run has to go
        // first. Only the link is removed, not the home it points to.
        QFile::remove(linked);
        QVERIFY(QFile::link(home, linked));
        // The first function writes files under the real home; the second tells the state that its
        // home is the link. The two paths therefore differ as text while meaning the same folder.
        QVERIFY(world.scan(
            [](const QString& home) {
                return writeFile(home + "/Library/Caches/c0/data.bin", 1'200'000) &&
                       writeFile(home + "/Library/Caches/c1/data.bin", 1'100'000);
            },
            [&](AppState::Environment& machine) { machine.home = linked; }));
        // The state keeps the path as it was given, so matching the scanned tree cannot rest on
        // comparing the two strings.
        QCOMPARE(state->safetyHome(), linked);
        CleanupView view(*state);
        view.resize(800, 900);
        auto* caches = cardOf(view, Rulebook::PresetID::appCaches);
        QVERIFY(caches);
        QCOMPARE(caches->itemLine(), QString("2 items · Apps rebuild these as they run."));
        QCOMPARE(view.safeLine(), bytes(caches->preset().safeBytes()));
        // The comparison above would also hold if both sides were zero.
        QVERIFY(caches->preset().safeBytes() > 0);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // A mouse click on the shown window, not click(), so the button has to be visible and
        // within reach.
        QTest::mouseClick(caches->moveButton(), Qt::LeftButton);
        QCOMPARE(state->collector().size(), std::size_t(2));
        QFile::remove(linked);
    }

    void theWalkPassesOverWhatLeftWithAnEarlierItem() {
        QVERIFY(scanFindings(2, false));
        const auto folder = node("Library/Caches/c00");
        const auto inside = node("Library/Caches/c00/data.bin");
        // Made by hand to get a folder and a file inside it as two safe findings, with the folder
        // first.
        Rulebook::Preset preset{Rulebook::PresetID::appCaches, {}};
        for (const auto& item : {folder, inside}) {
            preset.findings.push_back({item, Rulebook::PresetID::appCaches, Rulebook::Verdict::safe, "App cache", "", false});
        }
        PresetCard::collectSafeItems(*state, preset);
        // Collecting the folder already took the file along, so the walk must not add it a second
        // time. isCollected() is still true for the file, because it answers for what lies inside
        // a collected folder too.
        QCOMPARE(state->collector(), std::vector<FileNode::Ptr>{folder});
        QVERIFY(state->isCollected(inside));
    }

    void theCurrentFolderIsNotASafeItem() {
        QVERIFY(scanFindings(41, false));
        CleanupView view(*state);
        // Moves down one level at a time until c00 is the folder on show, which cannot be
        // collected.
        state->navigate(node("Library"));
        state->navigate(node("Library/Caches"));
        state->navigate(node("Library/Caches/c00"));
        auto* caches = cardOf(view, Rulebook::PresetID::appCaches);
        // 41 safe findings less the folder on show. The count must match what the click further
        // down really moves.
        QCOMPARE(caches->moveButton()->text(), QString("Move 40 Safe Items to Collector"));
        // Opens the card without going through its header; rows exist only while a card is open.
        view.toggle(int(Rulebook::PresetID::appCaches));
        auto* first = caches->rows().front();
        // c00 is the largest cache, so it has the first row.
        QCOMPARE(first->node(), node("Library/Caches/c00"));
        QVERIFY(!first->collectButton()->isEnabled());
        QVERIFY(caches->rows()[1]->collectButton()->isEnabled());
        caches->moveButton()->click();
        QCOMPARE(state->collector().size(), std::size_t(40));
        QVERIFY(!state->isCollected(node("Library/Caches/c00")));
    }

    void nothingCanBeCollectedWhileDeleting() {
        QVERIFY(scanFindings(3, false));
        CleanupView view(*state);
        view.toggle(int(Rulebook::PresetID::appCaches));
        // Something has to be in the collector for a deletion to start. c00 and c01 stay behind as
        // the rows whose buttons are checked.
        state->collect(node("Library/Caches/c02"));
        auto* caches = cardOf(view, Rulebook::PresetID::appCaches);
        // Set to the failing values, so a handler that never ran cannot let the test pass.
        bool seen = false, buttonShown = true, rowEnabled = true;
        // The check has to happen while the deletion is running, so it sits in the signal and
        // keeps its first sample. The slot is connected after the view was built, and Qt calls
        // slots in the order of connection.
        connect(&state->collecting(), &CollectorState::changed, this, [&] {
            if (!state->isDeleting() || seen) return;
            seen = true;
            buttonShown = !caches->moveButton()->isHidden();
            rowEnabled = false;
            for (auto* row : caches->rows()) rowEnabled = rowEnabled || row->collectButton()->isEnabled();
        });
        state->startDeletionCountdown(true);
        QTRY_VERIFY_WITH_TIMEOUT(seen, 20000);
        QVERIFY(!buttonShown);
        QVERIFY(!rowEnabled);
        // Waits for the end, so that cleanup() does not reset the world in the middle of a
        // deletion.
        QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
    }

    // The fourth case, safe and to check together, is covered by presetCardsShowTheirFindings.
    void theSummaryAndTheEmptyNote_data() {
        QTest::addColumn<int>("caches");
        QTest::addColumn<bool>("installer");
        QTest::newRow("nothing found") << 0 << false;
        QTest::newRow("all safe") << 2 << false;
        QTest::newRow("all to check") << 0 << true;
    }
    void theSummaryAndTheEmptyNote() {
        QFETCH(int, caches);
        QFETCH(bool, installer);
        QVERIFY(scanFindings(caches, installer));
        CleanupView view(*state);
        const bool found = caches > 0 || installer;
        QCOMPARE(view.showsEmptyNote(), !found);
        QCOMPARE(view.showsSummary(), found);
        // The duplicates card does not depend on findings and shows in all three cases.
        // isVisibleTo() is needed because the view itself is never shown.
        QVERIFY(view.duplicatesCard()->isVisibleTo(&view));
        if (!found) return;
        std::int64_t safe = 0;
        for (int i = 0; i < caches; ++i) safe += node(QString("Library/Caches/c%1").arg(i, 2, 10, QChar('0')))->size;
        QCOMPARE(view.safeLine(), bytes(safe)); // written even for 0
        // The second line appears only when there is something to check, while the safe line above
        // is there even when its sum is zero.
        QCOMPARE(view.restLine().isEmpty(), !installer);
        if (installer) QCOMPARE(view.restLine(), bytes(node("Downloads/setup.dmg")->size) + " more is worth a look first");
    }

    void aRowHoversItsNodeUntilAnotherTakesIt() {
        QVERIFY(scanFindings(2, true));
        CleanupView view(*state);
        view.toggle(int(Rulebook::PresetID::appCaches));
        auto* caches = cardOf(view, Rulebook::PresetID::appCaches);
        auto* first = caches->rows()[0];
        auto* second = caches->rows()[1];
        // Events are made and sent by hand, so the test decides their order without a real
        // pointer.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(first, &enter);
        QCOMPARE(state->hovered(), first->node());
        QApplication::sendEvent(second, &enter); // the second row's enter comes first
        // This late leave must not clear the hover: the first row may let go only of its own node,
        // and the second has already taken over.
        QApplication::sendEvent(first, &leave);
        QCOMPARE(state->hovered(), second->node());
        QApplication::sendEvent(second, &leave);
        QVERIFY(!state->hovered());

        // Exploring switches to the files tab and opens the folder that holds the item, not the
        // item itself, which is hovered there so it can be seen.
        first->exploreButton()->click();
        QCOMPARE(state->sidebarTab(), AppState::SidebarTab::files);
        QCOMPARE(state->current(), node("Library/Caches"));
        QCOMPARE(state->hovered(), first->node());
    }

    void aNameThatIsNotUtf8StaysBytes() {
        // In UTF-8 the byte E9 starts a longer sequence. With nothing after it the name is
        // invalid, though ext4-like file systems that store names as bytes accept it.
        const std::string name = "caf\xe9";
        QVERIFY(world.scan([&](const QString& home) {
            QDir().mkpath(home + "/Library/Caches");
            const std::string folder = home.toStdString() + "/Library/Caches/" + name;
            if (::mkdir(folder.c_str(), 0755) != 0) return false; // by bytes: Qt's names would repair them
            std::ofstream out(folder + "/data.bin", std::ios::binary);
            out << std::string(1'200'000, 'x');
            return bool(out);
        }));
        CleanupView view(*state);
        view.toggle(int(Rulebook::PresetID::appCaches));
        auto* row = cardOf(view, Rulebook::PresetID::appCaches)->rows().front();
        // The node keeps the raw bytes, which any later access to the file needs. Only the text on
        // screen is made readable.
        QCOMPARE(row->node()->name, name);
        QCOMPARE(row->findChild<TextLine*>("name")->text(), QString::fromUtf8("caf\u27E8E9\u27E9"));
        QCOMPARE(row->findChild<TextLine*>("location")->text(), QString("~/Library/Caches"));
    }

    // Open cards and sets belong to the page on screen: a tab away and back shows them closed.
    void leavingTheTabAndComingBackClosesCardsAndSets() {
        QVERIFY(world.scan([](const QString& home) {
            // Made once and written to both files, so the two are equal byte for byte and form one
            // duplicate set.
            const std::string copy = noise(1'200'000, 7);
            QDir().mkpath(home + "/Music");
            for (const char* name : {"/Music/a.mp3", "/Music/b.mp3"})
                std::ofstream((home + name).toStdString(), std::ios::binary) << copy;
            return writeFile(home + "/Library/Caches/c1/data.bin", 1'100'000) &&
                   writeFile(home + "/Downloads/setup.dmg", 1'300'000);
        }));
        // Set before the report is built, so its first page is already the cleanup page.
        state->setSidebarTab(AppState::SidebarTab::cleanup);
        ReportView report(*state);
        report.resize(1180, 900);
        report.show();
        QVERIFY(QTest::qWaitForWindowExposed(&report));
        // Asks the report each time, because changing the tab can put another page in place. The
        // cast gives null when the page is not a CleanupView.
        const auto page = [&] { return qobject_cast<CleanupView*>(report.pageWidget()); };
        QVERIFY(page());
        // Checks inside this lambda leave only the lambda when they fail, not the test around it;
        // the failure is still recorded.
        const auto open = [&](QAbstractButton* header) {
            QVERIFY(header);
            QTRY_VERIFY(header->isVisible()); // a new row shows once the event loop has turned
            // Aims near the left edge at mid-height, so the click lands on the header whatever its
            // width.
            QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(10, header->height() / 2));
        };
        open(cardOf(*page(), Rulebook::PresetID::appCaches)->header());
        open(cardOf(*page(), Rulebook::PresetID::installers)->header());
        QCOMPARE(page()->expanded().size(), std::size_t(2));
        DuplicatesCard* duplicates = page()->duplicatesCard();
        open(duplicates->findButton());
        // The search goes on in the background, so the test turns the event loop until it reports
        // done, for up to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(state->duplicates().phase().step, DuplicateSearch::Phase::Step::done, 30000);
        QCOMPARE(duplicates->setHeaders().size(), std::size_t(1));
        open(duplicates->setHeaders().front());
        QCOMPARE(duplicates->expanded().size(), std::size_t(1));
        QCOMPARE(duplicates->copyRows().size(), std::size_t(2));

        // Each round ends by opening one card and one set again, so the second tab also has
        // something to close.
        for (const auto away : {AppState::SidebarTab::files, AppState::SidebarTab::assistant}) {
            state->setSidebarTab(away);
            state->setSidebarTab(AppState::SidebarTab::cleanup);
            QVERIFY(page());
            QVERIFY(page()->expanded().empty());
            QVERIFY(cardOf(*page(), Rulebook::PresetID::appCaches)->rows().empty());
            QVERIFY(!cardOf(*page(), Rulebook::PresetID::installers)->isExpanded());
            // The search's result stays; only its sets are closed.
            QCOMPARE(page()->duplicatesCard()->setHeaders().size(), std::size_t(1));
            QVERIFY(page()->duplicatesCard()->expanded().empty());
            QVERIFY(page()->duplicatesCard()->copyRows().empty());
            open(cardOf(*page(), Rulebook::PresetID::appCaches)->header());
            open(page()->duplicatesCard()->setHeaders().front());
        }
        // Changes while the page stays do not close anything.
        state->setHovered(node("Music"));
        QCOMPARE(page()->expanded().size(), std::size_t(1));
        QCOMPARE(page()->duplicatesCard()->expanded().size(), std::size_t(1));
    }

    void paintsAtEverySize() {
        QVERIFY(scanFindings(41, true));
        CleanupView view(*state);
        // Open cards put many more texts on the page, and long names and paths are the ones likely
        // to run over.
        view.toggle(int(Rulebook::PresetID::appCaches));
        view.toggle(int(Rulebook::PresetID::installers));
        // Every text that shows is cut to its box with an ellipsis, none runs past it; in a view
        // too small for a card, none is in sight at all.
        for (const QSize size : {QSize(0, 0), QSize(3, 3), QSize(240, 200)}) {
            rendered(view, size);
            const bool tiny = size.width() < 10;
            int texts = 0;
            int inSight = 0;
            // Skips texts that are hidden by the page itself. The half pixel allows for advances
            // being fractions while widget widths are whole numbers.
            const auto check = [&](QWidget* text, double advance) {
                if (!text->isVisibleTo(&view)) return;
                ++texts;
                QVERIFY2(advance <= text->width() + 0.5, qPrintable(text->objectName()));
                // Mapped to the viewport, since a text can lie in the scrolled content and yet be
                // out of sight.
                const QRect shown(text->mapTo(view.viewport(), QPoint()), text->size());
                inSight += shown.intersects(view.viewport()->rect());
            };
            // Measures shownText(), what is left after cutting, because the full text may well be
            // wider than the line.
            for (auto* line : view.findChildren<TextLine*>()) {
                if (!line->text().isEmpty()) check(line, QFontMetricsF(line->font()).horizontalAdvance(line->shownText()));
            }
            // A label that wraps is left out: its whole text measured on one line says nothing
            // about whether it fits.
            for (auto* label : view.findChildren<QLabel*>()) {
                if (!label->text().isEmpty() && !label->wordWrap())
                    check(label, QFontMetricsF(label->font()).horizontalAdvance(label->text()));
            }
            // Makes sure the loops really measured something; with no texts found, the width
            // checks would pass without testing anything.
            QVERIFY(texts > 20);
            if (tiny) QCOMPARE(inSight, 0);
            else QVERIFY(inSight > 0);
        }
        QVERIFY(keepShot(view, QSize(900, 1400), "cleanup-cards-open.png"));
    }
};

QTEST_MAIN(CleanupViewTests)
#include "CleanupViewTests.moc"
