/*
 * Runs the duplicates card against real files on disk and checks its texts, buttons and rows
 * against the search model and the collector behind it. QtTest calls init() before a test and
 * cleanup() after it, so a test starts from a scan of a small home holding a triple, a pair and a
 * lone file. A typical test builds a card on the shared AppState, presses the find button, waits
 * for Step::done, then changes ticks, folders or collected items and looks at both sides again.
 * Collecting reshapes the model's sets, so what must outlive it is held by node pointer, by id or
 * as a copy of the group.
 */
#include "Zelvane/Cleanup/CleanupView.h"
#include "Zelvane/Cleanup/CopyRow.h"
#include "Zelvane/UI/DisclosureButton.h"
#include "Zelvane/Cleanup/DuplicatesCard.h"
#include "Zelvane/Report/CollectedItemRow.h"
#include "Zelvane/Report/CollectorPanel.h"
#include "Zelvane/Report/CollectorView.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/DateText.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "Fixtures/DiskFixture.h"
#include "Fixtures/ScannedHome.h"
#include "Fixtures/ViewShots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace zelvane;
using namespace zelvane::fixtures;
using Step = DuplicateSearch::Phase::Step;

namespace {

// Expected texts go through the program's own formatter, so a change in how sizes are worded
// doesn't break tests that are about something else.
QString bytes(std::int64_t count) { return QString::fromStdString(Format::bytes(count)); }

// Creates the parent folders first, since an output stream doesn't make them. The stream is a
// temporary that closes at the end of its statement, so the content is handed to the file system
// before this returns and a scan can follow at once.
void write(const QString& path, const std::string& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::ofstream(path.toStdString(), std::ios::binary) << content;
}

} // namespace

// QtTest treats the private slots as tests, apart from its reserved names such as init and
// cleanup. The helpers stay outside that section so that they aren't run as tests themselves.
class DuplicatesCardTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    // These are references to the fixture's members, not copies of their values, so after another
    // scan or a reset they show what the fixture holds then. The fixture is declared above them
    // because they bind to its members.
    const QString& home = world.home;
    std::unique_ptr<AppState>& state = world.state;
    ScanSession*& session = world.session;

    FileNode::Ptr node(const QString& relative) { return world.node(relative); }

    // Three copies of one file, two of another and one file alone, and whatever `more` writes.
    bool scanCopies(const std::function<void(const QString& home)>& more = {}) {
        // The sizes differ between the three contents and lie above the 1'000'000 byte minimum the
        // card starts with, so the lone file is large enough to be searched yet belongs to no set.
        // Two sets result, with 2 + 1 = 3 copies ticked. `more` runs last and may add sets of its
        // own.
        return world.scan([&](const QString& home) {
            const std::string three = noise(1'500'000, 3);
            write(home + "/Music/triple/a.mp3", three);
            write(home + "/Music/triple/b.mp3", three);
            write(home + "/Music/triple/c.mp3", three);
            const std::string two = noise(1'200'000, 5);
            write(home + "/Documents/pair/x.dat", two);
            write(home + "/Documents/pair/y.dat", two);
            write(home + "/Documents/unique.dat", noise(1'100'000, 9));
            if (more) more(home);
            return true;
        });
    }

    // The macro keeps the event loop turning while it polls, which a plain sleep would not, so
    // queued signals and timers still get through to the model and the card during the wait.
    void waitForResult() { QTRY_COMPARE_WITH_TIMEOUT(state->duplicates().phase().step, Step::done, 30000); }

    // The set with this many copies.
    const DuplicateSearch::Group& setOf(std::size_t copies) {
        // Gives the first match in the model's order, which is unambiguous only while the sets
        // differ in size. The reference points into the model's list: take a copy, an id or a node
        // before collecting anything.
        for (const auto& group : state->duplicates().groups()) {
            if (group.copies.size() == copies) return group;
        }
        qFatal("no set of that many copies");
    }

private slots:
    // Runs once, ahead of the first test, so the look and fonts are in place before a widget is
    // built.
    void initTestCase() {
        Theme::apply();
        Typography::apply();
    }
    // Tests collect and even delete files, so the home is filled and scanned anew for each of
    // them.
    void init() { QVERIFY(scanCopies()); }
    // A test's card is a local and is gone by now, so no widget still refers to the state being
    // reset.
    void cleanup() { world.reset(); }

    void aSearchGoesFromIdleToDone() {
        DuplicatesCard card(*state, state->duplicates());
        QCOMPARE(card.currentName(), session->name()); // the root: the source's name
        QVERIFY(card.findButton()->isVisibleTo(&card));
        // What is left out is named as this system knows it: no library of another platform's app.
        QCOMPARE(card.introText(), "Compares the contents of files in “" + session->name() +
                                       "”, not their names. Apps, libraries such as Shotwell’s, and hidden folders "
                                       "are left out.");
        QCOMPARE(card.picker()->count(), 3);
        QCOMPARE(card.picker()->itemText(1), bytes(10'000'000) + " and larger");
        QCOMPARE(card.picker()->currentIndex(), 0);
        // Without a result there is no total, and the card shows an empty text, not a zero.
        QVERIFY(card.totalText().isEmpty());

        card.findButton()->click();
        // Checked before the event loop runs again: the click itself must switch the phase, and
        // the buttons below must follow in the same call.
        QCOMPARE(state->duplicates().phase().step, Step::running);
        QVERIFY(card.stopButton()->isVisibleTo(&card));
        QVERIFY(!card.findButton()->isVisibleTo(&card));
        waitForResult();
        QVERIFY(card.closeButton()->isVisibleTo(&card));
        QCOMPARE(card.doneText(), "2 sets of identical files in “" + session->name() +
                                      "”. One copy of each is kept; untick any other you want to keep too.");
        QCOMPARE(card.setHeaders().size(), std::size_t(2));
        QVERIFY(card.remainderText().isEmpty());
        // A set of n copies has n - 1 ticked: 2 from the triple and 1 from the pair.
        QCOMPARE(card.moveButton()->text(), QString("Move 3 Copies to Collector"));
        QCOMPARE(card.totalText(), bytes(state->duplicates().markedBytes()));

        card.moveButton()->click();
        QCOMPARE(state->collector().size(), std::size_t(3));
        QVERIFY(state->duplicates().groups().empty()); // every set lost all copies but one
        QCOMPARE(card.doneText(), "No duplicates of " + bytes(1'000'000) + " or more in “" + session->name() + "”.");
        // With no sets left there is nothing to move, and the accessor gives null where it gave a
        // button before. Later code has to check it before use.
        QVERIFY(!card.moveButton());

        card.closeButton()->click();
        QCOMPARE(state->duplicates().phase().step, Step::idle);
        QVERIFY(card.findButton()->isVisibleTo(&card));
    }

    // The card never shows a result the tree has outgrown: copies put back from the collector,
    // or a folder the search never saw, bring back the offer to search.
    void aResultTheTreeOutgrewIsOfferedAgain() {
        DuplicatesCard card(*state, state->duplicates());
        card.findButton()->click();
        waitForResult();
        card.moveButton()->click();
        QCOMPARE(card.doneText(), "No duplicates of " + bytes(1'000'000) + " or more in “" + session->name() + "”.");
        state->emptyCollector(); // every copy goes back where it was
        QCOMPARE(state->duplicates().phase().step, Step::idle);
        QVERIFY(card.findButton()->isVisibleTo(&card));
        // Either outcome is right here: the finished view may have been taken down altogether or
        // merely hidden.
        QVERIFY(!card.closeButton() || !card.closeButton()->isVisibleTo(&card));

        // Only items leaving the tree keep the result, pruned.
        card.findButton()->click();
        waitForResult();
        // Held by node, because collecting it dissolves the pair and with it the group this came
        // from.
        const FileNode::Ptr pairCopy = setOf(2).copies.front().node;
        state->collect(pairCopy);
        QCOMPARE(state->duplicates().phase().step, Step::done);
        // The pair is down to one copy and stops being a set, which leaves the triple.
        QCOMPARE(state->duplicates().groups().size(), std::size_t(1));
        state->navigate(node("Music")); // moving about changes nothing either
        QCOMPARE(state->duplicates().phase().step, Step::done);
        state->uncollect(pairCopy);
        QCOMPARE(state->duplicates().phase().step, Step::idle);

        // A folder collected before the search and put back after it was never compared.
        state->navigate(session->root());
        const FileNode::Ptr pair = node("Documents/pair");
        state->collect(pair);
        // The root is the current folder again, so only the collecting keeps the pair out of this
        // search, and the triple is the one set found.
        card.findButton()->click();
        waitForResult();
        QCOMPARE(card.doneText().left(5), QString("1 set"));
        state->uncollect(pair);
        QCOMPARE(state->duplicates().phase().step, Step::idle);
        QVERIFY(card.findButton()->isVisibleTo(&card));
    }

    void stopReturnsToTheIntroOfTheCurrentFolder() {
        DuplicatesCard card(*state, state->duplicates());
        state->navigate(node("Music"));
        card.findButton()->click();
        QCOMPARE(card.stopButton()->isVisibleTo(&card), true);
        // Pressed without returning to the event loop after the start, so the stop meets a search
        // that still counts as running.
        card.stopButton()->click();
        QCOMPARE(state->duplicates().phase().step, Step::idle);
        QVERIFY(card.findButton()->isVisibleTo(&card));
        QVERIFY(card.introText().contains("“Music”"));
    }

    void searchAgainSearchesTheFolderShownNow() {
        DuplicatesCard card(*state, state->duplicates());
        card.findButton()->click();
        waitForResult();
        // Two steps away from the searched root, so the scope can be told apart from both the old
        // one and the folder passed on the way.
        state->navigate(node("Documents"));
        state->navigate(node("Documents/pair"));
        card.searchAgainButton()->click();
        waitForResult();
        QCOMPARE(state->duplicates().scopeName(), QString("pair"));
        // The singular wording is checked in full here, and it names the new scope.
        QVERIFY(card.doneText().startsWith("1 set of identical files in “pair”."));
        QCOMPARE(card.moveButton()->text(), QString("Move 1 Copy to Collector"));
    }

    void ticksKeepOneCopyOfEverySet() {
        DuplicatesCard card(*state, state->duplicates());
        card.findButton()->click();
        waitForResult();
        // The id is kept instead of the group because the card remembers its open sets by id.
        const int id = setOf(3).id;
        card.toggleSet(id);
        QCOMPARE(card.expanded(), std::set<int>{id});
        QCOMPARE(card.copyRows().size(), std::size_t(3));
        const auto rows = card.copyRows();
        // Both counters ask the card for its rows on every call, so they describe what is shown at
        // that moment and not the list taken above.
        const auto ticked = [&] {
            int count = 0;
            for (auto* row : card.copyRows()) count += row->tick()->isChecked();
            return count;
        };
        const auto keeps = [&] {
            int count = 0;
            for (auto* row : card.copyRows()) count += row->showsKeep();
            return count;
        };
        QCOMPARE(ticked(), 2);
        QCOMPARE(keeps(), 1);
        CopyRow* kept = *std::find_if(rows.begin(), rows.end(), [](CopyRow* row) { return row->showsKeep(); });
        kept->tick()->click(); // the last unticked copy: refused
        QVERIFY(!kept->tick()->isChecked());
        QCOMPARE(ticked(), 2);

        for (auto* row : card.copyRows()) {
            if (row->tick()->isChecked()) row->tick()->click();
        }
        // With no tick left in the set, all three rows are shown as kept, not just the one the
        // search chose.
        QCOMPARE(keeps(), 3);
        QCOMPARE(card.moveButton()->text(), QString("Move 1 Copy to Collector")); // the pair's tick
        // Ticked in order, the first two are accepted. The third would leave the set without a
        // kept copy and is refused, so the count ends at 2.
        card.copyRows()[0]->tick()->click();
        card.copyRows()[1]->tick()->click();
        card.copyRows()[2]->tick()->click();
        QCOMPARE(ticked(), 2);
        QVERIFY(!card.copyRows()[2]->tick()->isChecked());

        // No tick at all: the button is off, the header still says what would be freed.
        const auto& pair = setOf(2);
        // The pair isn't opened in the card and has no rows to click, so its tick is taken off
        // through the model. The open triple is then cleared by its rows.
        for (const auto& copy : pair.copies) state->duplicates().setMarked(false, copy, pair);
        for (auto* row : card.copyRows()) {
            if (row->tick()->isChecked()) row->tick()->click();
        }
        QVERIFY(!card.moveButton()->isEnabled());
        QCOMPARE(card.moveButton()->text(), QString("Move 0 Copies to Collector"));
        QCOMPARE(card.totalText(), bytes(0));

        // Sets stay open by id; closing and opening again keeps the ticks in the model.
        card.toggleSet(id);
        QVERIFY(card.copyRows().empty());
    }

    void aKeptCopyCollectedElsewhereHandsTheKeepOn() {
        DuplicatesCard card(*state, state->duplicates());
        card.findButton()->click();
        waitForResult();
        const int id = setOf(3).id;
        card.toggleSet(id);
        // A copy of the whole group, since collecting changes the model's own. It still lists all
        // three nodes at the end, when the test counts which are left.
        const DuplicateSearch::Group triple = setOf(3);
        FileNode::Ptr kept;
        for (const auto& copy : triple.copies)
            if (copy.node.get() == triple.keep) kept = copy.node;
        QVERIFY(kept);

        state->collect(kept); // from its context menu, say, not through the card
        QCOMPARE(state->collector().size(), std::size_t(1));
        // Both sets have two copies at this point, so setOf(2) gives whichever the model lists
        // first. Comparing the id confirms that it is the former triple, and that a set keeps its
        // id when it shrinks.
        QCOMPARE(setOf(2).id, id); // the triple is a pair now
        const auto& now = setOf(2);
        QVERIFY(now.keep != kept.get());
        // The copy to keep must never be ticked, so the one that takes over the role loses its
        // tick.
        QVERIFY(!state->duplicates().marked().contains(now.keep));
        const auto rows = card.copyRows();
        // The set is still open without another toggle, because its id hasn't changed.
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(std::count_if(rows.begin(), rows.end(), [](CopyRow* row) { return row->showsKeep(); }), 1);
        QCOMPARE(std::count_if(rows.begin(), rows.end(), [](CopyRow* row) { return row->tick()->isChecked(); }), 1);
        // The header goes by the name of the kept copy, so it has to change along with the keep.
        const auto header = std::find_if(card.setHeaders().begin(), card.setHeaders().end(),
                                         [&](DisclosureButton* button) { return button->accessibleName() == QString::fromStdString(now.keep->name); });
        QVERIFY(header != card.setHeaders().end());
        // The shrunken triple has 2 - 1 = 1 tick left and the pair has 1. With the copy collected
        // by hand, the move brings the collector to 3.
        QCOMPARE(card.moveButton()->text(), QString("Move 2 Copies to Collector"));

        card.moveButton()->click();
        QCOMPARE(state->collector().size(), std::size_t(3));
        int left = 0;
        // isInTree() adds 1 for a node still in place and 0 for a collected one.
        for (const auto& copy : triple.copies) left += copy.node->isInTree();
        QCOMPARE(left, 1); // one copy of the three stays on the disk
        QVERIFY(state->duplicates().groups().empty());
    }

    void copiesSharingStorageSayItWhenOpened() {
        // Replaces the size probe before the search starts, since the search puts its answer into
        // each copy's reclaimable size. Only b.mp3 gets a figure, 4096 bytes of its 1'500'000; for
        // the others the probe has no answer.
        state->duplicates().setPrivateSize([](const std::string& path) -> std::optional<std::int64_t> {
            if (path.ends_with("/b.mp3")) return 4096; // a clone of a.mp3
            return std::nullopt;
        });
        DuplicatesCard card(*state, state->duplicates());
        card.findButton()->click();
        waitForResult();
        const auto& triple = setOf(3);
        QVERIFY(DuplicatesCard::sharesStorage(triple));
        QVERIFY(!DuplicatesCard::sharesStorage(setOf(2)));
        card.toggleSet(triple.id);
        // The note belongs to the opened set and appears once, not once per copy.
        QCOMPARE(card.storageNotes(), 1);
        card.toggleSet(setOf(2).id);
        QCOMPARE(card.storageNotes(), 1); // the pair has none
        const auto clone = std::find_if(triple.copies.begin(), triple.copies.end(),
                                        [](const auto& copy) { return copy.node->name == "b.mp3"; });
        QCOMPARE(clone->reclaimable, std::int64_t(4096));
    }

    void aHardLinkedCopyCountsNothingAndSaysWhy() {
        // "photo copy.jpg" (the copy the search ticks) has a second name outside the home.
        QVERIFY(scanCopies([this](const QString& home) {
            const std::string photo = noise(1'300'000, 13);
            write(home + "/Pictures/photo.jpg", photo);
            write(home + "/Pictures/photo copy.jpg", photo);
            QDir().mkpath(world.environment.path("elsewhere"));
            // The link is made outside the scanned home, so the search can't meet the second name
            // as a copy. Only the file's link count gives it away.
            std::filesystem::create_hard_link((home + "/Pictures/photo copy.jpg").toStdString(),
                                              world.environment.path("elsewhere/photo.jpg").toStdString());
        }));
        DuplicatesCard card(*state, state->duplicates());
        card.findButton()->click();
        waitForResult();
        const auto& search = state->duplicates();
        const auto photos = std::find_if(search.groups().begin(), search.groups().end(), [](const auto& group) {
            // Both names in this set begin with "photo", so it doesn't matter which copy is listed
            // first.
            return group.copies.front().node->name.starts_with("photo");
        });
        QVERIFY(photos != search.groups().end());
        const auto linked = std::find_if(photos->copies.begin(), photos->copies.end(),
                                         [](const auto& copy) { return copy.node->name == "photo copy.jpg"; });
        QVERIFY(search.marked().contains(linked->node.get()));
        QCOMPARE(linked->reclaimable, std::int64_t(0));
        // The header counts what the other ticked copies free, and nothing for this one.
        std::int64_t others = 0;
        // Four copies are ticked: two of the triple, one of the pair and the linked photo. Leaving
        // out the photo gives the sum the total must equal.
        for (const auto& copy : search.markedCopies()) {
            if (copy.node != linked->node) others += copy.reclaimable;
        }
        QCOMPARE(search.markedBytes(), others);
        QCOMPARE(card.totalText(), bytes(others));
        // Its row says why; the set is not one of copies sharing storage.
        QVERIFY(!DuplicatesCard::sharesStorage(*photos));
        card.toggleSet(photos->id);
        QCOMPARE(card.storageNotes(), 0);
        QString note;
        int notes = 0;
        // Counts rows that have a note, and takes the text only if the row really contains a
        // widget named "note", so a text that is worked out but not displayed would fail the
        // comparison.
        for (const auto* row : card.copyRows()) {
            if (row->note().isEmpty()) continue;
            ++notes;
            note = row->findChild<QWidget*>("note") ? row->note() : QString();
        }
        QCOMPARE(notes, 1);
        QCOMPARE(note, QString("Hard-linked elsewhere too: removing this copy frees nothing."));

        // Collected, the copies count in the collector as on the card: what removing them frees.
        // (Collecting reshapes the sets, so the copy is held by its node.)
        const FileNode::Ptr copy = linked->node;
        // Built before the collecting, so its summary has to follow the change. That may take a
        // turn of the event loop, hence the retrying comparison further down.
        CollectorView collector(*state);
        state->collecting().collectMarkedDuplicates();
        QVERIFY(state->collecting().isCollected(copy));
        QCOMPARE(state->collecting().frees(copy), std::int64_t(0));
        QTRY_COMPARE(collector.shownSummary().total, bytes(others) + " collected");
        // Its row in the collector says so instead of giving the file's own size beside that
        // total; a copy that frees its bytes shows them.
        QCOMPARE(CollectedItemRow(*state, copy).sizeText(), QString("Frees nothing"));
        QVERIFY(CollectedItemRow(*state, copy).accessibleText().contains("Frees nothing"));
        for (const auto& item : state->collector()) {
            if (item != copy) QCOMPARE(CollectedItemRow(*state, item).sizeText(), bytes(item->size));
        }
        CollectorPanel panel(*state);
        QVERIFY(keepShot(panel, QSize(460, 320), "collector-frees-nothing.png"));
        // Deleted for good, the banner tells what was freed: the copy's storage stays with its
        // other name.
        Settings::setValue(Settings::deletePermanently, true);
        state->startDeletionCountdown(true);
        // freed() is part of the condition because having neither a countdown nor a deletion is
        // also how a state looks before anything has begun.
        QTRY_VERIFY_WITH_TIMEOUT(!state->countdown() && !state->isDeleting() && state->freed(), 20000);
        QVERIFY(!QFile::exists(home + "/Pictures/photo copy.jpg"));
        // Removing one name of a hard-linked file leaves the data reachable by the other, which is
        // why nothing was counted as freed for it.
        QVERIFY(std::filesystem::exists(world.environment.path("elsewhere/photo.jpg").toStdString()));
        QCOMPARE(state->freed()->bytes, others);
        QCOMPARE(*state->banner(), "Deleted " + bytes(others));
        // Put back so that permanent deletion stays limited to this test.
        Settings::setValue(Settings::deletePermanently, false);
    }

    // A ticked copy written in place after the search (a database keeping its length) may hold
    // the only copy of its new bytes: the deletion keeps it, and says it changed since the
    // search, while the copies still as the search read them go.
    void aCopyWrittenSinceTheSearchIsNotDeleted() {
        // An old modification time, so that a write now surely gives another.
        for (const char* name : {"/Documents/pair/x.dat", "/Documents/pair/y.dat"}) {
            const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
            // The first entry is the access time and the second the modification time. Both are
            // set before the search starts, so the search sees the old times.
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(home + name).constData(), old, 0), 0);
        }
        DuplicatesCard card(*state, state->duplicates());
        card.findButton()->click();
        waitForResult();
        const auto& pair = setOf(2);
        const auto ticked = std::find_if(pair.copies.begin(), pair.copies.end(), [&](const auto& copy) {
            return state->duplicates().marked().contains(copy.node.get());
        });
        QVERIFY(ticked != pair.copies.end());
        // The node and the paths are taken before the move, which dissolves the sets that `pair`
        // and `ticked` point into.
        const FileNode::Ptr changed = ticked->node;
        const QString path = QString::fromStdString(*changed->path());
        std::vector<QString> others;
        for (const auto& copy : state->duplicates().markedCopies()) {
            if (copy.node != changed) others.push_back(QString::fromStdString(*copy.node->path()));
        }
        // These are the two ticked copies of the triple, which nobody touches.
        QCOMPARE(others.size(), std::size_t(2));
        card.moveButton()->click();
        QVERIFY(state->collecting().isCollected(changed));

        // Opened without O_TRUNC, so the length stays at 1'200'000 bytes. The write below replaces
        // bytes 1000 to 1002, and a comparison of sizes alone would not notice it.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, "NEW", 3, 1000), ssize_t(3));
        ::close(fd);
        Settings::setValue(Settings::deletePermanently, true);
        state->startDeletionCountdown(true);
        QTRY_VERIFY_WITH_TIMEOUT(!state->countdown() && !state->isDeleting() && state->freed(), 20000);
        // Restored as soon as the deletion has ended, ahead of the checks, since a failing check
        // leaves the test at once.
        Settings::setValue(Settings::deletePermanently, false);
        QVERIFY(QFile::exists(path));
        for (const auto& other : others) QVERIFY2(!QFile::exists(other), qPrintable(other));
        // A partly failed deletion still reports what it freed. The item left behind, and the
        // reason, are in the tail of the message.
        QCOMPARE(state->freed()->tail, ". Could not delete 1 item: " + QString::fromStdString(changed->name) +
                                           ". Changed since the search");
        // The copy that was kept returns from the collector to its place in the tree.
        QVERIFY(changed->isInTree());
    }

    void sixtySetsAreShownAndTheRestCounted() {
        QVERIFY(scanCopies([](const QString& home) {
            for (int i = 0; i < 61; ++i) {
                // The seed changes with i, so the two files in a folder match each other but not
                // those of the other folders: 61 separate pairs.
                const std::string content = noise(8192, 100 + i);
                write(home + QString("/Many/%1/one.bin").arg(i), content);
                write(home + QString("/Many/%1/two.bin").arg(i), content);
            }
        }));
        // Narrows the search to this folder. From the root, the triple and the pair of the usual
        // files would count as well and make 63 sets.
        state->navigate(node("Many"));
        state->duplicates().setMinimumSize(8192); // below every offered size, to keep the files small
        DuplicatesCard card(*state, state->duplicates());
        // The minimum matches none of the picker's entries, so nothing is selected; the card
        // leaves the model's value alone instead of forcing an offered one. The minimum is
        // inclusive: files of exactly 8192 bytes are found.
        QCOMPARE(card.picker()->currentIndex(), -1);
        card.findButton()->click();
        waitForResult();
        QCOMPARE(state->duplicates().groups().size(), std::size_t(61));
        QCOMPARE(card.setHeaders().size(), std::size_t(60));
        QCOMPARE(card.remainderText(), QString("and 1 smaller sets"));
        // The limit of 60 concerns display only. The set without a header keeps its tick, so the
        // button counts 61 copies, one per set.
        QCOMPARE(card.moveButton()->text(), QString("Move 61 Copies to Collector"));
    }

    void theLocationLineAddsTheDateWhenKnown() {
        const auto copy = node("Documents/pair/x.dat");
        // Built by hand, as the line depends on the copy alone and needs neither a card nor a
        // search. Without a date the separator is left out too.
        DuplicateSearch::Copy withoutDate{copy, std::nullopt, copy->size};
        QCOMPARE(CopyRow::locationLine(withoutDate), QString("~/Documents/pair"));
        const auto moment = std::chrono::system_clock::time_point(std::chrono::seconds(1'600'000'000));
        DuplicateSearch::Copy dated{copy, moment, copy->size};
        // The expected date is worked out from the same number of seconds in local time, so the
        // test holds in whatever time zone it runs.
        QCOMPARE(CopyRow::locationLine(dated),
                 "~/Documents/pair · " + DateText::mediumDate(QDateTime::fromSecsSinceEpoch(1'600'000'000).date()));
    }

    void movingCollectsNothingWhileDeleting() {
        DuplicatesCard card(*state, state->duplicates());
        card.findButton()->click();
        waitForResult();
        // Gives the deletion something to work on that belongs to no set, so the three ticks are
        // untouched by it.
        state->collect(node("Documents/unique.dat"));
        bool pressed = false;
        std::size_t collected = 0, ticks = 0;
        // The collector's change signal is the way to act in the middle of a deletion. The flag is
        // set before the click, so that a change caused by the click can't enter the handler a
        // second time. The figures are taken on the spot because they may differ once the deletion
        // ends.
        connect(&state->collecting(), &CollectorState::changed, this, [&] {
            if (!state->isDeleting() || pressed) return;
            pressed = true;
            card.moveButton()->click();
            collected = state->collector().size();
            ticks = state->duplicates().markedCopies().size();
        });
        state->startDeletionCountdown(true);
        QTRY_VERIFY_WITH_TIMEOUT(pressed, 20000);
        QCOMPARE(collected, std::size_t(1)); // only what was there before
        QCOMPARE(ticks, std::size_t(3));
        // Waits for the deletion to finish before the card goes out of scope and cleanup() resets
        // the state.
        QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
    }

    void paintsAFinishedSearch() {
        CleanupView view(*state);
        auto* card = view.duplicatesCard();
        card->findButton()->click();
        waitForResult();
        for (const auto& group : state->duplicates().groups()) card->toggleSet(group.id);
        // The tiny sizes make the layout and painting cope with far less room than the content
        // needs; the last is the size of the picture kept below.
        for (const QSize size : {QSize(1, 1), QSize(200, 120), QSize(900, 700)}) rendered(view, size);
        // Every set is open: 3 rows for the triple and 2 for the pair.
        QCOMPARE(card->copyRows().size(), std::size_t(5));
        QVERIFY(keepShot(view, QSize(900, 700), "cleanup-duplicates-done.png"));
    }
};

// Supplies main() with an application object and runs the slots. The include below it is needed
// because the Q_OBJECT class is defined in this source file, so its generated code has to be
// compiled here.
QTEST_MAIN(DuplicatesCardTests)
#include "DuplicatesCardTests.moc"
