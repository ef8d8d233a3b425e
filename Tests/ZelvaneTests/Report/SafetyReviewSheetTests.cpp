// The safety review sheet over a real scan: its rows and title, "Keep It", "Cancel", the
// closing rule and the origin line.
#include "Zelvane/Report/CollectedItemList.h"
#include "Zelvane/Report/CollectorPanel.h"
#include "Zelvane/Report/CollectorView.h"
#include "Zelvane/Report/ReportView.h"
#include "Zelvane/Report/SafetyReviewSheet.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Card.h"
#include "Zelvane/UI/ScreenText.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "Zelvane/Visualization/NodeMenu.h"
#include "Fixtures/AppFixtures.h"
#include "Fixtures/ReportWindow.h"
#include "Fixtures/ScannedHome.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScrollArea>
#include <QtTest>

using namespace zelvane;
using namespace zelvane::fixtures;

// Takes the review sheet through the path a user takes: a small home is written to disk and
// scanned, items are collected, deletion is asked for, and the sheet built on the same AppState is
// read and clicked. The state is the shared centre: the sheet's buttons change its collector,
// review and countdown, and the sheet in turn follows changes made elsewhere. init() gives every
// test a fresh scan and cleanup() stops a countdown before that world goes. Tests that need other
// folders scan again themselves and must empty the node map first. The last ones go through the
// whole report window, to show that its own Delete button opens the review.
class SafetyReviewSheetTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    // These are references to the members of world, not copies, so a pointer that a new scan
    // replaces is seen here too. They need world to be declared above them, since members are
    // initialised in the order of declaration.
    const QString& home = world.home;
    std::unique_ptr<AppState>& state = world.state;
    ScanSession*& session = world.session;

    std::map<QString, FileNode::Ptr> nodes; // looked up once, before anything leaves the tree

    // Finds a path below the home and remembers the node, so a test can still name an item once
    // collecting has taken it out of the tree. A miss stays null in the map and is looked up again
    // at the next call. The map serves one tree and must be cleared before another scan.
    FileNode::Ptr node(const QString& relative) {
        // A reference into the map: the assignment below is what stores the node.
        auto& found = nodes[relative];
        if (!found) found = session->root()->node((home + "/" + relative).toStdString());
        return found;
    }

    // Collects everything named and asks to delete, which opens the review for flagged items.
    void collectAndDelete(const QStringList& relatives) {
        for (const QString& relative : relatives) state->collect(node(relative));
        state->startDeletionCountdown(false);
    }

private slots:
    void initTestCase() {
        Theme::apply();
        Typography::apply();
    }
    void init() {
        // The nodes of the last test belong to a tree that is gone; a path still found here would
        // hand the new state an item it does not know.
        nodes.clear();
        QVERIFY(world.scan([](const QString& home) {
            // Whole personal folders and a section of the Library are to be checked; an app's
            // cache is safe; a folder of one's own is unknown.
            return writeFile(home + "/Downloads/a.bin", 100'000) && writeFile(home + "/Pictures/p.jpg", 100'000) &&
                   writeFile(home + "/Music/m.mp3", 100'000) && writeFile(home + "/Library/Oddities/x.dat", 100'000) &&
                   writeFile(home + "/Library/Caches/com.example.app/cache.db", 100'000) &&
                   writeFile(home + "/Projects/notes.txt", 100'000);
        }));
    }
    // Runs after a failed test as well, so a countdown that a test left going is stopped while its
    // state still exists.
    void cleanup() {
        if (state) state->cancelDeletionCountdown();
        world.reset();
    }

    void titles() {
        QCOMPARE(SafetyReviewSheet::title(1), QString("Check this item before deleting"));
        QCOMPARE(SafetyReviewSheet::title(3), QString("Check these 3 items before deleting"));
        // Zero takes the plural, and it does appear on screen: the title stands so once the last
        // flagged item is kept while others remain collected.
        QCOMPARE(SafetyReviewSheet::title(0), QString("Check these 0 items before deleting"));
    }

    void oneFlaggedAmongFive() {
        // Three items go in and one row comes out: Downloads is flagged, while the cache is safe
        // and the notes are merely unknown, which alone earns no row.
        collectAndDelete({"Downloads", "Library/Caches/com.example.app", "Projects/notes.txt"});
        QVERIFY(state->safetyReview());
        SafetyReviewSheet sheet(*state);
        QCOMPARE(sheet.shownRows().size(), std::size_t(1));
        QCOMPARE(sheet.shownTitle(), QString("Check this item before deleting"));
        QCOMPARE(sheet.confirmButton()->text(), QString("Delete Anyway"));
        QVERIFY(sheet.confirmButton()->isEnabled());
    }

    void threeFlaggedThenCancel() {
        collectAndDelete({"Downloads", "Pictures", "Library/Oddities", "Projects/notes.txt"});
        SafetyReviewSheet sheet(*state);
        QCOMPARE(sheet.shownTitle(), QString("Check these 3 items before deleting"));
        // Cancel ends the review but leaves the collector as it was: all four items stay, the
        // three flagged and the notes.
        sheet.cancelButton()->click();
        QVERIFY(!state->safetyReview());
        QCOMPARE(state->collector().size(), std::size_t(4));
        // Asking again shows the same review again.
        state->startDeletionCountdown(false);
        QVERIFY(state->safetyReview());
        // rows() works from the state alone, so the count does not depend on the sheet that was
        // cancelled above.
        QCOMPARE(SafetyReviewSheet::rows(*state).size(), std::size_t(3));
        QVERIFY(!state->countdown());
    }

    void keepingTheOnlyFlaggedItemWithOthersLeft() {
        collectAndDelete({"Downloads", "Library/Caches/com.example.app", "Projects/notes.txt"});
        SafetyReviewSheet sheet(*state);
        sheet.show();
        // Downloads has left the tree by now; the node comes from the map that collectAndDelete()
        // filled.
        const auto downloads = node("Downloads");
        QVERIFY(sheet.keepButton(downloads));
        sheet.keepButton(downloads)->click();
        QVERIFY(!state->isCollected(downloads));
        // Two items are still collected, so there is still something to confirm. With no flagged
        // row left the button drops its "Anyway" but stays enabled.
        QVERIFY(state->safetyReview()); // the sheet stays open
        QCOMPARE(sheet.shownRows().size(), std::size_t(0));
        QCOMPARE(sheet.shownTitle(), QString("Check these 0 items before deleting"));
        QCOMPARE(sheet.confirmButton()->text(), QString("Delete"));
        QVERIFY(sheet.confirmButton()->isEnabled());
        // Confirming ends the review, starts the countdown at 5 and hides the sheet.
        sheet.confirmButton()->click();
        QVERIFY(!state->safetyReview());
        QCOMPARE(state->countdown(), std::optional<int>(5));
        QVERIFY(!sheet.isVisible());
    }

    void keepingTheOnlyItemClosesTheSheet() {
        collectAndDelete({"Pictures"});
        SafetyReviewSheet sheet(*state);
        sheet.show();
        // The counterpart of the test above: here the kept item was the whole collector, so
        // nothing is left to delete and the review ends without a countdown.
        sheet.keepButton(node("Pictures"))->click();
        QVERIFY(state->collector().empty());
        QVERIFY(!state->safetyReview());
        QVERIFY(!sheet.isVisible());
        QVERIFY(!state->countdown());
    }

    // The line on what raised no concern speaks of the other collected items: it shows only
    // while there are some, and goes when the last of them leaves.
    void theLineOnOtherItemsNeedsOtherItems() {
        const struct {
            const char* name;
            QStringList collected;
            bool shown;
        } cases[] = {
            {"only flagged items", {"Downloads", "Pictures"}, false},
            {"one flagged item alone", {"Pictures"}, false},
            {"a flagged item and a safe one", {"Pictures", "Library/Caches/com.example.app"}, true},
            {"a flagged item and an unknown one", {"Downloads", "Projects/notes.txt"}, true},
        };
        for (const auto& c : cases) {
            // Loops over a copy, because uncollect() takes items out of the very list being
            // walked. Within this loop the variable hides the helper node().
            for (const auto& node : std::vector<FileNode::Ptr>(state->collector())) state->uncollect(node);
            collectAndDelete(c.collected);
            QVERIFY2(state->safetyReview(), c.name);
            SafetyReviewSheet sheet(*state);
            // The case name goes with each check, since a bare failure in a loop would not tell
            // which case it was.
            QVERIFY2(sheet.speaksOfOthers() == c.shown, c.name);
            // Closes the review without a click, so that the next case has to open its own. The
            // items stay collected until the loop clears them.
            state->setSafetyReview(std::nullopt);
        }

        // Both are still collected from the last case, with the review closed; asking once more
        // opens it again.
        collectAndDelete({"Downloads", "Projects/notes.txt"});
        SafetyReviewSheet sheet(*state);
        sheet.show();
        QVERIFY(sheet.speaksOfOthers());
        // With the notes gone only Downloads remains, which is flagged: the review stays open, but
        // there are no other items to speak of.
        state->uncollect(node("Projects/notes.txt"));
        QVERIFY(state->safetyReview());
        QVERIFY(!sheet.speaksOfOthers());
    }

    void anItemTakenOutElsewhereLeavesTheRows() {
        collectAndDelete({"Downloads", "Pictures"});
        SafetyReviewSheet sheet(*state);
        QCOMPARE(sheet.shownRows().size(), std::size_t(2));
        // The change goes through the state and not through the sheet's buttons; the sheet has to
        // notice it by itself, even though it was not shown.
        state->uncollect(node("Pictures"));
        QCOMPARE(sheet.shownRows().size(), std::size_t(1));
        QCOMPARE(sheet.shownTitle(), QString("Check this item before deleting"));
    }

    void paintsTheSheet() {
        collectAndDelete({"Downloads", "Pictures", "Library/Oddities", "Projects/notes.txt"});
        SafetyReviewSheet sheet(*state);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QImage picture = sheet.grab().toImage();
        // An image counts device pixels and the sheet's width is in points, so the two agree at a
        // device pixel ratio of 1.
        QCOMPARE(picture.width(), SafetyReviewSheet::width);
        // The picture is written only when the variable names a folder; an ordinary run leaves no
        // file behind.
        if (const QString shots = qEnvironmentVariable("ZELVANE_SHOTS"); !shots.isEmpty()) {
            picture.save(shots + "/safety-review.png");
        }
    }

    // Each size follows its name at 6 points rather than keeping to the far end of the row, and
    // the rows lie on the sheet itself: no darker band between them or under the last one.
    void sizesFollowTheNamesOnTheSheetsOwnBackground() {
        collectAndDelete({"Downloads", "Pictures", "Projects/notes.txt"});
        SafetyReviewSheet sheet(*state);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Lets pending layout work finish, so the positions measured below are the final ones.
        QCoreApplication::processEvents();
        // Both rows' items are of one size: each size is looked for in its name's own row.
        const auto shown = [](const QWidget* within, const QString& text) -> TextLine* {
            for (TextLine* line : within->findChildren<TextLine*>()) {
                // The search also returns lines that are hidden, and their positions would say
                // nothing about the row on screen.
                if (line->text() == text && line->isVisible()) return line;
            }
            return nullptr;
        };
        for (const QString relative : {"Downloads", "Pictures"}) {
            const FileNode::Ptr item = node(relative);
            TextLine* name = shown(&sheet, ScreenText::name(item->name));
            QVERIFY(name);
            // Starts from the name's parent: both sizes print the same text, and a search of the
            // whole sheet could return the other row's.
            TextLine* size = shown(name->parentWidget(), ScreenText::bytes(item->size));
            QVERIFY(size);
            // Measures where the text ends, not the widget, which may be wider than its text. A
            // name that starts at 60 and runs 70 wide ends at 130; a size that starts at 136 then
            // leaves a gap of 6.
            const double nameEnd = name->mapTo(&sheet, QPoint()).x() + QFontMetricsF(name->font()).horizontalAdvance(name->text());
            const double gap = size->mapTo(&sheet, QPoint()).x() - nameEnd;
            // Widget positions are whole points while text widths are fractions, so the gap is
            // given a range around 6.
            QVERIFY2(gap >= 5 && gap <= 8, qPrintable(relative + ": " + QString::number(gap)));
        }

        const QImage image = sheet.grab().toImage();
        // A spot by the corner, outside the rows, stands for the sheet's own background.
        const QColor sheetColour = image.pixelColor(4, 4);
        const auto same = [&](QPoint at) {
            const QColor pixel = image.pixelColor(at);
            // Allows each channel a difference of 2, so a slight rounding in painting does not
            // count as a darker band.
            return std::abs(pixel.red() - sheetColour.red()) <= 2 && std::abs(pixel.green() - sheetColour.green()) <= 2 &&
                   std::abs(pixel.blue() - sheetColour.blue()) <= 2;
        };
        auto cards = sheet.findChildren<Card*>();
        // Only visible cards count as rows; two remain, as the notes are not flagged.
        cards.removeIf([](const Card* card) { return !card->isVisible(); });
        QCOMPARE(cards.size(), qsizetype(2));
        // The order of findChildren() need not be the order on screen, and below cards[0] has to
        // be the upper row.
        std::sort(cards.begin(), cards.end(), [&](Card* a, Card* b) { return a->mapTo(&sheet, QPoint()).y() < b->mapTo(&sheet, QPoint()).y(); });
        // Three points below the upper card: one at y 100 that is 60 high covers 100 to 159, and
        // the probe lands at 163.
        const QPoint between = cards[0]->mapTo(&sheet, QPoint(cards[0]->width() / 2, cards[0]->height() + 3));
        QVERIFY2(same(between), qPrintable(image.pixelColor(between).name() + " on " + sheetColour.name()));
        const QScrollArea* scroll = sheet.findChild<QScrollArea*>();
        const QPoint scrollEnd = scroll->mapTo(&sheet, QPoint(scroll->width() / 2, scroll->height() - 1));
        const QPoint lastEnd = cards[1]->mapTo(&sheet, QPoint(cards[1]->width() / 2, cards[1]->height()));
        // The last line of the list can be compared only if the last card ends above it. A card
        // that covers up to 299 gives 300 here; with the list's last line at 299 that pixel is the
        // card's own, and the check is skipped.
        if (lastEnd.y() <= scrollEnd.y()) QVERIFY2(same(scrollEnd), qPrintable(image.pixelColor(scrollEnd).name()));
    }

    // What the check weighs besides the item changes while the rows show: an app that starts
    // is open now. The rows of the panel and of the review read their verdicts again.
    void verdictsFollowTheAppsThatRun() {
        // This test replaces the world that init() scanned, so its nodes have to go first.
        nodes.clear();
        QVERIFY(world.scan(
            [](const QString& home) {
                const QString contents = home + "/Applications/Tool.app/Contents";
                // Opening a file for writing does not create its folders, so they are made first.
                QDir().mkpath(contents + "/MacOS");
                QFile plist(contents + "/Info.plist");
                if (!plist.open(QIODevice::WriteOnly)) return false;
                plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>CFBundleIdentifier</key><string>org.example.tool</string>"
                            "<key>CFBundleName</key><string>Tool</string></dict></plist>\n");
                // Closed before the scan, so that the text is on disk and not in a buffer.
                plist.close();
                // A copy of a real program, so that something can truly run from inside the
                // bundle; the copy keeps the permission to execute.
                return QFile::copy("/bin/sleep", contents + "/MacOS/tool") && writeFile(home + "/Projects/notes.txt", 1000);
            },
            [](AppState::Environment& machine) { machine.loadInstalledApps = true; }));
        // The list of installed apps arrives some time after the scan, and the app has to be known
        // before its verdict is read.
        QTRY_VERIFY_WITH_TIMEOUT(!state->sourceList().installedApps().empty(), 10000);
        const auto app = node("Applications/Tool.app");
        QVERIFY(app);
        CollectorPanel panel(*state);
        panel.resize(CollectorPanel::width, 500);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        collectAndDelete({"Applications/Tool.app", "Projects/notes.txt"});
        SafetyReviewSheet sheet(*state);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(sheet.shownRows() == std::vector<FileNode::Ptr>{app});

        auto* list = panel.findChild<CollectedItemList*>();
        QVERIFY(list);
        // Gives the report of the app's row in the panel, or nothing when the panel has no such
        // row.
        const auto rowReport = [&]() -> std::optional<SafetyReport> {
            for (const CollectedItemRow& row : list->rows().rows())
                if (row.node() == app) return row.report();
            return std::nullopt;
        };
        const QString open = "Tool is open. Quit it before removing it.";
        const auto rowSaysOpen = [&] {
            const auto report = rowReport();
            // A missing row also answers false here, which is why the presence of the report is
            // checked on its own before the first "not open".
            return report && std::find(report->reasons.begin(), report->reasons.end(), open.toStdString()) != report->reasons.end();
        };
        const auto sheetSaysOpen = [&] {
            for (QLabel* label : sheet.findChildren<QLabel*>())
                if (label->isVisible() && label->text() == open) return true;
            return false;
        };
        QVERIFY(rowReport());
        QVERIFY(!rowSaysOpen());
        QVERIFY(!sheetSaysOpen());

        QProcess tool;
        // The program sleeps for 30 seconds: longer than the two waits of up to 10 seconds that
        // follow, so it cannot end by itself while they look for it.
        tool.start(home + "/Applications/Tool.app/Contents/MacOS/tool", {"30"});
        QVERIFY(tool.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(rowSaysOpen(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sheetSaysOpen(), 10000);
        tool.kill();
        // Waits until the process has really ended; until then the app would rightly still count
        // as open.
        tool.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(!rowSaysOpen(), 10000);
    }

    // The list is as tall as its rows, wrapped reasons included: the sheet ends at the last
    // row, the buttons and the margins, with no blank space between them.
    void theSheetEndsAtItsLastRow() {
        collectAndDelete({"Downloads", "Pictures", "Music"});
        SafetyReviewSheet sheet(*state);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCoreApplication::processEvents();
        auto cards = sheet.findChildren<Card*>();
        cards.removeIf([](const Card* card) { return !card->isVisible(); });
        QCOMPARE(cards.size(), qsizetype(3));
        int lastBottom = 0;
        // Takes the lowest bottom edge of all cards, so their order does not matter.
        for (const Card* card : cards) lastBottom = std::max(lastBottom, card->mapTo(&sheet, QPoint(0, card->height())).y());
        const QScrollArea* scroll = sheet.findChild<QScrollArea*>();
        const int scrollBottom = scroll->mapTo(&sheet, QPoint(0, scroll->height())).y();
        QVERIFY2(lastBottom <= scrollBottom, qPrintable(QString("rows end at %1, the list at %2").arg(lastBottom).arg(scrollBottom)));
        // The check above catches rows cut off by the list and reports both numbers; this one also
        // rules out blank space below them.
        QCOMPARE(scrollBottom, lastBottom);
        const int confirmTop = sheet.confirmButton()->mapTo(&sheet, QPoint()).y();
        // Rows that end at 320 allow the button to start at 336 at the latest; 337 would fail.
        QVERIFY2(confirmTop - lastBottom <= 14 + 2, qPrintable(QString("%1 points under the last row").arg(confirmTop - lastBottom)));
        const int confirmBottom = sheet.confirmButton()->mapTo(&sheet, QPoint(0, sheet.confirmButton()->height())).y();
        QVERIFY2(sheet.height() - confirmBottom <= 22 + 2, qPrintable(QString("%1 points under the buttons").arg(sheet.height() - confirmBottom)));
    }

    // In the window: the folders every app keeps its files in are refused when collected, and
    // a folder that holds keys somewhere inside (here through the link ~/.ssh leads along) is
    // shown on the review when Delete is pressed, not counted down.
    void foldersThatHoldKeysAreNeverCountedDownUnseen() {
        nodes.clear();
        // The key really lies in dotfiles/ssh and ~/.ssh is just a link to it, so nothing but the
        // link marks dotfiles as a folder that holds keys.
        QVERIFY(world.scan([](const QString& home) {
            return writeFile(home + "/.local/share/keyrings/login.keyring", 1'000) &&
                   writeFile(home + "/.local/share/kwalletd/kdewallet.kwl", 1'000) &&
                   writeFile(home + "/.local/share/someapp/data.bin", 500'000) &&
                   writeFile(home + "/.config/someapp/settings.conf", 1'000) &&
                   writeFile(home + "/dotfiles/ssh/id_ed25519", 1'000) &&
                   QFile::link(home + "/dotfiles/ssh", home + "/.ssh");
        }));
        QWidget window;
        ReportView* report = showReport(*state, window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const QString shared : {".local/share", ".local", ".config"}) {
            // Checked first, so that a path missing from the tree cannot pass for one that was
            // refused.
            QVERIFY2(node(shared), qPrintable(shared));
            state->collect(node(shared));
            QVERIFY2(!state->isCollected(node(shared)), qPrintable(shared));
        }
        QVERIFY(state->collector().empty());
        const QString shots = qEnvironmentVariable("ZELVANE_SHOTS");
        if (!shots.isEmpty()) window.grab().save(shots + "/refused-shared-folder.png");

        state->collect(node("dotfiles"));
        QVERIFY(state->isCollected(node("dotfiles")));
        // Presses the button in the window instead of calling the state, so the way from the click
        // to the review is tested too.
        QTest::mouseClick(report->collectorPanel()->strip()->deleteButton(), Qt::LeftButton);
        QVERIFY(!state->countdown());
        QVERIFY(state->safetyReview());
        // The window may bring up its sheet a little later, and until then the pointer may be
        // null; the macro keeps events running while it waits.
        QTRY_VERIFY(report->reviewSheet() && report->reviewSheet()->isVisible());
        QVERIFY(report->reviewSheet()->shownRows() == std::vector<FileNode::Ptr>{node("dotfiles")});
        if (!shots.isEmpty()) report->reviewSheet()->grab().save(shots + "/review-of-a-folder-holding-keys.png");
    }

    // In the window: a key file or folder linked into a key folder makes the folder it really
    // lies in one to look at. Moved to the collector from the item's menu, it is shown on the
    // review when Delete is pressed, not counted down; the key itself is refused.
    void keysLinkedIntoAKeyFolderAreNeverCountedDownUnseen() {
        struct Linked {
            const char* name;
            QString key;    // where the key really lies, below the home
            QString link;   // the link in the key folder, below the home
            QString target; // what the link says, relative or absolute
            QString holder; // the folder of one's own that holds the key
        };
        // One link is absolute and the other relative. A relative one is read from the folder the
        // link lies in: from ~/.ssh, "../dotfiles/ssh/id_ed25519" leads to
        // ~/dotfiles/ssh/id_ed25519.
        const QString absolute = home + "/vault/private-keys";
        for (const Linked& c : std::vector<Linked>{
                 {"a key file", "dotfiles/ssh/id_ed25519", ".ssh/id_ed25519", "../dotfiles/ssh/id_ed25519", "dotfiles"},
                 {"a folder of keys", "vault/private-keys/ABC.key", ".gnupg/private-keys-v1.d", absolute, "vault"}}) {
            nodes.clear();
            QVERIFY2(world.scan([&](const QString& home) {
                // The link's folder must exist before the link: for ".ssh/id_ed25519" that is
                // ".ssh", made below the home.
                return writeFile(home + "/" + c.key, 1'000) && QDir(home).mkpath(QFileInfo(c.link).path()) &&
                       QFile::link(c.target, home + "/" + c.link);
            }), c.name);
            // Made anew in each pass and gone at its end, so no window outlives the state it shows
            // into the next scan.
            QWidget window;
            ReportView* report = showReport(*state, window);
            QVERIFY(QTest::qWaitForWindowExposed(&window));

            // The caller owns the menu. It is not opened: triggering its action does what a click
            // on it would do.
            std::unique_ptr<QMenu> menu(NodeMenu::menu(*state, node(c.holder)));
            const QString move = "Move \u201c" + c.holder + "\u201d to Collector";
            const auto actions = menu->actions();
            const auto found = std::find_if(actions.begin(), actions.end(), [&](QAction* a) { return a->text() == move; });
            // Guards the dereference below; on failure it prints the text that was looked for.
            QVERIFY2(found != actions.end(), qPrintable(move));
            (*found)->trigger();
            QVERIFY2(state->isCollected(node(c.holder)), c.name);

            QTest::mouseClick(report->collectorPanel()->strip()->deleteButton(), Qt::LeftButton);
            QVERIFY2(!state->countdown(), c.name);
            QVERIFY2(state->safetyReview(), c.name);
            QTRY_VERIFY(report->reviewSheet() && report->reviewSheet()->isVisible());
            QVERIFY2(report->reviewSheet()->shownRows() == std::vector<FileNode::Ptr>{node(c.holder)}, c.name);
            state->setSafetyReview(std::nullopt);
            // Put back before the key is tried, because the key lies inside this folder and is
            // looked up from the root for the first time here.
            state->uncollect(node(c.holder));
            state->collect(node(c.key));
            QVERIFY2(!state->isCollected(node(c.key)), c.name);
        }
    }

    void originLines() {
        // The home folder becomes "~" only at a component boundary.
        const auto root = FileNode::make("home", FileNode::Kind::folder, 0, 0);
        // Only the root is given a path; those of the nodes below follow from their names and the
        // folders that adopt them.
        root->setBasePath("/home");
        const auto al = FileNode::make("al", FileNode::Kind::folder, 0, 0);
        const auto al2 = FileNode::make("al2", FileNode::Kind::folder, 0, 0);
        root->adopt(al);
        root->adopt(al2);
        const auto caches = FileNode::make("Caches", FileNode::Kind::folder, 0, 0);
        al->adopt(caches);
        const auto item = FileNode::make("x", FileNode::Kind::file, 10, 1);
        const auto other = FileNode::make("y", FileNode::Kind::file, 10, 1);
        caches->adopt(item);
        al2->adopt(other);
        // The origin is the folder an item lies in, not its own path: /home/al/Caches/x gives
        // "~/Caches".
        QCOMPARE(SafetyReviewSheet::origin(*item, "/home/al"), QString("~/Caches"));
        // "/home/al2" also begins with "/home/al", but the next character is "2" and not a slash,
        // so the path is left whole.
        QCOMPARE(SafetyReviewSheet::origin(*other, "/home/al"), QString("/home/al2"));
        // A node without a folder above it has no origin, and the line is empty.
        QCOMPARE(SafetyReviewSheet::origin(*FileNode::make("z", FileNode::Kind::file, 1, 1), "/home/al"), QString());
    }
};

// Supplies main(), which creates the application before the test object, as widgets need one. The
// include after it is required because a class with Q_OBJECT is declared in a .cpp.
QTEST_MAIN(SafetyReviewSheetTests)
#include "SafetyReviewSheetTests.moc"
