/*
 * Runs scan sessions against a small tree on disk, and in one test against an in-memory one, and
 * checks what is left in the phase, the root and the completion callback. A scan is started, the
 * event loop turns inside the QTRY waits until the completion has been counted, and then the tree
 * is inspected. Administrator scans go through a child process that writes an archive, with the
 * elevation command replaced so that no real prompt appears. The elevation and the executable path
 * are process-wide settings, so they are put back after each test.
 */
#include "Zelvane/Platform/Admin.h"
#include "Zelvane/State/ScanSession.h"
#include "Fixtures/QtTestEnvironment.h"

#include "Fixtures/AppFixtures.h"
#include "Fixtures/FakeDirectoryReader.h"

#include "ZelvaneCore/Archive/TreeArchive.h"

#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

using namespace zelvane;
using namespace zelvane::fixtures;
using Step = ScanSession::Phase::Step;

namespace {

// Counts completions instead of keeping a flag, so a test can tell a single call from a repeated
// one, and from none after a scan was forgotten.
struct CompletionProbe {
    int calls = 0;
    bool result = false;
    // The callback keeps a pointer to this probe, so the probe must stay in place, neither moved
    // nor destroyed, until the completion has run or the session has dropped it.
    ScanSession::Completion callback() {
        return [this](bool produced) {
            ++calls;
            result = produced;
        };
    }
};

// Tests compare this list before and after a scan instead of expecting it empty, so entries that
// were already in the shared temporary folder do not count against them.
QStringList temporaryArchives() {
    return QDir(QDir::tempPath()).entryList({"Zelvane-*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
}
} // namespace

class ScanSessionTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    // Shared by the tests and left unchanged after initTestCase. Tests that delete a folder or
    // need unusual names make their own beside it.
    QString tree;

private slots:
    void initTestCase() {
        // Other tests rely on this content: they expect a fileCount of 4 and look up docs/a.txt,
        // docs/b.txt and media/clip.mov by full path. A fifth file here would break those counts.
        tree = environment.path("tree");
        QVERIFY(writeFile(tree + "/big.bin", 3'000'000));
        QVERIFY(writeFile(tree + "/docs/a.txt", 200'000));
        QVERIFY(writeFile(tree + "/docs/b.txt", 100'000));
        QVERIFY(writeFile(tree + "/media/clip.mov", 2'000'000));
        // An administrator scan starts a separate program. Here it is given the built executable,
        // since this test binary has a main of its own that only runs tests.
        Admin::setExecutableOverride(ZELVANE_EXECUTABLE);
    }
    // Qt calls this after each test function and each data row, even when a check failed and
    // returned early, so a fake prompt or a broken executable cannot leak into the next test.
    void cleanup() {
        Admin::resetElevation();
        Admin::setExecutableOverride(ZELVANE_EXECUTABLE);
    }

    void namesAndKinds() {
        // The root folder has no last path component to take a name from, so the path itself is
        // the name.
        ScanSession slash("/", std::nullopt);
        QCOMPARE(slash.name(), QString("/"));
        QCOMPARE(slash.kind(), ScanSession::Kind::folder);
        // The friendly name comes from the kind that was passed, not from the path: the same path
        // without Kind::cloud is named after its last component.
        ScanSession cloud("/h/Library/Mobile Documents/com~apple~CloudDocs", std::nullopt, ScanSession::Kind::cloud);
        QCOMPARE(cloud.name(), QString("iCloud Drive"));
        ScanSession notCloud("/h/Library/Mobile Documents/com~apple~CloudDocs", std::nullopt);
        QCOMPARE(notCloud.name(), QString("com~apple~CloudDocs"));
        VolumeInfo volume;
        volume.url = "/media/usb";
        volume.name = "USB STICK";
        volume.total = 1000;
        volume.free = 600;
        // No kind is passed here; giving the session a VolumeInfo is what makes it a volume.
        ScanSession stick("/media/usb", volume);
        QCOMPARE(stick.kind(), ScanSession::Kind::volume);
        QCOMPARE(stick.name(), QString("USB STICK"));
        // Used space is 1000 - 600 = 400 and nothing has been scanned yet, so the fraction is 0 of
        // 400, which is 0.0 and not an absent value. A folder has no total to measure against and
        // gives nullopt.
        QCOMPARE(stick.fraction(), std::optional<double>(0.0));
        QCOMPARE(notCloud.fraction(), std::nullopt);
        volume.free = 1000; // nothing used
        stick.setVolume(volume);
        // With free equal to total the used space is 0, and the session answers nullopt instead of
        // dividing by it.
        QCOMPARE(stick.fraction(), std::nullopt);
    }

    void aLocalScanGrowsTheLiveRootAndFinishes() {
        ScanSession session(tree, std::nullopt);
        CompletionProbe probe;
        int liveUpdates = 0;
        session.onLiveUpdate = [&] { ++liveUpdates; };
        session.start(false, probe.callback());
        // These checks come before the event loop has run: start() itself sets the phase and puts
        // up a live root with its name and base path, so a view can show the tree at once.
        QCOMPARE(session.phase().step, Step::scanning);
        QVERIFY(session.root());
        QCOMPARE(session.root()->name, std::string("tree"));
        QCOMPARE(*session.root()->basePath(), tree.toStdString());

        // The second start must neither restart the scan nor queue its callback. Its own probe
        // shows this, because the first probe alone could not tell whose completion ran.
        CompletionProbe ignored;
        session.start(false, ignored.callback()); // already scanning: ignored

        QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 20000);
        QVERIFY(probe.result);
        QCOMPARE(session.phase(), ScanSession::Phase::done());
        QVERIFY(liveUpdates >= 1);
        QCOMPARE(session.root()->fileCount, 4);
        QVERIFY(session.root()->node((tree + "/docs/a.txt").toStdString()));
        QVERIFY(session.snapshot().files == 4);
        QVERIFY(session.duration() >= 0);
        // Leaves time for a stray second completion to arrive; checking at once would pass even if
        // one were still queued.
        QTest::qWait(100);
        QCOMPARE(ignored.calls, 0);
    }

    // The live tree shows a file of several names where the walk met it first; once the scan is
    // over it is counted at the name whose path comes first, in the top level's files too.
    void aFileOfSeveralNamesEndsAtItsFirstPath() {
        // Entries that share a fileID are the same file under several names. The link count of 2
        // marks such a file, as a real directory entry with two hard links would.
        const auto linked = [](std::string name, std::int64_t size, std::uint64_t fileID) {
            auto file = fakeFile(std::move(name), size);
            file.fileID = fileID;
            file.linkCount = 2;
            return file;
        };
        // Both pairs are laid out so that the name met first need not be the one kept: zz.iso lies
        // in the top level but sorts after Videos/copy.iso, and Videos/film.mkv is listed before
        // Downloads/film-link.mkv but sorts after it.
        auto reader = std::make_shared<FakeDirectoryReader>(std::map<std::string, FakeEntry>{
            {"/live", fakeFolder("live", {linked("zz.iso", 9'000'000, 501),
                                          fakeFolder("Videos", {linked("film.mkv", 400'000'000, 502),
                                                                linked("copy.iso", 9'000'000, 501)}),
                                          fakeFolder("Downloads", {linked("film-link.mkv", 400'000'000, 502),
                                                                   fakeFile("setup.zip", 5'000'000)})})}});
        ScanSession session("/live", std::nullopt);
        // The reader must be in place before start(), or the session would look for /live on the
        // real disk.
        session.directoryReader = reader;
        CompletionProbe probe;
        session.start(false, probe.callback());
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 20000);
        QVERIFY(probe.result);
        const auto root = session.root();
        QVERIFY(root->node("/live/Videos/copy.iso"));
        QVERIFY(!root->node("/live/zz.iso"));
        QVERIFY(root->node("/live/Downloads/film-link.mkv"));
        QVERIFY(!root->node("/live/Videos/film.mkv"));
        // Each linked file counts once: 400,000,000 + 9,000,000 + 5,000,000 = 414,000,000 bytes in
        // 3 files, although the reader lists five names.
        QCOMPARE(root->size, 414'000'000);
        QCOMPARE(root->fileCount, 3);
        // Children are ordered by size after the links are settled. Downloads ends with
        // 405,000,000 bytes and Videos with 9,000,000; had the film stayed in Videos, Videos would
        // come first.
        QCOMPARE(root->children.front()->name, std::string("Downloads"));
    }

    void aFolderReachedThroughALinkIsNamedWhereItIs() {
        const QString link = environment.path("tree-link");
        // QFile::link does not replace an existing file, so a link that is already there has to go
        // first.
        QFile::remove(link);
        QVERIFY(QFile::link(tree, link));
        // The expected path is resolved as well, because the temporary folder may itself lie
        // behind a link.
        const std::string real = QFileInfo(tree).canonicalFilePath().toStdString();
        // The first pass scans in this process and the second through the child and its archive;
        // both must give the same name and the same paths.
        for (const bool asAdministrator : {false, true}) {
            if (asAdministrator) Admin::setElevation(plainShell());
            ScanSession session(link, std::nullopt);
            CompletionProbe probe;
            session.start(asAdministrator, probe.callback());
            // The root keeps the name the user chose, while its base path is the real location.
            // Paths of nodes are built on that base, so lookups below use the real path.
            QCOMPARE(session.root()->name, std::string("tree-link"));
            QCOMPARE(*session.root()->basePath(), real);
            QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 30000);
            QVERIFY(probe.result);
            QVERIFY(session.root()->node(real + "/docs/a.txt"));
            QCOMPARE(*session.root()->node(real + "/docs/a.txt")->path(), real + "/docs/a.txt");
        }
    }

    void aVolumeGetsAHiddenSpaceNodeAbove64MiB() {
        // The two sizes sit on either side of the limit: exactly 67,108,864 unseen bytes give no
        // node, one byte more does.
        for (const std::int64_t unseen : {std::int64_t(67'108'864), std::int64_t(67'108'865)}) {
            VolumeInfo volume;
            volume.url = tree.toStdString();
            volume.name = "Data";
            ScanSession session(tree, volume);
            std::int64_t scanned = 0;
            // Free space is worked out from what was scanned, so that total - free - scanned is
            // exactly the unseen amount, whatever sizes the file system reports for the test
            // files.
            session.volumeFacts = [&](const std::string&) {
                VolumeInfo fresh = volume;
                fresh.total = 1'000'000'000'000;
                fresh.free = fresh.total - scanned - unseen;
                return std::optional<VolumeInfo>(fresh);
            };
            // Keeps the scanned size current for volumeFacts above. The exact comparison depends
            // on the last live update carrying the full size before the session asks for the
            // volume's facts.
            session.onLiveUpdate = [&] { scanned = session.root()->size; };
            CompletionProbe probe;
            session.start(false, probe.callback());
            QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 20000);
            const auto& children = session.root()->children;
            const auto hidden = std::find_if(children.begin(), children.end(),
                                             [](const FileNode::Ptr& node) { return node->kind == FileNode::Kind::hidden; });
            if (unseen == 67'108'864) {
                QVERIFY(hidden == children.end());
            } else {
                QVERIFY(hidden != children.end());
                QCOMPARE((*hidden)->name, std::string("hidden space"));
                QCOMPARE((*hidden)->size, unseen);
                // The node stands for space and not for a place on disk, so it must not offer a
                // path that something could open or delete.
                QCOMPARE((*hidden)->path(), std::nullopt);
            }
            // The volume given to the constructor had no total set, so this value shows that the
            // session kept the facts fetched during the scan.
            QCOMPARE(session.volume()->total, 1'000'000'000'000);
        }
        // A folder source never gets one.
        ScanSession folder(tree, std::nullopt);
        CompletionProbe probe;
        folder.start(false, probe.callback());
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 20000);
        for (const auto& child : folder.root()->children) QVERIFY(child->kind != FileNode::Kind::hidden);
    }

    // An ext4 volume keeps blocks back for the administrator: they hold nothing, so they are
    // neither hidden space nor part of what the scan's progress is measured against.
    void blocksKeptForTheAdministratorAreNotHiddenSpace() {
        // The unseen part is above the 67,108,864 byte limit, so a node is due. Counting the
        // reserved blocks as used would make it 168,100,000,000 bytes instead of 100,000,000.
        constexpr std::int64_t reserved = 168'000'000'000, unseen = 100'000'000;
        VolumeInfo volume;
        volume.url = tree.toStdString();
        volume.name = "Data";
        ScanSession session(tree, volume);
        std::int64_t scanned = 0;
        session.volumeFacts = [&](const std::string&) {
            VolumeInfo fresh = volume;
            fresh.total = 1'000'000'000'000;
            // Total minus free is here larger than the used space by the reserved amount, so the
            // two ways of working out usage disagree and the test can tell which one the session
            // takes.
            fresh.usedSpace = scanned + unseen;
            fresh.free = fresh.total - scanned - unseen - reserved;
            return std::optional<VolumeInfo>(fresh);
        };
        session.onLiveUpdate = [&] { scanned = session.root()->size; };
        CompletionProbe probe;
        session.start(false, probe.callback());
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 20000);
        QVERIFY(probe.result);
        // Summing over the children, instead of stopping at the first match, would also reveal a
        // second hidden node.
        std::int64_t hidden = 0;
        for (const auto& child : session.root()->children)
            if (child->kind == FileNode::Kind::hidden) hidden += child->size;
        QCOMPARE(hidden, unseen);
        // The divisor is usedSpace. With total - free the fraction would be far smaller, as the
        // 168,000,000,000 reserved bytes would be in it too.
        const double expected = double(session.snapshot().bytes) / double(scanned + unseen);
        QVERIFY(session.fraction());
        QVERIFY(std::abs(*session.fraction() - expected) < 1e-12);
    }

    // The rows take the two ways of scanning, which word the failure differently. DOOMED marks
    // where the folder's path goes, since that is known only when the test runs.
    void aMissingFolderFailsAndKeepsTheEarlierTree_data() {
        QTest::addColumn<bool>("asAdministrator");
        QTest::addColumn<QString>("failure");
        QTest::newRow("scanned here") << false << "This location cannot be read: it does not exist";
        // The archive mode says its folder cannot be scanned; that is no cancel.
        QTest::newRow("as administrator") << true << "Failed to scan as Administrator: Cannot scan DOOMED";
    }
    void aMissingFolderFailsAndKeepsTheEarlierTree() {
        QFETCH(bool, asAdministrator);
        QFETCH(QString, failure);
        Admin::setElevation(plainShell());
        const QString doomed = environment.path("doomed");
        // Written again for each row, because the row before has removed the folder.
        QVERIFY(writeFile(doomed + "/x.bin", 10'000));
        ScanSession session(doomed, std::nullopt);
        CompletionProbe first;
        session.start(false, first.callback());
        QTRY_COMPARE_WITH_TIMEOUT(first.calls, 1, 20000);
        // The first scan gives the session a tree to fall back on; holding the pointer lets the
        // test check for the very same tree and not merely an equal one.
        const auto earlier = session.root();
        QVERIFY(earlier);

        QVERIFY(QDir(doomed).removeRecursively());
        CompletionProbe second;
        session.start(asAdministrator, second.callback());
        QTRY_COMPARE_WITH_TIMEOUT(second.calls, 1, 20000);
        QVERIFY(!second.result);
        QCOMPARE(session.phase(), ScanSession::Phase::failed(failure.replace("DOOMED", doomed)));
        // A failed attempt had its own live root while it ran, so the earlier one has to be put
        // back and not just left alone.
        QCOMPARE(session.root(), earlier);

        // With no earlier tree there is nothing to restore, and the failed session must not keep
        // an empty live root on show.
        ScanSession never(environment.path("never-there"), std::nullopt);
        CompletionProbe third;
        never.start(false, third.callback());
        QTRY_COMPARE_WITH_TIMEOUT(third.calls, 1, 20000);
        QCOMPARE(never.phase().step, Step::failed);
        QVERIFY(!never.root());
    }

    void cancellingReturnsToTheEarlierStateQuietly() {
        ScanSession session(tree, std::nullopt);
        CompletionProbe probe;
        session.start(false, probe.callback());
        // Cancelled before the event loop has run once. The completion still comes, exactly once
        // and with false, so a caller waiting for it is not left hanging.
        session.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 20000);
        QVERIFY(!probe.result);
        QCOMPARE(session.phase(), ScanSession::Phase::idle());
        QVERIFY(!session.root());

        // The same cancel after a finished scan: the state to return to is now done with its tree,
        // not idle with none.
        CompletionProbe full;
        session.start(false, full.callback());
        QTRY_COMPARE_WITH_TIMEOUT(full.calls, 1, 20000);
        const auto earlier = session.root();
        CompletionProbe again;
        session.start(false, again.callback());
        session.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(again.calls, 1, 20000);
        QCOMPARE(session.phase(), ScanSession::Phase::done());
        QCOMPARE(session.root(), earlier);
    }

    void forgettingDropsALateResult() {
        ScanSession session(tree, std::nullopt);
        CompletionProbe probe;
        session.start(false, probe.callback());
        // Unlike cancel(), forget() takes effect before it returns and drops the completion
        // altogether, so the probe must stay at 0.
        session.forget();
        QCOMPARE(session.phase(), ScanSession::Phase::idle());
        QVERIFY(!session.root());
        // Long enough for a small scan to end and deliver its result, which must then find the
        // session no longer interested.
        QTest::qWait(500);
        QCOMPARE(probe.calls, 0);
        QVERIFY(!session.root());
    }

    void anAdministratorScanRunsTheArchiveModeAndCleansUp() {
        Admin::setElevation(plainShell());
        const QStringList before = temporaryArchives();
        ScanSession session(tree, std::nullopt);
        CompletionProbe probe;
        session.start(true, probe.callback());
        QVERIFY(session.isAdminScan());
        QCOMPARE(session.fraction(), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 30000);
        // On failure the phase's message is printed, as it carries what the child process said.
        QVERIFY2(probe.result, qPrintable(session.phase().message));
        QCOMPARE(session.phase(), ScanSession::Phase::done());
        QCOMPARE(session.root()->fileCount, 4);
        QCOMPARE(session.root()->name, std::string("tree"));
        QVERIFY(session.root()->node((tree + "/media/clip.mov").toStdString()));
        // The archive handed over by the child has to be gone by the time the completion is
        // called, so this is compared directly and not waited for.
        QCOMPARE(temporaryArchives(), before);

        // The folder reaches the child as one word, whatever it holds.
        const QString odd = environment.path("-it's \"odd\" $(touch pwned) `touch pwned` \\ %s\n-x");
        // The name begins with a dash, holds both kinds of quotes, two command substitutions, a
        // backslash, a percent sign and a line break, each of which careless quoting would change
        // or run.
        QVERIFY(writeFile(odd + "/f.bin", 1000));
        ScanSession oddSession(odd, std::nullopt);
        CompletionProbe oddProbe;
        oddSession.start(true, oddProbe.callback());
        QTRY_COMPARE_WITH_TIMEOUT(oddProbe.calls, 1, 30000);
        QVERIFY2(oddProbe.result, qPrintable(oddSession.phase().message));
        QCOMPARE(oddSession.root()->fileCount, 1);
        QVERIFY(oddSession.root()->node((odd + "/f.bin").toStdString()));
        // Had a shell run either substitution, touch would have left this file in its working
        // directory, so both likely places are checked.
        QVERIFY(!QFile::exists("pwned") && !QFile::exists(QDir::tempPath() + "/pwned"));
    }

    void aDismissedPromptCountsAsCancelled() {
        // An elevation is a program, a function that turns the command into its arguments, and the
        // exit status that means the prompt was dismissed. This one ignores the command and exits
        // with that status, so nothing is scanned.
        Admin::setElevation({"/bin/sh", [](const QString&, const QString&) { return QStringList{"-c", "exit 126"}; }, 126});
        const QStringList before = temporaryArchives();
        ScanSession session(tree, std::nullopt);
        CompletionProbe probe;
        session.start(true, probe.callback());
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 20000);
        QVERIFY(!probe.result);
        QCOMPARE(session.phase(), ScanSession::Phase::idle());
        QCOMPARE(temporaryArchives(), before);
    }

    // A rescan repeats the way the tree on show was made: an attempt that failed, was dismissed
    // or was cancelled leaves that way as it was, whichever way the attempt took.
    void anAttemptThatEndsWithoutATreeLeavesTheWayOfScanning() {
        // The script is captured by value, because the elevation is kept and called after this
        // helper has returned.
        const auto asAdministrator = [](const QString& script) {
            Admin::setElevation({"/bin/sh", [script](const QString&, const QString&) { return QStringList{"-c", script}; }, 126});
        };
        // The rows run in order on one session and build on each other. The first makes a tree
        // scanned here, so the next three attempts fall back to false; the fifth makes one as
        // administrator, so the last two fall back to true.
        const struct {
            const char* name;
            bool administrator;
            std::function<void()> elevation; // for an attempt as administrator
            bool cancel;
            bool isAdminScanAfter;
        } steps[] = {
            {"scanned here", false, {}, false, false},
            {"refused as administrator", true, [&] { asAdministrator("echo 'Not authorized.'; exit 1"); }, false, false},
            {"prompt dismissed", true, [&] { asAdministrator("exit 126"); }, false, false},
            {"cancelled as administrator", true, [&] { asAdministrator("cat >/dev/null"); }, true, false},
            {"scanned as administrator", true, [] { Admin::setElevation(plainShell()); }, false, true},
            {"refused again", true, [&] { asAdministrator("echo 'Not authorized.'; exit 1"); }, false, true},
            {"cancelled here", false, {}, true, true},
        };
        ScanSession session(tree, std::nullopt);
        for (const auto& step : steps) {
            if (step.elevation) step.elevation();
            CompletionProbe probe;
            session.start(step.administrator, probe.callback());
            // During an attempt the flag tells how that attempt runs, even if it will be undone.
            // The last row shows the difference: false while it runs, true again once cancelled.
            QVERIFY2(session.isAdminScan() == step.administrator, step.name); // while it runs
            if (step.cancel) session.cancel();
            QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 30000);
            // Attempts that end without a tree must leave the one from the first or the fifth row
            // in place.
            QVERIFY2(session.root(), step.name);
            QVERIFY2(session.isAdminScan() == step.isAdminScanAfter, step.name);
        }
    }

    void anExecutableThatCannotRunIsAFailureNotACancel() {
        Admin::setElevation(plainShell());
        const QString broken = environment.path("broken-zelvane");
        // This is the same status that the fake prompts in these tests use for a dismissal, so the
        // exit status alone cannot separate the two cases and the session must still report a
        // failure.
        QVERIFY(writeFile(broken, 100)); // no execute permission: the shell says 126
        Admin::setExecutableOverride(broken);
        ScanSession session(tree, std::nullopt);
        CompletionProbe probe;
        session.start(true, probe.callback());
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 20000);
        QVERIFY(!probe.result);
        QCOMPARE(session.phase().step, Step::failed);
        // The shell's own words on why it could not run the program.
        QVERIFY2(session.phase().message.startsWith("Failed to scan as Administrator: ") &&
                     session.phase().message.endsWith("Permission denied"),
                 qPrintable(session.phase().message));
    }

    // Only the prompt's own dismissal is a cancel: a failure that merely mentions its number,
    // in a folder's name say, is reported.
    void aFailingChildIsAFailure_data() {
        // The scripts end with 1 or 127, not with the dismissal status 126. Two of them print text
        // that resembles a dismissal, which must be reported word for word.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("reason"); // the first line said
        QTest::newRow("a plain failure") << "echo broken; exit 1" << "broken";
        QTest::newRow("a folder named like the dismissal") << "echo 'Cannot scan /srv/backup-128'; exit 1"
                                                           << "Cannot scan /srv/backup-128";
        QTest::newRow("the dismissal's words within more") << "echo 'The administrator prompt was dismissed. (-128) or not'; exit 1"
                                                           << "The administrator prompt was dismissed. (-128) or not";
        // The output starts with an empty line, so the reason is the first line with text in it,
        // and the lines after it are left out.
        QTest::newRow("the prompt's refusal") << "printf '\\nError executing command as another user: Not authorized\\n\\nThis incident has been reported.\\n'; exit 127"
                                             << "Error executing command as another user: Not authorized";
        // Without any output the session supplies its own wording, so the user does not see a
        // message that stops after the colon.
        QTest::newRow("not a word") << "exit 1" << "the scan stopped without saying why";
    }
    void aFailingChildIsAFailure() {
        QFETCH(QString, script);
        QFETCH(QString, reason);
        Admin::setElevation({"/bin/sh", [script](const QString&, const QString&) { return QStringList{"-c", script}; }, 126});
        ScanSession session(tree, std::nullopt);
        CompletionProbe probe;
        session.start(true, probe.callback());
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 20000);
        QCOMPARE(session.phase(), ScanSession::Phase::failed("Failed to scan as Administrator: " + reason));
    }

    // The archive is read on a worker while the window goes on: the reader here waits until the
    // window thread has run a timer, which it could never do if the reading held that thread.
    void theAdministratorArchiveIsReadOffTheWindowThread() {
        Admin::setElevation(plainShell());
        const QStringList before = temporaryArchives();
        ScanSession session(tree, std::nullopt);
        // Shared ownership, because the worker may still be inside the reader when a failed check
        // makes the test return early.
        auto windowRan = std::make_shared<std::atomic<bool>>(false);
        auto readOn = std::make_shared<std::atomic<QThread*>>(nullptr);
        session.archiveReader = [windowRan, readOn](const std::string& path) {
            readOn->store(QThread::currentThread());
            // The limit keeps a blocked window thread from hanging the test run: after ten seconds
            // the reader goes on and the checks below report the problem.
            QDeadlineTimer deadline(10000);
            while (!windowRan->load() && !deadline.hasExpired()) QThread::msleep(5);
            return TreeArchive::read(path);
        };
        CompletionProbe probe;
        session.start(true, probe.callback());
        QTRY_VERIFY_WITH_TIMEOUT(readOn->load(), 30000);
        // Queued once the reader is known to be running, so the timer can fire only if this thread
        // is free while the archive is being read.
        QTimer::singleShot(0, [windowRan] { windowRan->store(true); });
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 30000);
        QVERIFY(readOn->load() != QThread::currentThread());
        QVERIFY(windowRan->load());
        QVERIFY2(probe.result, qPrintable(session.phase().message));
        QCOMPARE(session.root()->fileCount, 4);
        QVERIFY(session.root()->node((tree + "/docs/b.txt").toStdString()));
        QCOMPARE(temporaryArchives(), before);
    }

    // The child ends well but leaves bytes that are no archive, or no file at all.
    void anArchiveThatCannotBeReadFailsTheScan_data() {
        QTest::addColumn<QString>("child");
        QTest::addColumn<QString>("reason");
        // The child succeeds in all three rows, so the failure has to come from reading. The first
        // leaves a wrong opening, the second a right one followed by too few bytes, and the third
        // removes the file.
        QTest::newRow("not an archive") << "printf 'KRSCAN1 not a tree' > \"$4\"" << "its result is not a scan";
        QTest::newRow("cut short") << "printf 'KRSCAN2\\n\\001\\000' > \"$4\"" << "its result is cut short";
        QTest::newRow("no file") << "rm -f \"$4\"" << "its result cannot be read: No such file or directory";
    }
    void anArchiveThatCannotBeReadFailsTheScan() {
        QFETCH(QString, child);
        QFETCH(QString, reason);
        // The child stands in for the scan: $4 is the archive the command names for it to write.
        Admin::setElevation({"/bin/sh",
                             [child](const QString& command, const QString&) {
                                 // Picks the archive's path out of the full command: a slash, then
                                 // anything but quotes and white space, up to the .krscan ending.
                                 static const QRegularExpression archive("/[^'\\s]*\\.krscan");
                                 // After -c and the script, the shell takes the next word as $0.
                                 // So child is $0, the three words after it fill $1 to $3, and the
                                 // archive's path lands in $4.
                                 return QStringList{"-c", child, "child", "", "", "", archive.match(command).captured()};
                             },
                             126});
        const QStringList before = temporaryArchives();
        ScanSession session(tree, std::nullopt);
        CompletionProbe probe;
        session.start(true, probe.callback());
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 20000);
        QVERIFY(!probe.result);
        QCOMPARE(session.phase().step, Step::failed);
        QCOMPARE(session.phase().message, "Failed to scan as Administrator: " + reason);
        QVERIFY(!session.root());
        // The temporary files must be removed on this path too, where the child ended well but no
        // tree came of it.
        QCOMPARE(temporaryArchives(), before);
    }

    // While the archive is read the user may cancel, start over, forget the source or close the
    // window: the late result is dropped, and nothing it reaches is gone (the address checker
    // watches the closing case).
    void aLateArchiveIsDropped_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("forget") << "forget";
        QTest::newRow("close") << "close";
    }
    void aLateArchiveIsDropped() {
        QFETCH(QString, meanwhile);
        Admin::setElevation(plainShell());
        const QStringList before = temporaryArchives();
        // Held by pointer so that the closing row can destroy the session while the worker is
        // still reading.
        auto session = std::make_unique<ScanSession>(tree, std::nullopt);
        // The flags belong to the reader as well as to the test, because in the closing row the
        // worker outlives the session that started it.
        auto reading = std::make_shared<std::atomic<bool>>(false);
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto done = std::make_shared<std::atomic<bool>>(false);
        session->archiveReader = [reading, release, done](const std::string& path) {
            reading->store(true);
            QDeadlineTimer deadline(10000);
            while (!release->load() && !deadline.hasExpired()) QThread::msleep(5);
            auto result = TreeArchive::read(path);
            done->store(true);
            return result;
        };
        CompletionProbe probe;
        session->start(true, probe.callback());
        // Waits until the worker is inside the reader; acting earlier would test stopping the
        // child and not dropping a late archive.
        QTRY_VERIFY_WITH_TIMEOUT(reading->load(), 30000);
        if (meanwhile == "cancel") session->cancel();
        if (meanwhile == "forget") session->forget();
        if (meanwhile == "close") session.reset();
        // Let go only after the session was cancelled, forgotten or destroyed, so the result is
        // late in each row.
        release->store(true);
        QTRY_VERIFY_WITH_TIMEOUT(done->load(), 20000);
        QTest::qWait(100); // the result's way back to this thread
        // Waited for, not compared at once, because the clean-up may follow the end of reading by
        // a moment.
        QTRY_COMPARE_WITH_TIMEOUT(temporaryArchives(), before, 5000);
        // Only cancel reports back. After forget or close nobody is to be told, so the probe stays
        // at 0, and after close there is no session left to ask.
        if (meanwhile == "cancel") {
            QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 5000);
            QVERIFY(!probe.result);
            QCOMPARE(session->phase(), ScanSession::Phase::idle());
            QVERIFY(!session->root());
        } else {
            QCOMPARE(probe.calls, 0);
            if (session) QCOMPARE(session->phase(), ScanSession::Phase::idle());
        }
    }

    void cancellingAnAdministratorScanStopsTheChild() {
        // The stand-in prompt holds the child back until the test lets it go, so the cancel
        // always lands while the child is alive, however fast or slow the machine is.
        const QString gate = environment.path("gate");
        // A gate that already existed would let the child through at once.
        QFile::remove(gate);
        Admin::setElevation({"/bin/sh",
                             [gate](const QString& command, const QString&) {
                                 // The gate's path is passed as $0, so it needs no quoting inside
                                 // the script. The real command follows the loop and starts once
                                 // the file exists.
                                 return QStringList{"-c", "while [ ! -e \"$0\" ]; do sleep 0.02; done; " + command, gate};
                             },
                             126});
        const QStringList before = temporaryArchives();
        ScanSession session(tree, std::nullopt);
        CompletionProbe probe;
        session.start(true, probe.callback());
        // The process is tested for null first, as there may be none yet right after start(). Once
        // it runs, the closed gate keeps it running.
        QTRY_VERIFY_WITH_TIMEOUT(session.adminProcess() && session.adminProcess()->state() == QProcess::Running, 20000);
        session.cancel();
        // An empty file is enough, since the loop tests only that it exists. Opening the gate
        // after the cancel lets a shell still waiting in the loop come to an end.
        QVERIFY(writeFile(gate, 0));
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls, 1, 20000);
        QVERIFY(!probe.result);
        QCOMPARE(session.phase(), ScanSession::Phase::idle());
        QVERIFY(!session.root());
        QTRY_COMPARE_WITH_TIMEOUT(temporaryArchives(), before, 5000);

        // Cancelled at once, the child may still finish its scan before the cancel reaches it;
        // either way the user gets the earlier state back.
        Admin::setElevation(plainShell());
        ScanSession quick(tree, std::nullopt);
        CompletionProbe quickProbe;
        quick.start(true, quickProbe.callback());
        // No gate and no wait here, so the outcome must not depend on who wins: even a child that
        // finished its scan gives false, idle and no root.
        quick.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(quickProbe.calls, 1, 20000);
        QVERIFY(!quickProbe.result);
        QCOMPARE(quick.phase(), ScanSession::Phase::idle());
        QVERIFY(!quick.root());
        QTRY_COMPARE_WITH_TIMEOUT(temporaryArchives(), before, 5000);
    }
};

// Sessions need an event loop but no window, so the tests run on a core application and need no
// display.
QTEST_GUILESS_MAIN(ScanSessionTests)
#include "ScanSessionTests.moc"
