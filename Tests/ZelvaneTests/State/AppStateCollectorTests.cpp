#include "Zelvane/Platform/Admin.h"
#include "Zelvane/Models/DuplicateSearch.h"
#include "Zelvane/State/AppState.h"
#include "ZelvaneCore/Platform/ItemRemoval.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/UI/DialogAsker.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "Fixtures/ScannedHome.h"

#include "Fixtures/AppFixtures.h"
#include "Fixtures/FileOwnerRights.h"
#include "Fixtures/KeyOnAlert.h"
#include "Fixtures/PinnedFolder.h"
#include "Fixtures/ScriptedAsker.h"
#include "Fixtures/SteeredDeleter.h"

#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvane;
using namespace zelvane::fixtures;

// The collector emptied behind the countdown's back, as by a way that forgot to stop it, and
// the countdown's timer, to give it its next second by hand.
namespace zelvane {
struct CountdownWithoutItems {
    static void empty(CollectorState& collecting) { collecting.collector_.clear(); }
    static QTimer* timer(CollectorState& collecting) { return collecting.countdownTimer_; }
};
} // namespace zelvane

class AppStateCollectorTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    QtTestEnvironment& environment = world.environment;
    const QString& home = world.home;
    std::unique_ptr<AppState>& state = world.state;
    ScanSession*& session = world.session;
    std::vector<std::string> extraMounts; // mount points the table shows besides the real ones
    std::unique_ptr<ScriptedAsker> asker; // declines unless a test says otherwise
    std::shared_ptr<std::atomic<bool>> trashRefusesTheUser = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> deletingRefusesTheUser = std::make_shared<std::atomic<bool>>(false);

    // The data folder as it was before a test moved it, back at the end of the test.
    struct DataHomeKept {
        QByteArray before = qgetenv("XDG_DATA_HOME");
        ~DataHomeKept() { qputenv("XDG_DATA_HOME", before); }
    };

    FileNode::Ptr node(const QString& relative) {
        return session->root()->node((home + "/" + relative).toStdString());
    }

    void waitForDeletion() {
        QTRY_VERIFY_WITH_TIMEOUT(!state->countdown() && !state->isDeleting(), 20000);
    }

private slots:
    void initTestCase() { Admin::setExecutableOverride(ZELVANE_EXECUTABLE); }

    void init() {
        QDir(environment.path("data")).removeRecursively();
        QDir().mkpath(environment.path("data"));
        extraMounts.clear();
        trashRefusesTheUser->store(false);
        deletingRefusesTheUser->store(false);
        // While `trashRefusesTheUser` holds, the Trash turns the user away; while
        // `deletingRefusesTheUser` holds, so does deleting for good.
        world.makeDeleter = [trash = trashRefusesTheUser, forGood = deletingRefusesTheUser] {
            return std::make_unique<SteeredDeleter>([trash, forGood](SteeredDeleter::Way way, const std::string&) {
                const auto& refuses = way == SteeredDeleter::Way::toTrash ? trash : forGood;
                return refuses->load() ? EACCES : 0;
            });
        };
        asker = std::make_unique<ScriptedAsker>();
        const auto make = [](const QString& home) {
            return writeFile(home + "/Library/Keychains/login.keychain-db", 50'000) &&
                   writeFile(home + "/Library/Caches/com.example.app/cache.db", 2'000'000) &&
                   writeFile(home + "/Library/Oddities/thing.dat", 1'200'000) && writeFile(home + "/Downloads/a.bin", 3'000'000) &&
                   writeFile(home + "/Downloads/b/inner.bin", 1'500'000) &&
                   writeFile(home + "/Downloads/b/second.bin", 1'100'000) && writeFile(home + "/Downloads/c.bin", 1'000'000) &&
                   writeFile(home + "/Pictures/beach.jpg", 1'400'000, 'p') &&
                   writeFile(home + "/Pictures/old/beach.jpg", 1'400'000, 'p');
        };
        QVERIFY(world.scan(make, [this](AppState::Environment& machine) {
            machine.mountPoints = [this] {
                auto points = ItemRemoval::mountPoints();
                points.insert(points.end(), extraMounts.begin(), extraMounts.end());
                return points;
            };
        }));
        QCOMPARE(session->phase(), ScanSession::Phase::done());
    }
    void cleanup() {
        state.reset();
        asker.reset();
        Admin::resetElevation();
    }

    void whatCanBeCollected() {
        const auto downloads = node("Downloads");
        const auto b = node("Downloads/b");
        const auto inner = node("Downloads/b/inner.bin");
        state->navigate(downloads);
        state->navigate(b);
        QVERIFY(!state->canCollect(session->root()));
        QVERIFY(!state->canCollect(b));         // the current folder
        QVERIFY(!state->canCollect(downloads)); // an ancestor of it
        QVERIFY(state->canCollect(inner));
        state->goBack();
        auto small = FileNode::make("smaller files", FileNode::Kind::smallFiles, 10, 2);
        downloads->adopt(small);
        QVERIFY(!state->canCollect(small));
        state->collect(b);
        QVERIFY(!state->canCollect(b));     // already collected
        QVERIFY(!state->canCollect(inner)); // inside a collected item
        QVERIFY(state->isCollected(inner));
    }

    void blockedItemsAreRefusedOneByOneAndInBulk() {
        const auto keychains = node("Library/Keychains");
        const auto keychain = node("Library/Keychains/login.keychain-db");
        const auto rootSize = session->root()->size;
        state->collect(keychains);
        QVERIFY(state->collector().empty());
        QCOMPARE(session->root()->size, rootSize);
        QCOMPARE(state->refusal()->attempt, 1);
        QCOMPARE(state->banner(), std::optional<QString>("\u201cKeychains\u201d was not collected. Holds your saved "
                                                         "passwords and certificates."));
        state->collect(keychains);
        QCOMPARE(state->refusal()->attempt, 2);
        state->collect(keychain);
        QCOMPARE(state->refusal()->attempt, 3);
        QCOMPARE(state->refusal()->name, QString("login.keychain-db"));

        state->dismissBanner();
        const auto oddities = node("Library/Oddities");
        state->navigate(node("Library"));
        state->collecting().collectAllInCurrentFolder();
        // Caches and Keychains are blocked; the banner names each with its reason.
        QCOMPARE(state->refusal()->name, QString("Caches"));
        QCOMPARE(state->banner(), std::optional<QString>("2 items were not collected: Caches (Every app keeps its files in "
                                                         "this folder. Remove one app\u2019s items inside it instead.), "
                                                         "Keychains (Holds your saved passwords and certificates.)"));
        QVERIFY(keychains->isInTree());
        QCOMPARE(state->collector().size(), std::size_t(1));
        QCOMPARE(state->collector().front(), oddities);
    }

    // The keys and password stores of this platform are refused as the keychains are, one by one
    // and when the whole home folder's contents are collected, so no countdown can reach them.
    void keysAndPasswordsAreRefused() {
        QVERIFY(world.scan([](const QString& home) {
            return writeFile(home + "/.ssh/id_ed25519", 400) && writeFile(home + "/.gnupg/pubring.kbx", 2'000) &&
                   writeFile(home + "/.local/share/keyrings/login.keyring", 1'000) &&
                   writeFile(home + "/.password-store/mail.gpg", 500) && writeFile(home + "/notes.txt", 3'000);
        }));
        int attempts = 0;
        for (const char* name : {".ssh", ".ssh/id_ed25519", ".gnupg", ".local/share/keyrings", ".password-store"}) {
            const auto keys = node(name);
            QVERIFY2(keys, name);
            state->collect(keys);
            QVERIFY2(state->collector().empty(), name);
            QVERIFY2(keys->isInTree(), name);
            QCOMPARE(state->refusal()->attempt, ++attempts);
        }
        QCOMPARE(state->banner(), std::optional<QString>("\u201c.password-store\u201d was not collected. Holds your saved "
                                                         "passwords and certificates."));
        state->dismissBanner();
        state->collecting().collectAllInCurrentFolder();
        QVERIFY(node(".ssh")->isInTree());
        QVERIFY(node(".gnupg")->isInTree());
        QVERIFY(node(".password-store")->isInTree());
        for (const auto& item : state->collector()) QVERIFY2(item->name != ".ssh" && item->name != ".gnupg", item->name.c_str());
    }

    // Moving everything of the home to the collector refuses each folder every app keeps its
    // files in and each that holds keys, and the banner names every one with its own reason.
    void movingAllOfTheHomeNamesEachRefusedFolderWithItsReason() {
        QVERIFY(world.scan([](const QString& home) {
            return writeFile(home + "/.cache/app/cache.bin", 500'000) && writeFile(home + "/.config/app/settings.ini", 400'000) &&
                   writeFile(home + "/.local/share/app/data.bin", 300'000) &&
                   writeFile(home + "/.gnupg/pubring.kbx", 200'000) && writeFile(home + "/.ssh/id_ed25519", 100'000) &&
                   writeFile(home + "/notes.txt", 3'000);
        }));
        const auto notes = node("notes.txt");
        state->collecting().collectAllInCurrentFolder();
        QCOMPARE(state->collector(), std::vector<FileNode::Ptr>{notes});
        const QString shared = "Every app keeps its files in this folder. Remove one app\u2019s items inside it instead.";
        const QString keys = "Holds your saved passwords and certificates.";
        QCOMPARE(state->banner(), std::optional<QString>("5 items were not collected: .cache (" + shared + "), .config (" + shared +
                                                         "), .local (" + shared + "), .gnupg (" + keys + "), .ssh (" + keys + ")"));
        QCOMPARE(state->refusal()->name, QString(".cache"));
        QCOMPARE(state->refusal()->count, std::size_t(5));
        // One refusal alone is told as a single collect tells it.
        QVERIFY(world.scan([](const QString& home) {
            return writeFile(home + "/.ssh/id_ed25519", 100'000) && writeFile(home + "/notes.txt", 3'000);
        }));
        state->collecting().collectAllInCurrentFolder();
        QCOMPARE(state->banner(), std::optional<QString>("\u201c.ssh\u201d was not collected. " + keys));
    }

    void collectingAFolderTakesBackWhatWasCollectedInsideIt() {
        const auto downloads = node("Downloads");
        const auto b = node("Downloads/b");
        const auto c = node("Downloads/c.bin");
        const auto inner = node("Downloads/b/inner.bin");
        const auto rootSize = session->root()->size;
        const auto downloadsSize = downloads->size;
        const auto bSize = b->size;
        state->collect(inner);
        state->collect(c);
        QCOMPARE(b->size, bSize - inner->size);
        state->collect(b);
        // inner.bin went back into b before b left: b carries its full size, counted once.
        QCOMPARE(state->collector(), (std::vector<FileNode::Ptr>{c, b}));
        QVERIFY(inner->isAttached());
        QCOMPARE(b->size, bSize);
        QCOMPARE(downloads->size, downloadsSize - bSize - c->size);
        QCOMPARE(session->root()->size, rootSize - bSize - c->size);

        // Collect-all puts back the collected items inside what it takes, too.
        state->emptyCollector();
        QCOMPARE(session->root()->size, rootSize);
        state->collect(inner);
        state->navigate(downloads);
        state->collecting().collectAllInCurrentFolder();
        QVERIFY(inner->isAttached());
        QCOMPARE(state->collector().size(), std::size_t(3));
        QCOMPARE(downloads->size, 0);
        state->emptyCollector();
        QCOMPARE(session->root()->size, rootSize);
        QCOMPARE(downloads->size, downloadsSize);
    }

    void markedDuplicatesGoToTheCollectorWithTheirCopyNamed() {
        state->navigation().findDuplicates();
        QTRY_COMPARE_WITH_TIMEOUT(state->duplicates().phase().step, DuplicateSearch::Phase::Step::done, 20000);
        QCOMPARE(state->duplicates().scopeName(), session->name());
        const auto marked = state->duplicates().markedCopies();
        QCOMPARE(marked.size(), std::size_t(1));
        const auto report = state->safety(marked.front().node);
        QVERIFY(report.has_value());
        bool namesTheOther = false;
        for (const auto& reason : report->reasons) namesTheOther = namesTheOther || reason.find("beach.jpg") != std::string::npos;
        QVERIFY2(namesTheOther, report->headline().c_str());
        state->collecting().collectMarkedDuplicates();
        QCOMPARE(state->collector(), std::vector<FileNode::Ptr>{marked.front().node});
        // The set lost a copy: the search follows at the next layout.
        QVERIFY(state->duplicates().groups().empty());
    }

    void aReviewComesBeforeTheCountdownWhenSomethingIsFlagged() {
        state->collect(node("Library/Oddities"));
        QCOMPARE(state->collector().size(), std::size_t(1));
        state->startDeletionCountdown(false);
        QVERIFY(state->safetyReview().has_value());
        QCOMPARE(state->safetyReview()->size(), std::size_t(1));
        QCOMPARE(state->countdown(), std::nullopt);
        state->startDeletionCountdown(true);
        QCOMPARE(state->countdown(), std::optional<int>(5));
        QVERIFY(!state->safetyReview());
        state->startDeletionCountdown(true); // a second Delete changes nothing
        QCOMPARE(state->countdown(), std::optional<int>(5));
        state->emptyCollector();
        QCOMPARE(state->countdown(), std::nullopt);
        QTest::qWait(1200);
        QCOMPARE(state->countdown(), std::nullopt);
    }

    // Whatever empties the collector stops the countdown as Stop does, so it never ends in a
    // result for nothing; putting back one item of two leaves it running.
    void aCountdownStopsWhenTheCollectorEmpties_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("the last item put back") << "put back";
        QTest::newRow("the folder holding it rescanned") << "folder rescan";
        QTest::newRow("the source scanned anew") << "scan";
        QTest::newRow("removed by another part of the program") << "removed elsewhere";
    }
    void aCountdownStopsWhenTheCollectorEmpties() {
        QFETCH(QString, way);
        const auto a = node("Downloads/b/inner.bin");
        const auto c = node("Downloads/b/second.bin");
        state->navigate(node("Downloads"));
        state->navigate(node("Downloads/b"));
        state->collect(a);
        state->collect(c);
        state->startDeletionCountdown(true);
        QCOMPARE(state->countdown(), std::optional<int>(5));
        state->uncollect(c);
        QCOMPARE(state->countdown(), std::optional<int>(5));

        if (way == "put back") {
            state->uncollect(a);
        } else if (way == "folder rescan") {
            state->navigation().rescanCurrentFolder();
            QTRY_VERIFY_WITH_TIMEOUT(!state->isRescanningFolder(), 20000);
        } else if (way == "scan") {
            state->scan(session, false);
            QVERIFY(state->collector().empty());
            QCOMPARE(state->countdown(), std::nullopt);
            QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        } else {
            state->collecting().removedElsewhere({(home + "/Downloads/b").toStdString()});
        }
        QVERIFY(state->collector().empty());
        QCOMPARE(state->countdown(), std::nullopt);
        QVERIFY(!state->isDeleting());
        QCOMPARE(state->freed(), std::nullopt);
        QVERIFY(QFile::exists(home + "/Downloads/b/inner.bin"));
    }

    // On the start screen, where the menu starts the countdown too, forgetting the source its
    // items come from stops it at once: the countdown never has another second to run.
    void forgettingTheSourceStopsTheCountdownAtOnce() {
        state->collect(node("Downloads/a.bin"));
        state->showSources();
        state->startDeletionCountdown(true);
        QCOMPARE(state->countdown(), std::optional<int>(5));
        state->forget(session);
        QVERIFY(state->collector().empty());
        QCOMPARE(state->countdown(), std::nullopt);
        QVERIFY(QFile::exists(home + "/Downloads/a.bin"));
    }

    // Should the collector empty by a way that does not stop the countdown itself, the
    // countdown's next second stops it rather than count on to a deletion of nothing.
    void aCountdownsSecondStopsItOnceNothingIsCollected() {
        state->collect(node("Downloads/a.bin"));
        state->startDeletionCountdown(true);
        QCOMPARE(state->countdown(), std::optional<int>(5));
        CountdownWithoutItems::empty(state->collecting());
        QCOMPARE(state->countdown(), std::optional<int>(5));
        QVERIFY(QMetaObject::invokeMethod(CountdownWithoutItems::timer(state->collecting()), "timeout"));
        QCOMPARE(state->countdown(), std::nullopt);
        QVERIFY(!state->isDeleting());
        QCOMPARE(state->freed(), std::nullopt);
        QVERIFY(QFile::exists(home + "/Downloads/a.bin"));
    }

    void deletingMovesItemsToTheTrash() {
        const QString a = home + "/Downloads/a.bin";
        const auto aNode = node("Downloads/a.bin");
        const auto bNode = node("Downloads/b");
        const auto bytes = aNode->size + bNode->size;
        state->collect(aNode);
        state->collect(bNode);
        const int ripple = state->rippleID();
        state->startDeletionCountdown(false);
        QCOMPARE(state->countdown(), std::optional<int>(5));
        QTRY_COMPARE_WITH_TIMEOUT(state->countdown(), std::optional<int>(4), 20000);
        waitForDeletion();
        QVERIFY(!QFile::exists(a));
        QVERIFY(!QFile::exists(home + "/Downloads/b"));
        const QString trash = environment.path("data/Trash");
        QVERIFY(QFile::exists(trash + "/files/a.bin"));
        QVERIFY(QFile::exists(trash + "/files/b/inner.bin"));
        QFile info(trash + "/info/a.bin.trashinfo");
        QVERIFY(info.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(info.readAll());
        QVERIFY(text.startsWith("[Trash Info]\n"));
        QVERIFY2(text.contains("Path=" + QUrl::toPercentEncoding(a, "/")), qPrintable(text));
        QVERIFY(text.contains("DeletionDate="));
        QCOMPARE(state->freed(), std::optional<AppState::Freed>({"Moved to the Trash:", bytes, ""}));
        QCOMPARE(*state->banner(), "Moved to the Trash: " + QString::fromStdString(Format::bytes(bytes)));
        QCOMPARE(state->rippleID(), ripple + 1);
        QVERIFY(state->collector().empty());
        QVERIFY(state->undeletable().empty());

        // A late call to put a deleted item back (a view still showing it) does not revive it.
        const auto rootSize = session->root()->size;
        state->uncollect(aNode);
        QVERIFY(!aNode->isAttached());
        QCOMPARE(session->root()->size, rootSize);
        QVERIFY(!node("Downloads/a.bin"));
    }

    // Deleted for good, a file frees its bytes only when its last name goes: one with a second
    // name outside the home frees nothing, and two names of one file, both deleted, free it once.
    void onlyTheLastNameOfAFileFreesItsBytes() {
        const auto aNode = node("Downloads/a.bin");
        const auto cNode = node("Downloads/c.bin");
        const auto inner = node("Downloads/b/inner.bin");
        const QString elsewhere = environment.path("elsewhere/a.bin");
        QVERIFY(QDir().mkpath(environment.path("elsewhere")));
        QCOMPARE(::link(QFile::encodeName(home + "/Downloads/a.bin").constData(), QFile::encodeName(elsewhere).constData()), 0);
        QVERIFY(QFile::remove(home + "/Downloads/b/inner.bin"));
        QCOMPARE(::link(QFile::encodeName(home + "/Downloads/c.bin").constData(),
                        QFile::encodeName(home + "/Downloads/b/inner.bin").constData()),
                 0);
        for (const auto& item : {aNode, cNode, inner}) state->collect(item);
        QCOMPARE(state->collector().size(), std::size_t(3));
        Settings::setValue(Settings::deletePermanently, true);
        state->startDeletionCountdown(true);
        waitForDeletion();
        Settings::setValue(Settings::deletePermanently, false);
        for (const char* gone : {"a.bin", "c.bin", "b/inner.bin"}) QVERIFY(!QFile::exists(home + "/Downloads/" + gone));
        QVERIFY(QFile::exists(elsewhere));
        // c.bin went first, while inner.bin still held the file: only inner.bin freed it, and
        // what it freed is that file's storage, not the larger file the tree saw under its name.
        QCOMPARE(state->freed(), std::optional<AppState::Freed>({"Deleted", cNode->size, ""}));
        QCOMPARE(*state->banner(), "Deleted " + QString::fromStdString(Format::bytes(cNode->size)));
    }

    // Items whose folder was removed from disk while the window showed them are not failures:
    // they leave the tree and the collector, and nothing is offered for root to delete.
    void itemsAlreadyGoneLeaveTheTreeAndAreNotOffered_data() {
        QTest::addColumn<bool>("permanently");
        QTest::newRow("to the Trash") << false;
        QTest::newRow("for good") << true;
    }
    void itemsAlreadyGoneLeaveTheTreeAndAreNotOffered() {
        QFETCH(bool, permanently);
        Settings::setValue(Settings::deletePermanently, permanently);
        const auto aNode = node("Downloads/a.bin");
        const auto inner = node("Downloads/b/inner.bin");
        const auto second = node("Downloads/b/second.bin");
        const auto folder = node("Downloads/b");
        state->collect(aNode);
        state->collect(inner);
        state->collect(second);
        QVERIFY(QDir(home + "/Downloads/b").removeRecursively()); // gone before the deletion runs
        state->startDeletionCountdown(true);
        waitForDeletion();
        QVERIFY(!QFile::exists(home + "/Downloads/a.bin"));
        QCOMPARE(state->freed()->verb, QString(permanently ? "Deleted" : "Moved to the Trash:"));
        QCOMPARE(state->freed()->bytes, aNode->size);
        QCOMPARE(state->freed()->tail, QString(". 2 items were already gone"));
        QCOMPARE(*state->banner(), state->freed()->verb + " " + QString::fromStdString(Format::bytes(aNode->size)) +
                                       ". 2 items were already gone");
        QVERIFY(!inner->isAttached() && !second->isAttached());
        QVERIFY(folder->children.empty());
        QVERIFY(state->collector().empty());
        QVERIFY(state->undeletable().empty());

        // Nothing is left to offer: no password is asked for.
        bool asked = false;
        asker->answer = [&](const Asker::Question&) { return asked = true; };
        state->collecting().deleteUndeletableAsAdministrator();
        QVERIFY(!asked);
        QVERIFY(!state->isDeleting());
    }

    void whatTheTrashRefusesCanGoAsAdministrator() {
        // The Trash turns the user away: more rights would mend that.
        trashRefusesTheUser->store(true);
        const auto aNode = node("Downloads/a.bin");
        const auto cNode = node("Downloads/c.bin");
        state->collect(aNode);
        state->collect(cNode);
        state->startDeletionCountdown(true);
        waitForDeletion();
        QCOMPARE(state->undeletable().size(), std::size_t(2));
        QCOMPARE(state->freed()->tail, QString(". Could not delete 2 items: a.bin, c.bin. Permission denied"));
        QVERIFY(QFile::exists(home + "/Downloads/a.bin"));

        // One of them turns into a link before the administrator deletion: it is left alone.
        QVERIFY(QFile::remove(home + "/Downloads/c.bin"));
        QVERIFY(QFile::link(home + "/Library/Caches/com.example.app/cache.db", home + "/Downloads/c.bin"));
        Admin::setElevation(plainShell());
        QString asked;
        asker->answer = [&](const Asker::Question& question) {
            asked = question.title + "|" + question.text;
            return true;
        };
        state->collecting().deleteUndeletableAsAdministrator();
        QVERIFY(state->isDeleting());
        QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
        QVERIFY(asked.startsWith("Delete 2 items as Administrator?|"));
        QVERIFY(asked.endsWith("\n\nThe files will be deleted forever. This cannot be undone."));
        QVERIFY(!QFile::exists(home + "/Downloads/a.bin"));
        QVERIFY(QFile::exists(home + "/Library/Caches/com.example.app/cache.db"));
        // Root would refuse the link in its place: it keeps its reason and is offered no more.
        QVERIFY(state->undeletable().empty());
        QCOMPARE(*state->banner(), QString("Failed to delete as Administrator: c.bin. Changed since it was chosen"));
    }

    // Each failure says why. Only what more rights would mend is offered to root, who deletes
    // for good: the Trash itself, a folder holding it, or what lies in it, stays where it is and
    // is not offered.
    void eachFailureSaysWhyAndOnlyMissingRightsGoToRoot_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("trash"); // "in the home", "a file", "refusing"
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("offered");
        const QString intoItself = "The Trash cannot be moved into itself";
        QTest::newRow("the Trash") << "xdg/share/Trash" << "in the home" << intoItself << false;
        QTest::newRow("a folder holding the Trash") << "xdg" << "in the home" << intoItself << false;
        // What lies in the Trash stays there with its record: the records themselves, or an item.
        QTest::newRow("the Trash's records") << "xdg/share/Trash/info" << "in the home" << "Already in the Trash" << false;
        QTest::newRow("an item in the Trash") << "xdg/share/Trash/files/old.txt" << "in the home" << "Already in the Trash" << false;
        QTest::newRow("a Trash that is no folder")
            << "Downloads/a.bin" << "a file" << "The Trash cannot be used: " + environment.path("data/Trash") + " is not a folder"
            << false;
        QTest::newRow("a Trash that turns the user away") << "Downloads/a.bin" << "refusing" << "Permission denied" << true;
    }
    void eachFailureSaysWhyAndOnlyMissingRightsGoToRoot() {
        QFETCH(QString, item);
        QFETCH(QString, trash);
        QFETCH(QString, reason);
        QFETCH(bool, offered);
        const DataHomeKept dataHome;
        if (trash == "in the home") {
            // The Trash where the desktop keeps it, in a data folder of the scanned home (not
            // ~/.local/share, which is never collected whole), with something in it.
            qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/xdg/share"));
            QVERIFY(writeFile(home + "/xdg/share/Trash/files/old.txt", 5'000));
            QVERIFY(writeFile(home + "/xdg/share/Trash/info/old.txt.trashinfo", 60));
            state->scan(session, false);
            QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        } else if (trash == "a file") {
            QVERIFY(writeFile(environment.path("data/Trash"), 1));
        } else {
            trashRefusesTheUser->store(true);
        }
        const auto chosen = node(item);
        QVERIFY(chosen);
        state->collect(chosen);
        QCOMPARE(state->collector(), std::vector<FileNode::Ptr>{chosen});
        state->startDeletionCountdown(true);
        waitForDeletion();

        QVERIFY(QFileInfo::exists(home + "/" + item));
        QVERIFY(chosen->isAttached());
        const QString name = QFileInfo(item).fileName();
        QCOMPARE(state->freed(), std::optional<AppState::Freed>(
                                     {"Moved to the Trash:", 0, ". Could not delete 1 item: " + name + ". " + reason}));
        QCOMPARE(state->undeletable().size(), std::size_t(offered ? 1 : 0));
        if (trash == "in the home") {
            QCOMPARE(QDir(home + "/xdg/share/Trash/info").entryList(QDir::Files), QStringList{"old.txt.trashinfo"});
            QCOMPARE(QDir(home + "/xdg/share/Trash/files").entryList(QDir::Files), QStringList{"old.txt"});
        }
    }

    // A trashed item deleted for good takes its record with it, whether the user's rights
    // deleted it or root's did; the other items and records of the Trash stay.
    void aTrashedItemDeletedForGoodTakesItsRecord_data() {
        QTest::addColumn<bool>("asAdministrator");
        QTest::newRow("by the user") << false;
        QTest::newRow("as administrator") << true;
    }
    void aTrashedItemDeletedForGoodTakesItsRecord() {
        QFETCH(bool, asAdministrator);
        const DataHomeKept dataHome;
        Settings::setValue(Settings::deletePermanently, true);
        const QString trash = home + "/xdg/share/Trash";
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/xdg/share"));
        for (const QString& name : {"old.txt", "older.txt"}) {
            QVERIFY(writeFile(trash + "/files/" + name, 5'000));
            QVERIFY(writeFile(trash + "/info/" + name + ".trashinfo", 60));
        }
        state->scan(session, false);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        deletingRefusesTheUser->store(asAdministrator);
        state->collect(node("xdg/share/Trash/files/old.txt"));
        state->startDeletionCountdown(true);
        waitForDeletion();
        if (asAdministrator) {
            QCOMPARE(state->undeletable().size(), std::size_t(1));
            Admin::setElevation(plainShell());
            asker->answer = [](const Asker::Question&) { return true; };
            state->collecting().deleteUndeletableAsAdministrator();
            QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
            QVERIFY(state->undeletable().empty());
        }
        Settings::setValue(Settings::deletePermanently, false);
        QVERIFY(!QFileInfo::exists(trash + "/files/old.txt"));
        QCOMPARE(QDir(trash + "/info").entryList(QDir::Files), QStringList{"older.txt.trashinfo"});
        QCOMPARE(QDir(trash + "/files").entryList(QDir::Files), QStringList{"older.txt"});
    }

    // An item gone before root is asked, or before root's own run reaches it, leaves the tree
    // and is not offered again; only what root could not remove stays.
    void itemsGoneBeforeRootReachesThemLeaveTheTree() {
        trashRefusesTheUser->store(true);
        const auto aNode = node("Downloads/a.bin");
        const auto cNode = node("Downloads/c.bin");
        const auto beach = node("Pictures/beach.jpg");
        state->collect(aNode);
        state->collect(cNode);
        state->collect(beach);
        state->startDeletionCountdown(true);
        waitForDeletion();
        QCOMPARE(state->undeletable().size(), std::size_t(3));

        QVERIFY(QFile::remove(home + "/Downloads/c.bin")); // before the prompt
        // Root's run finds a.bin gone when it comes to it.
        const QString aPath = home + "/Downloads/a.bin";
        Admin::setElevation({"/bin/sh",
                             [aPath](const QString& command, const QString&) {
                                 return QStringList{"-c", "rm -f " + Admin::quoted(aPath) + "; " + command};
                             },
                             126});
        asker->answer = [](const Asker::Question&) { return true; };
        state->collecting().deleteUndeletableAsAdministrator();
        QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
        QVERIFY(!QFile::exists(home + "/Pictures/beach.jpg"));
        QVERIFY(!aNode->isAttached() && !cNode->isAttached() && !beach->isAttached());
        QVERIFY(!node("Downloads/a.bin") && !node("Downloads/c.bin"));
        QCOMPARE(*state->banner(), "Deleted " + QString::fromStdString(Format::bytes(beach->size)) +
                                       " as Administrator. 2 items were already gone");
        QVERIFY(state->undeletable().empty());
    }

    void aNameThatIsNotTextIsDeletedAsItselfAsAdministrator() {
        // A name that is not UTF-8 reaches root byte for byte: spelled with a replacement
        // character it would name its neighbour instead.
        const std::string downloads = (home + "/Downloads/").toStdString();
        // The toolkit cannot name the first file to remove it with the folder: the test does.
        struct Tidy {
            std::string folder;
            ~Tidy() {
                ::unlink((folder + "odd\xff.bin").c_str());
                ::unlink((folder + "odd\xef\xbf\xbd.bin").c_str());
            }
        } tidy{downloads};
        for (const std::string& name : {std::string("odd\xff.bin"), std::string("odd\xef\xbf\xbd.bin")}) {
            const int descriptor = ::open((downloads + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY(descriptor >= 0);
            QCOMPARE(::write(descriptor, "data", 4), ssize_t(4));
            ::close(descriptor);
        }
        state->scan(session, false);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        const auto odd = session->root()->node(downloads + "odd\xff.bin");
        QVERIFY(odd);
        trashRefusesTheUser->store(true);
        state->collect(odd);
        state->startDeletionCountdown(true);
        waitForDeletion();
        QCOMPARE(state->undeletable(), std::vector<FileNode::Ptr>{odd});

        Admin::setElevation(plainShell());
        asker->agree();
        state->collecting().deleteUndeletableAsAdministrator();
        QVERIFY(state->isDeleting());
        QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
        struct stat info {};
        QCOMPARE(::lstat((downloads + "odd\xff.bin").c_str(), &info), -1);
        QCOMPARE(::lstat((downloads + "odd\xef\xbf\xbd.bin").c_str(), &info), 0);
        QVERIFY(state->undeletable().empty());
        QVERIFY2(state->banner()->startsWith("Deleted "), qPrintable(*state->banner()));
        QVERIFY(!odd->isAttached());
    }

    void aFolderSwappedForALinkDuringThePromptRedirectsNothing() {
        trashRefusesTheUser->store(true);
        const auto inner = node("Downloads/b/inner.bin");
        state->collect(inner);
        state->startDeletionCountdown(true);
        waitForDeletion();
        QCOMPARE(state->undeletable(), std::vector<FileNode::Ptr>{inner});

        // While the password is asked for, the folder on the way becomes a link to another
        // folder that holds a file of the same name.
        const QString decoy = environment.path("decoy");
        QVERIFY(writeFile(decoy + "/inner.bin", 10));
        const QString folder = home + "/Downloads/b";
        Admin::setElevation({"/bin/sh", [folder, decoy](const QString& command, const QString&) {
                                 return QStringList{"-c", "mv \"$0\" \"$0.moved\" && ln -s \"$1\" \"$0\" && " + command,
                                                    folder, decoy};
                             }, 126});
        asker->agree();
        state->collecting().deleteUndeletableAsAdministrator();
        QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
        QVERIFY(QFile::exists(decoy + "/inner.bin"));
        QVERIFY(QFile::exists(folder + ".moved/inner.bin"));
        QCOMPARE(state->undeletable(), std::vector<FileNode::Ptr>{inner});
        QCOMPARE(*state->banner(), QString("Failed to delete as Administrator: inner.bin. Changed since it was chosen"));
    }

    void anItemHoldingAnotherDiskIsNeverDeleted_data() {
        QTest::addColumn<bool>("permanently");
        QTest::newRow("to the Trash") << false;
        QTest::newRow("for good") << true;
    }

    void anItemHoldingAnotherDiskIsNeverDeleted() {
        // The mount table shows a disk mounted inside Downloads/b: the tree never showed its
        // bytes, so b stays, and says why.
        QFETCH(bool, permanently);
        Settings::setValue(Settings::deletePermanently, permanently);
        const QString mounted = home + "/Downloads/b/usb";
        extraMounts = {mounted.toStdString()};
        const auto b = node("Downloads/b");
        const auto a = node("Downloads/a.bin");
        state->collect(b);
        state->collect(a);
        state->startDeletionCountdown(true);
        waitForDeletion();
        QVERIFY(QFile::exists(home + "/Downloads/b/inner.bin"));
        QVERIFY(!QFile::exists(home + "/Downloads/a.bin"));
        QVERIFY(b->isAttached());
        // Root would refuse it as well: it is not offered for deletion as administrator.
        QVERIFY(state->undeletable().empty());
        const QString reason = "Holds another disk: " + mounted;
        QCOMPARE(state->undeletableReason(b), std::optional<QString>(reason));
        QCOMPARE(state->undeletableReason(a), std::nullopt);
        QCOMPARE(state->freed()->bytes, a->size);
        QCOMPARE(state->freed()->tail, ". Could not delete 1 item: b. " + reason);
        QVERIFY(state->banner()->endsWith(reason));

        // Nor does root get it: no password is asked for, and b stays with its reason.
        const QString asked = environment.path("asked");
        Admin::setElevation({"/bin/sh", [asked](const QString& command, const QString&) {
                                 return QStringList{"-c", "touch \"$0\"; " + command, asked};
                             }, 126});
        asker->agree();
        state->collecting().deleteUndeletableAsAdministrator();
        QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
        QVERIFY(!QFile::exists(asked));
        QVERIFY(QFile::exists(home + "/Downloads/b/inner.bin"));
        QVERIFY(state->undeletable().empty());
        QCOMPARE(state->undeletableReason(b), std::optional<QString>(reason));
        QVERIFY(state->banner()->endsWith(reason));
    }

    // Items kept for different reasons are each named with their own, by the deletion and by
    // root; a reason they share is said once, after the names.
    void eachKeptItemIsNamedWithItsOwnReason() {
        // The Trash is a file, and a disk is mounted inside b: two reasons.
        QVERIFY(writeFile(environment.path("data/Trash"), 1));
        const QString mounted = home + "/Downloads/b/usb";
        extraMounts = {mounted.toStdString()};
        const auto b = node("Downloads/b");
        const auto a = node("Downloads/a.bin");
        state->collect(b);
        state->collect(a);
        state->startDeletionCountdown(true);
        waitForDeletion();
        const QString heldDisk = "Holds another disk: " + mounted;
        const QString noTrash = "The Trash cannot be used: " + environment.path("data/Trash") + " is not a folder";
        QCOMPARE(state->freed()->tail, ". Could not delete 2 items: b (" + heldDisk + "), a.bin (" + noTrash + ")");
        QVERIFY(QFile::remove(environment.path("data/Trash")));
        extraMounts.clear();

        // Root is offered what the Trash turned away. By the time it is asked, a disk is mounted
        // inside b, c.bin has become a link, and thing.dat lies in a folder closed to the user:
        // three reasons, while a.bin goes.
        trashRefusesTheUser->store(true);
        const auto c = node("Downloads/c.bin");
        const auto thing = node("Library/Oddities/thing.dat");
        for (const auto& item : {b, a, c, thing}) state->collect(item);
        state->startDeletionCountdown(true);
        waitForDeletion();
        QCOMPARE(state->undeletable(), (std::vector<FileNode::Ptr>{b, a, c, thing}));
        QCOMPARE(state->freed()->tail, QString(". Could not delete 4 items: b, a.bin, c.bin. Permission denied"));
        extraMounts = {mounted.toStdString()};
        QVERIFY(QFile::remove(home + "/Downloads/c.bin"));
        QVERIFY(QFile::link(home + "/Downloads/a.bin", home + "/Downloads/c.bin"));
        const QString closed = home + "/Library/Oddities";
        QVERIFY(QFile::setPermissions(closed, {}));
        const auto reopen = qScopeGuard([&] {
            setFileOverrides(true);
            QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        Admin::setElevation(plainShell());
        asker->agree();
        QVERIFY(dropFileOverrides()); // root's own run gets them back
        state->collecting().deleteUndeletableAsAdministrator();
        QVERIFY(setFileOverrides(true));
        QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
        QVERIFY(!QFile::exists(home + "/Downloads/a.bin"));
        QVERIFY(QFile::exists(closed + "/thing.dat"));
        QCOMPARE(*state->banner(), "Failed to delete as Administrator: b (" + heldDisk +
                                       "), c.bin (Changed since it was chosen), thing.dat (Permission denied)");
        QCOMPARE(state->collecting().failure(), state->banner());
        QCOMPARE(state->undeletableReason(thing), std::optional<QString>("Permission denied"));
    }

    void aDiskMountedBeforeTheAdministratorDeletionKeepsItsReason() {
        trashRefusesTheUser->store(true); // the Trash refuses everything
        const auto b = node("Downloads/b");
        const auto a = node("Downloads/a.bin");
        state->collect(b);
        state->collect(a);
        state->startDeletionCountdown(true);
        waitForDeletion();
        QCOMPARE(state->undeletable(), (std::vector<FileNode::Ptr>{b, a}));

        // A disk is mounted inside b while the banner offers both to root.
        const QString mounted = home + "/Downloads/b/usb";
        extraMounts = {mounted.toStdString()};
        Admin::setElevation(plainShell());
        asker->agree();
        state->collecting().deleteUndeletableAsAdministrator();
        QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
        QVERIFY(!QFile::exists(home + "/Downloads/a.bin"));
        QVERIFY(QFile::exists(home + "/Downloads/b/inner.bin"));
        const QString reason = "Holds another disk: " + mounted;
        QCOMPARE(*state->banner(), "Failed to delete as Administrator: b. " + reason);
        QCOMPARE(state->undeletableReason(b), std::optional<QString>(reason));
        QVERIFY(state->undeletable().empty());
        QVERIFY(b->isAttached());
    }

    void theTrashTakesOnlyTheItemThatWasCollected() {
        const auto inner = node("Downloads/b/inner.bin");
        state->collect(inner);
        // While it waits in the collector, the folder on the way becomes a link to another
        // folder that holds a file of the same name.
        const QString decoy = environment.path("decoy");
        QVERIFY(writeFile(decoy + "/inner.bin", 10));
        const QString folder = home + "/Downloads/b";
        QVERIFY(QDir(home + "/Downloads").rename("b", "b.moved"));
        QVERIFY(QFile::link(decoy, folder));
        state->startDeletionCountdown(true);
        waitForDeletion();
        QVERIFY(QFile::exists(decoy + "/inner.bin"));
        QVERIFY(QFile::exists(folder + ".moved/inner.bin"));
        QVERIFY(!QFile::exists(environment.path("data/Trash/files/inner.bin")));
        QVERIFY(inner->isAttached());
        const QString reason = "Changed since it was chosen";
        QCOMPARE(state->freed()->tail, ". Could not delete 1 item: inner.bin. " + reason);
        QCOMPARE(state->undeletableReason(inner), std::optional<QString>(reason));
        QVERIFY(state->undeletable().empty()); // root would refuse it as well
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir(home + "/Downloads").rename("b.moved", "b"));

        // Another file moved over the collected one at its very path is not it either.
        const auto c = node("Downloads/c.bin");
        state->collect(c);
        QVERIFY(writeFile(home + "/Downloads/newer", 10));
        QVERIFY(::rename(QFile::encodeName(home + "/Downloads/newer").constData(),
                         QFile::encodeName(home + "/Downloads/c.bin").constData()) == 0);
        state->startDeletionCountdown(true);
        waitForDeletion();
        QCOMPARE(QFileInfo(home + "/Downloads/c.bin").size(), 10);
        QCOMPARE(state->freed()->tail, ". Could not delete 1 item: c.bin. " + reason);
    }

    void aFolderPartlyRemovedGoesBackWithWhatIsLeft_data() {
        QTest::addColumn<bool>("asAdministrator");
        QTest::newRow("for good") << false;
        QTest::newRow("as administrator") << true;
    }

    void aFolderPartlyRemovedGoesBackWithWhatIsLeft() {
        // A folder in b that nobody may empty, root included where the file system allows.
        QFETCH(bool, asAdministrator);
        QVERIFY(writeFile(home + "/Downloads/b/pinned/kept.bin", 1'200'000));
        state->scan(session, false);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        const auto downloads = node("Downloads");
        const auto b = node("Downloads/b");
        const auto keptSize = node("Downloads/b/pinned")->size;
        const auto bSize = b->size;
        const auto downloadsSize = downloads->size;
        PinnedFolder pin((home + "/Downloads/b/pinned").toStdString());
        if (!pin.holds()) QSKIP("no way to keep a file from being removed here");
        if (asAdministrator) {
            trashRefusesTheUser->store(true); // the Trash refuses it whole
        } else {
            Settings::setValue(Settings::deletePermanently, true);
        }
        state->collect(b);
        state->startDeletionCountdown(true);
        waitForDeletion();
        if (asAdministrator) {
            QCOMPARE(state->undeletable(), std::vector<FileNode::Ptr>{b});
            Admin::setElevation(plainShell());
            asker->agree();
            state->collecting().deleteUndeletableAsAdministrator();
            QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
        }
        pin.release();
        QVERIFY(!QFile::exists(home + "/Downloads/b/inner.bin"));
        QVERIFY(!QFile::exists(home + "/Downloads/b/second.bin"));
        QVERIFY(QFile::exists(home + "/Downloads/b/pinned/kept.bin"));
        // Back in the tree with what is left of it.
        QVERIFY(b->isAttached());
        QCOMPARE(b->size, keptSize);
        QCOMPARE(b->children.size(), std::size_t(1));
        QCOMPARE(downloads->size, downloadsSize - bSize + keptSize);
        QCOMPARE(state->undeletable(), std::vector<FileNode::Ptr>{b});
        const QString partly = "\u201cb\u201d was partly removed: ";
        if (asAdministrator) {
            QVERIFY2(state->banner()->startsWith("Failed to delete as Administrator: b. " + partly),
                     qPrintable(*state->banner()));
        } else {
            // The bytes that went are counted as freed.
            QCOMPARE(state->freed()->bytes, bSize - keptSize);
            QVERIFY2(state->freed()->tail.startsWith(". Could not delete 1 item: b. " + partly),
                     qPrintable(state->freed()->tail));
        }
    }

    // A refused password is a failure, and the banner gives the prompt's reason.
    void aRefusedAdministratorDeletionSaysWhy() {
        trashRefusesTheUser->store(true);
        state->collect(node("Downloads/a.bin"));
        state->startDeletionCountdown(true);
        waitForDeletion();
        QCOMPARE(state->collecting().failure(), state->banner()); // the Trash refused it
        Admin::setElevation({"/bin/sh", [](const QString&, const QString&) {
                                 return QStringList{"-c", "echo 'Error executing command as another user: Not authorized'; exit 127"};
                             }, 126});
        asker->agree();
        state->collecting().deleteUndeletableAsAdministrator();
        QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
        const QString banner = "Failed to delete as Administrator: a.bin. Error executing command as another user: Not authorized";
        QCOMPARE(state->banner(), std::optional(banner));
        QCOMPARE(state->collecting().failure(), std::optional(banner));
        QCOMPARE(state->undeletable().size(), std::size_t(1)); // still offered: rights would mend it
        QVERIFY(QFile::exists(home + "/Downloads/a.bin"));
    }

    void aDeclinedAdministratorDeletionChangesNothing() {
        trashRefusesTheUser->store(true);
        state->collect(node("Downloads/a.bin"));
        state->startDeletionCountdown(true);
        waitForDeletion();
        state->collecting().deleteUndeletableAsAdministrator();
        QCOMPARE(asker->asked.size(), std::size_t(1));
        QVERIFY(!state->isDeleting());
        QCOMPARE(state->undeletable().size(), std::size_t(1));
        QVERIFY(QFile::exists(home + "/Downloads/a.bin"));
    }

    void theAdministratorAlertTakesReturnAndEscapeForCancel() {
        trashRefusesTheUser->store(true);
        state->collect(node("Downloads/a.bin"));
        state->startDeletionCountdown(true);
        waitForDeletion();
        QCOMPARE(state->undeletable().size(), std::size_t(1));
        Admin::setElevation(plainShell()); // a confirmed deletion would really happen
        const struct {
            const char* name;
            Qt::Key key;
            QString focusOn;
        } keys[] = {
            {"Return", Qt::Key_Return, {}},
            {"Enter", Qt::Key_Enter, {}},
            {"Escape", Qt::Key_Escape, {}},
            {"Return on the action", Qt::Key_Return, "Delete Forever"},
        };
        DialogAsker dialogs;
        Asker::Installed onScreen(dialogs);
        for (const auto& k : keys) {
            KeyOnAlert key(k.key, k.focusOn);
            state->collecting().deleteUndeletableAsAdministrator();
            QVERIFY2(key.answer().shown, k.name);
            QVERIFY2(!key.answer().leftOpen, k.name);
            QCOMPARE(key.answer().chosen, QString("Cancel"));
            QVERIFY(!state->isDeleting());
            QCOMPARE(state->undeletable().size(), std::size_t(1));
            QVERIFY(QFile::exists(home + "/Downloads/a.bin"));
        }
    }

    // "Is It Safe to Delete?": the report with "OK" first, and "Move to Collector" only where the
    // item may be collected.
    void theSafetyAlertOffersToCollectOnlyWhatMayBeCollected() {
        state->navigate(node("Downloads"));
        state->navigate(node("Downloads/b"));
        const struct {
            const char* path;
            QString title;
            Asker::Look look;
            bool offered;
        } cases[] = {
            {"Library/Keychains/login.keychain-db", "\u201clogin.keychain-db\u201d: Don\u2019t delete", Asker::Look::critical, false},
            {"Library/Oddities", "\u201cOddities\u201d: Check first", Asker::Look::information, true},
            {"Downloads/b", "\u201cb\u201d: Nothing known", Asker::Look::information, false}, // the folder on screen
        };
        asker->agree();
        for (const auto& c : cases) {
            const auto item = node(c.path);
            const auto report = state->safety(item);
            QVERIFY2(report, c.path);
            QStringList reasons;
            for (const auto& reason : report->reasons) reasons << "\u2022 " + QString::fromStdString(reason);
            asker->asked.clear();
            state->collecting().inspectSafety(item);
            QCOMPARE(asker->asked.size(), std::size_t(1));
            const Asker::Question& asked = asker->asked.front();
            QCOMPARE(asked.title, c.title);
            QCOMPARE(asked.text, reasons.join('\n'));
            QCOMPARE(asked.safe, QString("OK"));
            QCOMPARE(asked.look, c.look);
            QCOMPARE(asked.action, c.offered ? QString("Move to Collector") : QString());
            QVERIFY(!asked.destructive);
            QCOMPARE(state->isCollected(item), c.offered);
        }
    }

    void theSafetyAlertTakesReturnAndEscapeForOK() {
        DialogAsker dialogs;
        Asker::Installed onScreen(dialogs);
        const auto oddities = node("Library/Oddities");
        const struct {
            const char* name;
            Qt::Key key;
            QString focusOn;
            QString chosen;
        } keys[] = {
            {"Return", Qt::Key_Return, {}, "OK"},
            {"Escape", Qt::Key_Escape, {}, "OK"},
            {"Return on the action", Qt::Key_Return, "Move to Collector", "OK"},
            {"Escape on the action", Qt::Key_Escape, "Move to Collector", "OK"},
            {"Space on the action", Qt::Key_Space, "Move to Collector", "Move to Collector"},
        };
        for (const auto& k : keys) {
            KeyOnAlert key(k.key, k.focusOn);
            state->collecting().inspectSafety(oddities);
            QVERIFY2(key.answer().shown && !key.answer().leftOpen, k.name);
            QCOMPARE(key.answer().chosen, k.chosen);
            QCOMPARE(state->isCollected(oddities), k.chosen == "Move to Collector");
        }
    }

    void aScanDuringTheDeletionNeitherDoublesNorRevivesItems() {
        // The deletion waits behind a gate: the pool's one thread is taken until it opens.
        struct Gate {
            QThreadPool& pool = *QThreadPool::globalInstance();
            const int threads = pool.maxThreadCount();
            QSemaphore opened;
            bool closed = false;
            Gate() { pool.setMaxThreadCount(1); }
            ~Gate() {
                open();
                pool.setMaxThreadCount(threads);
            }
            void close() {
                pool.start([this] { opened.acquire(); });
                closed = true;
            }
            void open() {
                if (closed) opened.release();
                closed = false;
            }
        } gate;
        const auto heldDeletion = [&] {
            gate.close();
            state->startDeletionCountdown(true);
            QTRY_VERIFY_WITH_TIMEOUT(state->isDeleting(), 20000);
        };

        // A rescan of the folder replaces the item the Trash then refuses: it is not put back
        // beside its fresh self.
        QVERIFY(writeFile(environment.path("data/Trash"), 1));
        const auto downloads = node("Downloads");
        const auto aNode = node("Downloads/a.bin");
        state->navigate(downloads);
        state->collect(aNode);
        heldDeletion();
        state->navigation().rescanCurrentFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!state->isRescanningFolder(), 30000);
        gate.open();
        waitForDeletion();
        const auto named = std::count_if(downloads->children.begin(), downloads->children.end(),
                                         [](const FileNode::Ptr& child) { return child->name == "a.bin"; });
        QCOMPARE(named, 1);
        std::int64_t sum = 0;
        for (const auto& child : downloads->children) sum += child->size;
        QCOMPARE(downloads->size, sum);
        QCOMPARE(state->freed()->tail,
                 ". Could not delete 1 item: a.bin. The Trash cannot be used: " + environment.path("data/Trash") + " is not a folder");
        QVERIFY(state->undeletable().empty());
        QVERIFY(QFile::remove(environment.path("data/Trash")));

        // A scan of the source that is cancelled brings the earlier tree back; what the
        // deletion removed meanwhile stays out of it.
        const auto cNode = node("Downloads/c.bin");
        const auto rootSize = session->root()->size;
        state->collect(cNode);
        heldDeletion();
        state->scan(session, false);
        session->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        QVERIFY(cNode->isInTree()); // the scan put it back
        gate.open();
        waitForDeletion();
        QVERIFY(!QFile::exists(home + "/Downloads/c.bin"));
        QVERIFY(!cNode->isAttached());
        QCOMPARE(session->root()->size, rootSize - cNode->size);
        QCOMPARE(state->freed()->bytes, cNode->size);
    }

    void aRescanPutsTheOldTreesItemsBack() {
        const auto aNode = node("Downloads/a.bin");
        const auto oldRoot = session->root();
        const auto rootSize = oldRoot->size;
        state->collect(aNode);
        QDir(home).rename("Downloads", "Downloads-moved");
        QDir().rename(home, home + "-gone"); // the rescan fails: the earlier tree comes back
        state->scan(session, false);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        QDir().rename(home + "-gone", home);
        QDir(home).rename("Downloads-moved", "Downloads");
        QCOMPARE(session->root(), oldRoot);
        QVERIFY(state->collector().empty());
        QVERIFY(aNode->isAttached());
        QCOMPARE(oldRoot->size, rootSize);
    }
};

QTEST_MAIN(AppStateCollectorTests)
#include "AppStateCollectorTests.moc"
