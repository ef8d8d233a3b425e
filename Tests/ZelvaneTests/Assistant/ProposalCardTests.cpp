/*
 * Checks a card that lists proposed items, each with a risk badge, an optional reason and a button
 * that moves it to the collector. Tests scan a small home written to disk, build a proposal from
 * its nodes, then act through the card's buttons or directly on AppState. Card and state are
 * compared both ways: a click must reach the collector, and a change in the state must show on a
 * card that already exists. init() scans and cleanup() resets around each test, so nodes belong to
 * one test only.
 */
#include "Zelvane/Assistant/ProposalCard.h"
#include "Zelvane/Services/PreviewPanel.h"
#include "Zelvane/Services/QuickLook.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/UI/WrappingText.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "Fixtures/ScannedHome.h"
#include "Fixtures/ViewFixtures.h"
#include "Fixtures/ViewShots.h"

#include <QPushButton>
#include <QtTest>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

QString bytes(std::int64_t count) { return QString::fromStdString(Format::bytes(count)); }

// The defaults let a test name just a path: {"Downloads/old.zip"} is a safe item with a reason. A
// test that wants no reason must pass an empty one.
struct Proposed {
    QString relative;
    std::string risk = "safe";
    std::string reason = "Rebuilt when needed.";
};

} // namespace

class ProposalCardTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    // An alias of the pointer itself, so it follows whatever world holds after a scan or reset.
    // world has to be declared first, because the reference is bound to its member.
    std::unique_ptr<AppState>& state = world.state;

    FileNode::Ptr node(const QString& relative) { return world.node(relative); }

    // Items keep the order given, and tests rely on that when they index rows().
    DiskTools::Proposal proposal(const std::vector<Proposed>& items, std::string summary = "Old downloads and caches.") {
        DiskTools::Proposal made{QUuid::createUuid(), std::move(summary), {}};
        for (const auto& item : items) {
            // The path must exist in the scanned home, as the node found is used at once to record
            // its present path.
            const auto found = node(item.relative);
            made.items.push_back({QUuid::createUuid(), found, *found->path(), item.reason, item.risk});
        }
        return made;
    }

    // node_modules holds two files, 1.5 MB and 1 MB, so a test can propose the folder together
    // with a file inside it.
    bool scanHome() {
        return world.scan([](const QString& home) {
            return writeFile(home + "/Downloads/setup.dmg", 3'000'000) && writeFile(home + "/Downloads/old.zip", 2'000'000) &&
                   writeFile(home + "/Downloads/keep.txt", 10'000) &&
                   writeFile(home + "/Projects/app/node_modules/lib/index.js", 1'500'000) &&
                   writeFile(home + "/Projects/app/node_modules/big.bin", 1'000'000) &&
                   writeFile(home + "/Projects/app/main.c", 5'000);
        });
    }

    std::vector<FileNode::Ptr> collected() const { return state->collector(); }

private slots:
    void initTestCase() {
        Theme::apply();
        Typography::apply();
    }
    // Runs before each test function and each data row. Tests collect items and even delete files,
    // so none may inherit another's tree.
    void init() { QVERIFY(scanHome()); }
    void cleanup() { world.reset(); }

    void oneItem() {
        ProposalCard card(*state, proposal({{"Downloads/setup.dmg", "safe", ""}}, ""));
        card.resize(330, card.heightForWidth(330));
        QCOMPARE(card.rows().size(), std::size_t(1));
        // isHidden() is asked instead of isVisible() because the card is never shown here:
        // isVisible() would be false for its children whatever the card decided. With a single
        // item, the row's own button is enough.
        QVERIFY(card.moveAllButton()->isHidden());
        // An empty summary makes no widget at all, so the accessor returns null.
        QVERIFY(!card.summary());
        const auto* row = card.rows().front();
        QCOMPARE(row->badgeText(), QString("SAFE"));
        QCOMPARE(row->name(), QString("setup.dmg"));
        QCOMPARE(row->size(), bytes(node("Downloads/setup.dmg")->size));
        QCOMPARE(row->pathLine(), QString("~/Downloads/setup.dmg"));
        QVERIFY(row->findChildren<WrappingText*>().empty()); // no reason, no placeholder
        QVERIFY(!row->showsCollected());
        QVERIFY(row->collectButton()->isEnabled());
        QCOMPARE(row->collectButton()->toolTip(), QString("Move to Collector"));
        QCOMPARE(card.totalText(), bytes(node("Downloads/setup.dmg")->size));

        row->collectButton()->click();
        // Pointer equality: the collector holds the very node the row was made from, not a second
        // one for the same path.
        QCOMPARE(collected(), std::vector<FileNode::Ptr>{row->item().node});
        QVERIFY(row->showsCollected());
        QVERIFY(row->collectButton()->isHidden());
        // The row stays, with its recorded path and the node's own name and size.
        QCOMPARE(row->pathLine(), QString("~/Downloads/setup.dmg"));
        QCOMPARE(row->name(), QString("setup.dmg"));

        // The menu works on the node's present path.
        QCOMPARE(ProposalCard::Row::menuTitles(), (QStringList{"Show in File Manager", "Preview"}));
        // The preview goes to the shared QuickLook, so its address tells which file was asked for.
        row->preview();
        QCOMPARE(QuickLook::shared().url(), QUrl::fromLocalFile(world.home + "/Downloads/setup.dmg"));
    }

    void threeItemsOneCollected() {
        ProposalCard card(*state, proposal({{"Downloads/setup.dmg"}, {"Downloads/old.zip", "caution", "An archive; look inside first."},
                                            {"Projects/app/node_modules", "safe", "Reinstalled by npm."}}));
        // Collected behind the card's back, after it was built, so the row and the button's count
        // must follow the state.
        state->collect(node("Downloads/old.zip"));
        // The archive is already in the collector, so its size is read from the row's own item
        // instead of being looked up in the tree.
        const std::int64_t all = node("Downloads/setup.dmg")->size + card.rows()[1]->item().node->size +
                                 node("Projects/app/node_modules")->size;
        QCOMPARE(card.totalText(), bytes(all));
        // The risk "caution" reads CHECK on the badge, as "safe" reads SAFE.
        QCOMPARE(card.rows()[1]->badgeText(), QString("CHECK"));
        QVERIFY(card.rows()[1]->showsCollected());
        QVERIFY(!card.moveAllButton()->isHidden());
        // Two of three, because the archive is already collected.
        QCOMPARE(card.moveAllButton()->text(), QString("Move All 2 to Collector"));
        QCOMPARE(card.summary()->text(), QString("Old downloads and caches."));

        card.moveAllButton()->click();
        QCOMPARE(collected().size(), std::size_t(3));
        // Index 0 is the archive collected by hand; the button appends the other two after it.
        QCOMPARE(collected()[1], card.rows()[0]->item().node); // in the proposal's order
        QCOMPARE(collected()[2], card.rows()[2]->item().node);
        QVERIFY(card.moveAllButton()->isHidden());
        for (const auto* row : card.rows()) QVERIFY(row->showsCollected());
        QCOMPARE(card.totalText(), bytes(all)); // the header does not change
    }

    void aFolderAndAFileInsideIt_data() {
        QTest::addColumn<bool>("folderFirst");
        QTest::newRow("folder first") << true;
        QTest::newRow("file first") << false;
    }
    void aFolderAndAFileInsideIt() {
        QFETCH(bool, folderFirst);
        const Proposed folder{"Projects/app/node_modules"}, file{"Projects/app/node_modules/big.bin"};
        ProposalCard card(*state, folderFirst ? proposal({folder, file}) : proposal({file, folder}));
        const auto folderNode = node(folder.relative);
        // The total is a plain sum over the rows: about 2.5 MB for the folder plus 1 MB for the
        // file gives 3.5 MB, though the file lies inside the folder.
        QCOMPARE(card.totalText(), bytes(folderNode->size + node(file.relative)->size)); // counted twice
        QCOMPARE(card.moveAllButton()->text(), QString("Move All 2 to Collector"));

        card.moveAllButton()->click();
        // The file goes with its folder, once: folder first, the walk skips it; file first, the
        // folder takes it back out of the collector.
        QCOMPARE(collected(), std::vector<FileNode::Ptr>{folderNode});
        // The file's row counts as collected through its folder, even though the collector lists
        // only the folder.
        for (const auto* row : card.rows()) QVERIFY(row->showsCollected());
        QVERIFY(card.moveAllButton()->isHidden());
    }

    void nothingIsOfferedWhileDeleting() {
        ProposalCard card(*state, proposal({{"Downloads/setup.dmg"}, {"Downloads/old.zip"}, {"Downloads/keep.txt"}}));
        // Gives the deletion something to work on and leaves two rows uncollected, whose buttons
        // can be checked.
        state->collect(node("Downloads/keep.txt"));
        // Each flag starts at the value that fails the test, so the checks cannot pass unless the
        // handler below has run.
        bool seen = false, buttonShown = true, anyEnabled = true;
        // Deleting is a passing state that a check after the fact could miss, so it is sampled
        // inside the signal. Qt calls slots in the order they were connected, and this one is
        // connected after the card was built. Only the first sample during deletion is kept.
        connect(&state->collecting(), &CollectorState::changed, this, [&] {
            if (!state->isDeleting() || seen) return;
            seen = true;
            buttonShown = !card.moveAllButton()->isHidden();
            anyEnabled = false;
            for (const auto* row : card.rows()) anyEnabled = anyEnabled || row->collectButton()->isEnabled();
        });
        state->startDeletionCountdown(true);
        // The wait turns the event loop, on which the countdown and the deletion move forward.
        QTRY_VERIFY_WITH_TIMEOUT(seen, 20000);
        QVERIFY(!buttonShown);
        QVERIFY(!anyEnabled);
        // Deletion must be over before cleanup() resets the world.
        QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
        // Deleted: its row stays, with the check of an item that left.
        QVERIFY(!QFile::exists(world.home + "/Downloads/keep.txt"));
        QCOMPARE(card.rows().size(), std::size_t(3));
    }

    void tinySizesPaint() {
        ProposalCard card(*state, proposal({{"Downloads/setup.dmg"}, {"Projects/app/node_modules", "caution", "Long reason."}}));
        // Counts ink only inside the first row. Its rectangle is mapped to the card's coordinates
        // because the image shows the whole card.
        const auto shownOfFirstRow = [&](const QImage& image) {
            const QWidget* row = card.rows().front();
            return inkIn(image, QRect(row->mapTo(&card, QPoint()), row->size()), Theme::background());
        };
        const QSize natural(326, card.heightForWidth(326));
        const QImage before = rendered(card, natural);
        QVERIFY(shownOfFirstRow(before) > 30);
        // The images are dropped: what matters is that painting at no size or hardly any goes
        // through, and that it leaves nothing behind for the comparison at the end.
        for (const QSize tiny : {QSize(0, 0), QSize(1, 1), QSize(40, 12)}) rendered(card, tiny);
        // Narrow, the first row still shows its badge and name.
        QVERIFY(shownOfFirstRow(rendered(card, QSize(120, 900))) > 30);
        // Back at its size, it paints what it painted before the small sizes.
        QCOMPARE(rendered(card, natural), before);
    }

    // A collect button that cannot collect looks it: its symbol fades well below the enabled
    // one's, and a click on it collects nothing.
    void aDisabledCollectButtonLooksDisabled() {
        ProposalCard card(*state, proposal({{"Projects/app"}, {"Downloads/setup.dmg"}}));
        card.resize(360, card.heightForWidth(360));
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // Goes down one level at a time. Showing Projects/app is what disables the first row's
        // button.
        state->navigate(node("Projects"));
        state->navigate(node("Projects/app"));
        QPushButton* disabled = card.rows()[0]->collectButton();
        QPushButton* enabled = card.rows()[1]->collectButton();
        QVERIFY(!disabled->isEnabled() && enabled->isEnabled());
        const QColor backdrop = Theme::background();
        // Paints the button over the backdrop and takes the lightness of its strongest mark, so a
        // faded symbol gives a value nearer to the backdrop's.
        const auto ink = [&](QPushButton* button) { return strongestInk(overBackdrop(*button, backdrop), backdrop).lightness(); };
        const int lit = ink(enabled);
        const int faded = ink(disabled);
        // The contrast must at least halve. With a backdrop of 30 and an enabled symbol of 230,
        // the disabled one may reach 130. The differences are signed, as the symbol is expected to
        // be lighter than the backdrop.
        QVERIFY2(faded - backdrop.lightness() <= (lit - backdrop.lightness()) / 2,
                 qPrintable(QString("enabled %1, disabled %2").arg(lit).arg(faded)));
        QTest::mouseClick(disabled, Qt::LeftButton);
        QVERIFY(collected().empty());
    }

    void theShownFolderAndItsAncestorsAreNotOffered() {
        ProposalCard card(*state, proposal({{"Projects/app"}, {"Projects/app/node_modules"}, {"Downloads/setup.dmg"},
                                            {"Downloads/old.zip"}}));
        QCOMPARE(card.moveAllButton()->text(), QString("Move All 4 to Collector"));
        state->navigate(node("Projects"));
        state->navigate(node("Projects/app"));
        QVERIFY(!card.rows()[0]->collectButton()->isEnabled()); // the folder shown
        QVERIFY(card.rows()[1]->collectButton()->isEnabled());
        // Only the folder on show drops out. What lies inside it can still be collected, so three
        // of four remain.
        QCOMPARE(card.moveAllButton()->text(), QString("Move All 3 to Collector"));
        state->navigate(node("Projects/app/node_modules"));
        QVERIFY(!card.rows()[0]->collectButton()->isEnabled()); // an ancestor of it
        QVERIFY(!card.rows()[1]->collectButton()->isEnabled());
        QCOMPARE(card.moveAllButton()->text(), QString("Move All 2 to Collector"));
        card.moveAllButton()->click();
        // The button passes over the two rows that are not offered and keeps the proposal's order
        // for the rest.
        QCOMPARE(collected(), (std::vector<FileNode::Ptr>{card.rows()[2]->item().node, card.rows()[3]->item().node}));
        // Two rows are still uncollected, but neither can be collected now, so there is nothing
        // left to offer.
        QVERIFY(card.moveAllButton()->isHidden());
        QVERIFY(!card.rows()[0]->showsCollected());

        card.resize(326, card.heightForWidth(326));
        QVERIFY(keepShot(card, card.size(), "proposal-card.png"));
    }
};

QTEST_MAIN(ProposalCardTests)
#include "ProposalCardTests.moc"
