/*
 * Drives AppState through real scans of temporary folders and checks what follows from them: the
 * report on show, navigation, export, history, growth alerts and failures. A test builds its own
 * AppState, starts a scan and turns the event loop until the session stops scanning, then calls
 * recorded() where the stored history or a banner depends on it. The main tree, the history folder
 * and the settings are set up once and shared by all tests, so a test that alters the tree has to
 * put it back. Small helpers look up nodes by name and read the CSV export back.
 */
#include "Zelvane/Platform/Admin.h"
#include "Zelvane/Models/Assistant.h"
#include "Zelvane/State/AppState.h"
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "Zelvane/Models/AutoScan.h"
#include "Zelvane/Models/HistoryStore.h"
#include "Zelvane/Models/HistoryWork.h"
#include "Zelvane/Platform/Workspace.h"
#include "Fixtures/QtTestEnvironment.h"

#include "Fixtures/AppFixtures.h"
#include "Fixtures/BytesNamedTree.h"
#include "Fixtures/ScriptedAsker.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

// Looks only at direct children and compares names byte by byte, so it finds names that are not
// UTF-8 too. Gives null when no child matches; the folder itself must not be null.
FileNode::Ptr child(const FileNode::Ptr& folder, const std::string& name) {
    for (const auto& node : folder->children) {
        if (node->name == name) return node;
    }
    return nullptr;
}

// Parses the export back into rows of fields, honouring quotes.
QList<QStringList> parseCsv(const QString& text) {
    // Walks the text once with a flag for being inside quotes. For example a,"b, ""c""" and a
    // newline give one row of two fields: a, and b, "c" with its comma and inner quotes kept.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote; the second is skipped so
            // that it does not end the field. The length is checked first because a quote may be
            // the last character.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\n') {
            // A newline outside quotes ends both the field and the row. Inside quotes it is taken
            // as part of the field, since the quoted branch comes first.
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    // A row is added only at its newline, so text after the last newline is not returned.
    return rows;
}
} // namespace

// The tests share one tree and one history folder but no AppState, so open sources and the back
// and forward stacks start empty in each.
class AppStateScansTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    // Written once by initTestCase. Tests count on its files being there, whichever of them ran
    // before.
    QString tree;

    // The window stores a finished scan's snapshot on the history's thread.
    static void recorded() {
        // The order matters: first the history's thread finishes its work, then the events it may
        // have posted are delivered here. The other way round they could still be waiting when the
        // test goes on.
        HistoryWork::waitForAll();
        QCoreApplication::processEvents();
    }

    // Gives null only when scanFolder leaves no active session. After 30 seconds the session is
    // returned even if it is still scanning, so a pointer alone does not prove that the scan
    // ended.
    ScanSession* scanAndWait(AppState& state, const QString& path) {
        state.scanFolder(path);
        ScanSession* session = state.active();
        if (!session) return nullptr;
        QDeadlineTimer deadline(30000);
        while (session->isScanning() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        recorded();
        return session;
    }

private slots:
    // QtTest runs this once, before the first test.
    void initTestCase() {
        // Set before any test builds an AppState, so the snapshots land in the temporary
        // environment, where the history test can count them.
        qputenv("ZELVANE_HISTORY_DIR", QFile::encodeName(environment.path("history")));
        AutoScan::registerDefaults(); // as the application does when it starts
        QSettings().setValue("alertGrowthGB", 1); // the least the settings allow
        tree = environment.path("tree");
        // By these sizes folder a holds 2,000,000 + 20,000 + 1,500,000 = 3,520,000 bytes, ahead of
        // top.bin with 3,000,000 and c with 1,000,000.
        QVERIFY(writeFile(tree + "/top.bin", 3'000'000));
        QVERIFY(writeFile(tree + "/a/b/deep.bin", 2'000'000));
        // The comma and the quotes in this name are what puts the export's quoting to the test.
        QVERIFY(writeFile(tree + "/a/b/second, \"quoted\".txt", 20'000));
        QVERIFY(writeFile(tree + "/a/sibling.bin", 1'500'000));
        QVERIFY(writeFile(tree + "/c/other.bin", 1'000'000));
        // A folder without children, which navigate is expected to turn down.
        QDir().mkpath(tree + "/empty");
    }

    void aScanOpensItsReportAndLaysItOut() {
        AppState state(quietMachine(environment.home()));
        // The detour through a/.. leads back to the tree itself. The session must carry the plain
        // path, or scanning the same folder later would list a second source.
        state.scanFolder(tree + "/./a/..");
        ScanSession* session = state.active();
        QVERIFY(session);
        QCOMPARE(session->path(), tree);
        QCOMPARE(state.sessions().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        QCOMPARE(session->phase(), ScanSession::Phase::done());
        // The very node is compared, not an equal one: the report opens on the session's own root.
        QCOMPARE(state.current(), session->root());
        QVERIFY(!state.segments().empty());
        QVERIFY(state.revision() > 0);
        QVERIFY(!state.ringColors().empty());
        QCOMPARE(state.section(), AppState::Section::explore);

        // The same folder again reuses its source; a file or a missing path changes nothing.
        state.scanFolder(tree);
        QCOMPARE(state.sessions().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        state.scanFolder(tree + "/top.bin");
        state.scanFolder(environment.path("nothing-here"));
        QCOMPARE(state.sessions().size(), 1);
    }

    void backAndForwardWalkTheVisitedFolders() {
        AppState state(quietMachine(environment.home()));
        ScanSession* session = scanAndWait(state, tree);
        QVERIFY(session);
        const auto root = session->root();
        const auto a = child(root, "a");
        const auto b = child(a, "b");
        // Noted before the ignored calls: a navigation that goes nowhere must not raise the
        // revision either.
        const int revision = state.revision();

        // A file, an empty folder and the folder already on show: three targets that leave
        // everything as it is.
        for (const auto& ignored : {child(root, "top.bin"), child(root, "empty"), root}) {
            state.navigate(ignored);
            QCOMPARE(state.current(), root);
        }
        QCOMPARE(state.revision(), revision);

        state.navigate(a);
        state.navigate(b);
        QCOMPARE(state.current(), b);
        // The way back holds the root and a, the two folders left on the way to b.
        QCOMPARE(state.backStack().size(), std::size_t(2));
        state.goBack();
        QCOMPARE(state.current(), a);
        state.goForward();
        QCOMPARE(state.current(), b);
        // Leaves b ahead in the forward stack, so that the visit to c below has something to
        // clear.
        state.goBack();
        state.navigate(child(root, "c")); // from a: c is not inside a, but in the same tree
        QCOMPARE(state.current(), child(root, "c"));
        QVERIFY(state.forwardStack().empty());
        state.goForward(); // nothing to go forward to
        QCOMPARE(state.current(), child(root, "c"));

        // A folder collected since it was visited is not walked back into.
        state.navigate(a);
        // Sets up the same shape again: from c to a to b and back, which leaves the user in a with
        // b ahead.
        state.navigate(b);
        state.goBack();
        state.collect(b);
        QCOMPARE(state.collector(), std::vector<FileNode::Ptr>{b});
        state.goForward();
        QCOMPARE(state.current(), a);
        // The collected folder is dropped from the forward stack rather than kept for another try.
        QVERIFY(state.forwardStack().empty());
        state.uncollect(b);
        // Dropping b did not touch the way back: a was last reached from c, so c is where this
        // leads.
        state.goBack();
        QCOMPARE(state.current(), child(root, "c"));

        // A folder of another tree is never shown.
        auto stranger = FileNode::make("x", FileNode::Kind::folder, 0, 0);
        // Given a child because navigate turns down an empty folder anyway; without it the refusal
        // would say nothing about the other tree.
        stranger->adopt(FileNode::make("y", FileNode::Kind::file, 1, 1));
        state.navigate(stranger);
        QCOMPARE(state.current(), child(root, "c"));

        state.toggleVisualization();
        QCOMPARE(state.visualization(), AppState::Visualization::treemap);
        state.setVisualization(AppState::Visualization::flow);
        // From flow the toggle leads to sunburst, while the first toggle above led to treemap.
        state.toggleVisualization();
        QCOMPARE(state.visualization(), AppState::Visualization::sunburst);
    }

    void sectionsAndTheReopenableSource() {
        AppState state(quietMachine(environment.home()));
        ScanSession* session = scanAndWait(state, tree);
        state.show(AppState::Section::uninstall);
        QCOMPARE(state.section(), AppState::Section::uninstall);
        state.show(AppState::Section::disks);
        QCOMPARE(state.section(), AppState::Section::disks);
        // The list of disks has no active source, but the session just left is remembered as the
        // one to reopen.
        QCOMPARE(state.active(), nullptr);
        QCOMPARE(state.reopenable(), session);
        // Going to a section that needs a source brings the remembered session back, at its root
        // and without a new scan being asked for.
        state.show(AppState::Section::cleanup);
        QCOMPARE(state.active(), session);
        QCOMPARE(state.section(), AppState::Section::cleanup);
        QCOMPARE(state.current(), session->root());
    }

    void aRescanOfTheCurrentFolderReplacesJustThatSubtree() {
        AppState state(quietMachine(environment.home()));
        ScanSession* session = scanAndWait(state, tree);
        const auto root = session->root();
        const auto a = child(root, "a");
        const auto c = child(root, "c");
        // Kept as a number because root stays the same object and its size changes in place.
        const auto sizeBefore = root->size;
        state.navigate(a);
        // Visiting b and stepping back puts the present b node into the forward stack, the node
        // that the rescan is about to replace.
        state.navigate(child(a, "b"));
        state.goBack();
        QVERIFY(writeFile(tree + "/a/new.bin", 4'000'000));
        state.navigation().rescanCurrentFolder();
        // True before any event is handled, so the wait below cannot end before the rescan has
        // begun.
        QVERIFY(state.isRescanningFolder());
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRescanningFolder(), 30000);
        QCOMPARE(state.current(), a);
        // The b visited before was replaced by a fresh one: going forward does not show the old.
        state.goForward();
        // The old b is no longer part of the tree, so going forward drops it and stays in a.
        QCOMPARE(state.current(), a);
        QVERIFY(state.forwardStack().empty());
        // Found through the pointer taken before the rescan: a itself is kept and given new
        // children.
        QVERIFY(child(a, "new.bin"));
        QCOMPARE(child(root, "c"), c); // untouched nodes stay the same objects
        // The new file adds 4,000,000 bytes; the check asks for more than 3,900,000 and so leaves
        // 100,000 of slack.
        QVERIFY(root->size > sizeBefore + 3'900'000);
        QCOMPARE(root->children.front(), a); // re-sorted: the grown folder leads
        QVERIFY(QFile::remove(tree + "/a/new.bin"));

        // A folder gone from the disk leaves the tree alone and says so.
        state.navigate(child(a, "b"));
        // Moved aside rather than deleted, because the tests after this one need the folder with
        // its files.
        QVERIFY(QDir().rename(tree + "/a/b", tree + "/a/b-moved"));
        state.navigation().rescanCurrentFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRescanningFolder(), 30000);
        QCOMPARE(state.banner(), std::optional<QString>("The current folder is missing. Rescan recommended"));

        // Replaced by a link to another folder, it is missing too: the other folder's contents
        // never appear under its path.
        state.setBanner(std::nullopt);
        const auto b = state.current();
        // Taken while b is gone from the disk but still in the tree; the failed rescan must leave
        // exactly this size.
        const auto sizeWithB = root->size;
        // A symbolic link in b's place. If the rescan followed it, other.bin from c would show up
        // below b.
        QVERIFY(QFile::link(tree + "/c", tree + "/a/b"));
        // The banner was emptied above, so the same words can only come from this second rescan.
        state.navigation().rescanCurrentFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRescanningFolder(), 30000);
        QCOMPARE(state.banner(), std::optional<QString>("The current folder is missing. Rescan recommended"));
        QVERIFY(!child(b, "other.bin"));
        QCOMPARE(root->size, sizeWithB);
        // Removes the link and not the folder it leads to; the name has to be free before b-moved
        // can take it back.
        QVERIFY(QFile::remove(tree + "/a/b"));
        QVERIFY(QDir().rename(tree + "/a/b-moved", tree + "/a/b"));

        // The rescan it recommends, once it works, takes it back.
        state.scan(session, false);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        recorded();
        QCOMPARE(state.banner(), std::nullopt);
    }

    void aChosenFolderIsScannedAndACancelledChoiceChangesNothing() {
        AppState state(quietMachine(environment.home()));
        ScriptedAsker asker;
        // The asker has no folder set yet, which counts as a cancelled choice: the question is
        // asked, and no source is listed.
        state.navigation().chooseFolder();
        // In the user's home, wherever the program was started.
        QCOMPARE(asker.foldersAsked,
                 (std::vector<Asker::FolderQuestion>{{"Choose a folder to scan", "Scan", environment.home()}}));
        QVERIFY(state.sessions().isEmpty());

        // A chosen path is cleaned up like one given to scanFolder, so the source ends up with the
        // plain path of the tree.
        asker.folder = tree + "/a/..";
        state.navigation().chooseFolder();
        QCOMPARE(asker.foldersAsked.size(), std::size_t(2));
        QVERIFY(state.active());
        QCOMPARE(state.active()->path(), tree);
        QTRY_VERIFY_WITH_TIMEOUT(!state.active()->isScanning(), 30000);
        recorded();
    }

    void theExportAsksWhereWithTheSourcesName() {
        AppState state(quietMachine(environment.home()));
        ScriptedAsker asker;
        state.navigation().exportCSV(); // nothing open: nothing asked
        QVERIFY(asker.savesAsked.empty());
        ScanSession* session = scanAndWait(state, tree);
        QVERIFY(session);

        state.navigation().exportCSV(); // cancelled: nothing written
        // The suggested file name is built from the source's name. A single recorded question also
        // shows that the call without a source asked nothing.
        const Asker::SaveQuestion expected{session->name() + " scan.csv", "Comma-separated values", "csv"};
        QCOMPARE(asker.savesAsked, std::vector<Asker::SaveQuestion>{expected});
        QVERIFY(!state.banner());

        const QString csv = environment.path("chosen.csv");
        asker.savePath = csv;
        state.navigation().exportCSV();
        QCOMPARE(asker.savesAsked.size(), std::size_t(2));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readLine().startsWith("Path,Name,Kind,Size (bytes),Files"));

        // The parent folder does not exist, so the file cannot be created. Only the start of the
        // banner is compared, as the reason after it comes from the failure.
        asker.savePath = environment.path("no-such-folder/x.csv");
        state.navigation().exportCSV();
        QVERIFY(state.banner()->startsWith("Could not export: "));
    }

    void theExportReadsBack() {
        AppState state(quietMachine(environment.home()));
        scanAndWait(state, tree);
        const QString csv = environment.path("export.csv");
        // With a path given, the export asks nothing and reports by its result whether the file
        // was written.
        QVERIFY(state.navigation().exportCSV(csv));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto rows = parseCsv(QString::fromUtf8(file.readAll()));
        QCOMPARE(rows.first(), (QStringList{"Path", "Name", "Kind", "Size (bytes)", "Files"}));
        // Without this flag the test would also pass if the row with the awkward name were absent
        // from the export.
        bool sawQuoted = false;
        for (const auto& row : rows) {
            // A quoting mistake shows up here: with its commas unprotected, the row of the awkward
            // file would split its path and its name in two and have 7 fields instead of 5.
            QCOMPARE(row.size(), 5);
            if (row[1] == "second, \"quoted\".txt") {
                sawQuoted = true;
                QCOMPARE(row[0], tree + "/a/b/second, \"quoted\".txt");
            }
        }
        QVERIFY(sawQuoted);

        QVERIFY(!state.navigation().exportCSV(environment.path("no-such-folder/x.csv")));
        QVERIFY(state.banner()->startsWith("Could not export: "));
    }

    void placesAreHandedOnAsTheirBytes() {
        // A name that is not UTF-8, spelled as text, would name another file or none.
        const struct {
            std::string path;
            const char* uri;
        } uris[] = {
            {"/", "file:///"},
            {"/a b/100%/#1?", "file:///a%20b/100%25/%231%3F"},
            {"/odd\xff\n-x", "file:///odd%FF%0A-x"},
        };
        // Each byte that has a meaning in a URI or is not plain text becomes a percent sign and
        // two hex digits: a space %20, the percent sign %25, # %23, ? %3F, byte FF %FF and a
        // newline %0A. Slashes stay as they are.
        for (const auto& c : uris) QCOMPARE(Workspace::fileUri(c.path), QString(c.uri));

        // The terminal starts in the very folder: a stand-in records where it was started.
        const std::string parent = environment.path("terminal").toStdString();
        // The name joins a byte that is not UTF-8, a newline, a dash and a percent sign. It is
        // kept as a std::string and made with mkdir, so these bytes reach the file system
        // unchanged.
        const std::string odd = parent + "/odd\xff\n-%";
        struct Tidy {
            std::string odd;
            // Runs on every way out, also when a QVERIFY returns early. The file goes first
            // because rmdir only takes an empty folder.
            ~Tidy() {
                ::unlink((odd + "/f.bin").c_str());
                ::rmdir(odd.c_str());
            }
        } tidy{odd};
        QVERIFY(QDir().mkpath(QString::fromStdString(parent)));
        QCOMPARE(::mkdir(odd.c_str(), 0700), 0);
        const int descriptor = ::open((odd + "/f.bin").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(descriptor >= 0);
        ::close(descriptor);
        const QString bin = environment.path("bin");
        const QString record = environment.path("terminal-started-in");
        QVERIFY(QDir().mkpath(bin));
        {
            // Found before any real terminal because its folder is put at the front of PATH. The
            // block closes the file before it is run: its text may still be buffered until then,
            // and Linux does not execute a file that is open for writing.
            QFile script(bin + "/x-terminal-emulator");
            QVERIFY(script.open(QIODevice::WriteOnly));
            // Writes to a .part file and then renames it, so the record appears with its content
            // complete; the test reads it as soon as it exists. The -P makes pwd print the folder
            // with all links resolved.
            script.write("#!/bin/sh\npwd -P > \"$ZELVANE_TEST_RECORD.part\" && mv \"$ZELVANE_TEST_RECORD.part\" \"$ZELVANE_TEST_RECORD\"\n");
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Kept so that PATH can be put back right after the terminal was asked for.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ":" + path);
        // The script inherits the environment, which is how it learns where to write.
        qputenv("ZELVANE_TEST_RECORD", QFile::encodeName(record));

        AppState state(quietMachine(environment.home()));
        scanAndWait(state, QString::fromStdString(parent));
        const auto file = state.active()->root()->node(odd + "/f.bin");
        QVERIFY(file);
        // A file is handed over, and the terminal is expected to start in the folder that holds
        // it.
        state.navigation().openInTerminal(file);
        qputenv("PATH", path);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
        QFile started(record);
        QVERIFY(started.open(QIODevice::ReadOnly));
        // Resolves links as pwd -P does, since the temporary folder may itself be reached through
        // one. Given a null buffer, realpath allocates the result, which is freed below.
        char* real = ::realpath(odd.c_str(), nullptr);
        QVERIFY(real);
        const QByteArray expected = QByteArray(real) + "\n";
        std::free(real);
        QCOMPARE(started.readAll(), expected);
    }

    void aFinishedScanIsRecordedAndAGrowthAlertShows() {
        AppState state(quietMachine(environment.home()));
        const QString grown = environment.path("grown");
        QVERIFY(writeFile(grown + "/one.bin", 25'000'000));
        ScanSession* session = scanAndWait(state, grown);
        const int revision = state.historyRevision();
        QVERIFY(revision >= 1);
        // The history is keyed by the folder's path, and this folder is used by no other test
        // here, so the count of 1 belongs to this scan.
        const auto stored = HistoryStore::shared().snapshots(grown.toStdString());
        QCOMPARE(stored.size(), std::size_t(1));
        QVERIFY(!state.banner());

        // A second scan within 900 s replaces the first and compares against nothing older.
        QVERIFY(writeFile(grown + "/two.bin", 25'000'000));
        state.scan(session, false);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        recorded();
        QCOMPARE(HistoryStore::shared().snapshots(grown.toStdString()).size(), std::size_t(1));

        // Make the stored one old, then grow again: the growth alert is the banner.
        auto old = HistoryStore::shared().snapshots(grown.toStdString()).front();
        const auto folder = HistoryStore::shared().folder(grown.toStdString());
        // Clears what is stored for the folder, so the aged copy saved below is the only snapshot
        // the next scan can compare with.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry);
        // 3600 seconds back is well past the 900 within which a new scan would replace it.
        old.date -= 3600;
        HistoryStore::shared().save(old);
        // More than the least growth the settings let alert, given its space at once, not written,
        // in a folder whose name is not text: the alert names it as the window names it.
        const QByteArray named = QFile::encodeName(grown) + "/sub\xe9";
        // A folder that is already there will do as well.
        QVERIFY(::mkdir(named.constData(), 0755) == 0 || errno == EEXIST);
        const QByteArray big = named + "/big.bin";
        const int fd = ::open(big.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        // Reserves 1,100,000,000 bytes without writing them, just over the 1 GB that initTestCase
        // sets as the alert's threshold.
        const bool allocated = ::posix_fallocate(fd, 0, 1'100'000'000) == 0;
        ::close(fd);
        // Not every file system supports this or has the room. QSKIP leaves the test at once, so
        // the file is removed before it.
        if (!allocated) {
            ::unlink(big.constData());
            QSKIP("the temporary folder's file system cannot give a file its space at once");
        }
        state.scan(session, false);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        recorded();
        ::unlink(big.constData());
        QVERIFY2(state.banner() && state.banner()->startsWith("grown grew by "), qPrintable(state.banner().value_or("none")));
        // The byte E9 is not text by itself, so the banner shows it as its hex value between angle
        // brackets. The 1,100,000,000 bytes read as 1.1 GB, in units of a thousand.
        QVERIFY2(state.banner()->contains(u"/grown/sub\u27e8E9\u27e9/big.bin (+1.1 GB)."), qPrintable(*state.banner()));
        QVERIFY(state.historyRevision() > revision);
    }

    void questionsWithoutAKeyGetTheSetupHint() {
        // A key in the environment of whoever runs the tests would otherwise be used; the provider
        // below closes the other way to one.
        qunsetenv("ANTHROPIC_API_KEY");
        AppState state(quietMachine(environment.home()));
        state.assistant().keyProvider = [](QObject*, auto answered) { answered({}); }; // no key stored either
        state.sendToAssistant("What fills this folder?"); // nothing open: dropped
        QVERIFY(state.assistant().entries().empty());
        scanAndWait(state, tree);
        state.sendToAssistant("  What fills this folder?\n");
        const auto& transcript = state.assistant().entries();
        // The question and the error that answers it. The question is stored without the spaces
        // and the newline around it.
        QCOMPARE(transcript.size(), std::size_t(2));
        QCOMPARE(transcript[0].text, QString("What fills this folder?"));
        QCOMPARE(transcript[1].kind, Assistant::Entry::Kind::error);
        QCOMPARE(transcript[1].text, QString("Add your Anthropic API key in Settings to use the assistant."));
        // Only blanks, so nothing is left to ask and the transcript stays at two entries.
        state.sendToAssistant("   ");
        QCOMPARE(state.assistant().entries().size(), std::size_t(2));
    }

    // A rescan that fails while its source is open puts the earlier tree back and says so in
    // the banner; a prompt the user dismissed is no failure and says nothing.
    void aFailedRescanOfTheOpenSourceSaysSo() {
        AppState state(quietMachine(environment.home()));
        ScanSession* session = scanAndWait(state, tree);
        QVERIFY(session);
        const auto earlier = session->root();
        // Replaces the real prompt for administrator rights with a shell that prints a refusal and
        // exits with the given status. The last field, 126, is the status taken as a dismissed
        // prompt: status 1 ends as a failure, 126 does not.
        const auto refused = [](int status) {
            return Admin::Elevation{"/bin/sh",
                                    [status](const QString&, const QString&) {
                                        return QStringList{"-c", QString("echo 'Not authorized.'; exit %1").arg(status)};
                                    },
                                    126};
        };

        Admin::setElevation(refused(1));
        state.scan(session, true);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        // The elevation is shared by the whole process. It is reset before the first check,
        // because a failing check returns and would leave it in place for later tests.
        Admin::resetElevation();
        const QString failure = "Failed to scan as Administrator: Not authorized.";
        QCOMPARE(session->phase(), ScanSession::Phase::failed(failure));
        QCOMPARE(state.active(), session);
        // The same root node as before the attempt, not a copy or a half-read tree.
        QCOMPARE(state.current(), earlier);
        QCOMPARE(state.banner(), std::optional<QString>(failure));
        QCOMPARE(state.collecting().failure(), std::optional<QString>(failure)); // it reads as one
        QVERIFY(!session->isAdminScan()); // the tree on show was scanned without rights

        // Emptied here, so the empty banner checked below shows that the dismissed prompt put
        // nothing there.
        state.dismissBanner();
        Admin::setElevation(refused(126));
        state.scan(session, true);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        Admin::resetElevation();
        // The phase is done and not failed: the session goes on as if the rescan had not been
        // asked for.
        QCOMPARE(session->phase(), ScanSession::Phase::done());
        QCOMPARE(state.current(), earlier);
        QCOMPARE(state.banner(), std::nullopt);
        QVERIFY(!session->isAdminScan());

        // A later scan of the source that works is its news now: the failure leaves the banner.
        // Other news stays.
        Admin::setElevation(refused(1));
        // Fails once more only to put the failure back in the banner for the successful scan to
        // clear.
        state.scan(session, true);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        Admin::resetElevation();
        QCOMPARE(state.banner(), std::optional<QString>(failure));
        state.scan(session, false);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        recorded();
        QCOMPARE(session->phase(), ScanSession::Phase::done());
        QCOMPARE(state.banner(), std::nullopt);
        // The failure goes together with its banner, without anyone dismissing it.
        QCOMPARE(state.collecting().failure(), std::nullopt);
        // Text that has nothing to do with a scan failure; the successful scan after it must leave
        // it alone.
        state.setBanner(QString("Home grew by 2 GB"));
        state.scan(session, false);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        recorded();
        QCOMPARE(state.banner(), std::optional<QString>("Home grew by 2 GB"));
    }

    // The folder the program was started with: when it cannot be scanned it is still listed,
    // with its failure, on the start screen, and reported once; one that scans is not.
    void aGivenFolderThatCannotBeScannedIsListedWithItsFailure() {
        const QString file = environment.path("given-file");
        QVERIFY(writeFile(file, 10));
        const QString missing = "This location cannot be read: it does not exist";
        // A path below a file counts as one that does not exist, not as one that is no folder. The
        // last case shows that the detour through a/.. is cleaned away before the source is
        // listed.
        const struct {
            QString given;
            QString listed;
            QString failure; // says why, so the user knows what to give instead
        } cases[] = {{environment.path("given-missing"), environment.path("given-missing"), missing},
                     {file, file, "This location cannot be read: it is not a folder"},
                     {file + "/below", file + "/below", missing},
                     {tree + "/./a/../no-such-folder", tree + "/no-such-folder", missing}};
        for (const auto& c : cases) {
            // A new state for each case, so exactly one source is listed and it can be taken as
            // the first.
            AppState state(quietMachine(environment.home()));
            QStringList reported;
            // The callback gets the path as the file system's bytes; it is decoded here only to be
            // compared with the listed text.
            state.navigation().scanGivenFolder(QFile::encodeName(c.given).toStdString(),
                                               [&](const std::string& source) { reported << QFile::decodeName(source.c_str()); });
            QCOMPARE(state.sessions().size(), 1);
            ScanSession* session = state.sessions().constFirst();
            QCOMPARE(session->path(), c.listed);
            QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
            QCOMPARE(session->phase(), ScanSession::Phase::failed(c.failure));
            // The failed source does not open: it stays in the list while no session is active.
            QCOMPARE(state.active(), nullptr);
            QCOMPARE(reported, QStringList{c.listed});
        }

        AppState state(quietMachine(environment.home()));
        QStringList reported;
        state.navigation().scanGivenFolder(QFile::encodeName(tree).toStdString(),
                                           [&](const std::string& source) { reported << QFile::decodeName(source.c_str()); });
        ScanSession* session = state.active();
        QVERIFY(session);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        QCOMPARE(session->phase(), ScanSession::Phase::done());
        // A cancelled scan is no failure either.
        state.navigation().scanGivenFolder(QFile::encodeName(tree).toStdString(),
                                           [&](const std::string& source) { reported << QFile::decodeName(source.c_str()); });
        // Called before any event is handled, right after the second scan was asked for.
        session->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        // A report that came late would arrive in this time, before the list is checked to be
        // empty. The check covers the finished scan as well as the cancelled one.
        QTest::qWait(50);
        QCOMPARE(reported, QStringList{});
    }

    // A folder whose name is not UTF-8 is a source like any other: from the model to the
    // scanner its path stays the file system's bytes, and the tree comes back whole.
    void aSourceWhoseNameIsNotTextIsScanned() {
        const std::string base = QFile::encodeName(environment.path("bytes-model")).toStdString();
        for (const std::string& name : {latin1Name, byteFFName}) {
            const std::string folder = base + "/" + name;
            QVERIFY(makeBytesNamedTree(folder));
            // The same folder scanned without an AppState, as the measure for the tree that comes
            // back through the model.
            const FileNode::Ptr direct = DiskScanner(folder, std::make_shared<ScanProgress>()).scan();
            QVERIFY(direct && direct->size >= 3 * 64 * 1024);

            AppState state(quietMachine(environment.home()));
            // Lists the folder as a source without scanning it. The number of sources is noted
            // after that, to show later that choosing the folder again adds none.
            ScanSession* session = state.sourceList().sourceFor(folder);
            const auto listed = state.sessions().size();
            QVERIFY(session->nativePath() == folder);
            // The path shown is decoded from the bytes and may not lead back to them, which is why
            // the native path is checked on its own.
            QCOMPARE(session->path(), QFile::decodeName(QByteArray::fromStdString(folder)));
            state.scan(session, false);
            QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
            QCOMPARE(session->phase(), ScanSession::Phase::done());
            const FileNode::Ptr& root = session->root();
            QVERIFY(root && root->basePath() && *root->basePath() == folder);
            QVERIFY(std::string(root->name) == name);
            // Nothing was lost on the way: the size equals that of the direct scan, and both files
            // are counted.
            QCOMPARE(root->size, direct->size);
            QCOMPARE(root->fileCount, 2);
            const FileNode::Ptr inner = child(root, "inner\xE9");
            QVERIFY(inner);
            // The full path is joined from names at three levels and still has to match byte for
            // byte.
            QVERIFY(inner->children.size() == 1 && inner->children[0]->path() == folder + "/inner\xE9/b\xFF.bin");
            // Chosen or dropped, the same folder is found again, not listed twice.
            state.scanFolder(folder + "/.");
            QCOMPARE(state.sessions().size(), listed);
            QCOMPARE(state.active(), session);
            QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        }
    }

    void theLiveTreeCanBeWalkedWhileTheScanRuns() {
        const QString live = environment.path("live");
        // A file further down, so that early gains a child and navigate accepts it.
        QVERIFY(writeFile(live + "/early/inner/x.bin", 100'000));
        // 60 folders of 400 empty files make 24,000 entries, which keep the scan busy long enough
        // for early to be seen while it runs.
        for (int folder = 0; folder < 60; ++folder) {
            for (int file = 0; file < 400; ++file) {
                QVERIFY(writeFile(live + QString("/zz-bulk/%1/f%2").arg(folder).arg(file), 0));
            }
        }
        AppState state(quietMachine(environment.home()));
        state.scanFolder(live);
        ScanSession* session = state.active();
        FileNode::Ptr early;
        QDeadlineTimer deadline(30000);
        // Events are handled in short slices so the tree can be looked at between its updates.
        while (session->isScanning() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!early && state.current()) early = child(state.current(), "early");
            // Tried again on each round: as long as early has no children yet, navigate ignores it
            // and the current folder stays where it was.
            if (early && state.current() != early) state.navigate(early);
        }
        // On a fast machine the scan can be over before the move was possible; there is then
        // nothing to check, and that is not a failure.
        if (!early || state.backStack().empty()) QSKIP("the scan finished before a live folder arrived");
        QCOMPARE(state.current(), early);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning(), 30000);
        // The finished scan keeps the folder the user moved to, and the way back.
        QCOMPARE(state.current(), early);
        // One step back, however many rounds tried to navigate: the ignored calls left no entries.
        QCOMPARE(state.backStack().size(), std::size_t(1));
        // The way back leads to the root that the session holds after the scan, not to a node left
        // over from the live tree.
        QCOMPARE(state.backStack().front(), session->root());
    }
};

// Supplies the main function and the application whose event loop the scans and the waits depend
// on.
QTEST_MAIN(AppStateScansTests)
#include "AppStateScansTests.moc"
