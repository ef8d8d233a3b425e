/*
 * Tests the sheet that lists local snapshots and purgeable space, with the snapshot tool replaced
 * by canned listings and the administrator step by a plain shell. A test builds a machine, a state
 * and a session, hands the sheet a Tool, shows it, and lets settle() run the event loop before it
 * reads rows, message or buttons. The elevation is process-wide, so cleanup() puts it back after
 * each test. Where a command matters, the tests look at what reached the tool or the elevation as
 * well as at what the sheet says.
 */
#include "Zelvane/Start/SpaceSheet.h"
#include "Zelvane/Platform/Admin.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "Fixtures/ShownTexts.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/ViewFixtures.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

const QString ellipsis = QString("\u2026");
// The stamp between the prefix and ".local" is what the delete command takes: here
// 2024-01-02-030405. The name itself is never passed to it.
const QString timeMachineA = "com.apple.TimeMachine.2024-01-02-030405.local";
const QString timeMachineB = "com.apple.TimeMachine.2024-02-03-040506.local";
const QString update = "com.apple.os.update-4A5B6C";
// Prefix and suffix as above but no stamp between them, so there is nothing to give the delete
// command. The tests expect it among the locked rows.
const QString undated = "com.apple.TimeMachine.local";

// The snapshot tool as the sheet sees it: it lists these lines and says it exists.
SpaceSheet::Tool listing(QStringList lines, std::shared_ptr<QStringList> asked = {}) {
    SpaceSheet::Tool tool;
    // Both captures are copies, since the tool is called long after listing() has returned.
    // `asked` is shared with the test, which reads it once the sheet has settled.
    tool.run = [lines, asked](const std::string& program, const std::vector<std::string>& arguments) {
        // Notes the program and its first two arguments as one line, such as "/usr/bin/tmutil
        // listlocalsnapshots <path>". A call with fewer than two arguments would throw here.
        if (asked) asked->append(QString::fromStdString(program + " " + arguments.at(0) + " " + arguments.at(1)));
        // An empty list still yields one line break, so the sheet gets a blank line as a
        // successful answer, not the nullopt that a tool without an answer returns.
        return std::optional<std::string>((lines.join("\n") + "\n").toStdString());
    };
    tool.exists = [] { return true; };
    return tool;
}

// Runs every administrator command as a plain shell command, after `rewrite`.
void elevateAs(std::function<QString(const QString&)> rewrite) {
    Admin::setElevation({"/bin/sh",
                         [rewrite](const QString& command, const QString&) {
                             // The whole command is one argument to "sh -c", so its "&&", quotes
                             // and any variables put in front by `rewrite` are read by a real
                             // shell.
                             return QStringList{"-c", rewrite(command)};
                         },
                         126});
}

// Waits for both the listing and any administrator command. It returns at once when neither flag
// is up, so it relies on show() and click() raising their flag before they return.
void settle(SpaceSheet& sheet) { QTRY_VERIFY_WITH_TIMEOUT(!sheet.isLoading() && !sheet.isBusy(), 20000); }

} // namespace

class SpaceSheetTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;

private slots:
    void initTestCase() {
        Theme::apply();
        Typography::apply();
    }
    // Runs after failed tests too. Without the reset the next test would inherit this one's
    // elevation lambda, and without the wait a background task could still be running when the
    // next test starts.
    void cleanup() {
        Admin::resetElevation();
        QThreadPool::globalInstance()->waitForDone();
    }

    void whichSnapshotsAreTimeMachines() {
        QVERIFY(SpaceSheet::isTimeMachine({timeMachineA}));
        QVERIFY(!SpaceSheet::isTimeMachine({undated})); // the prefix without a date stamp
        QVERIFY(!SpaceSheet::isTimeMachine({update}));
        // Four go in and two come out: the update and the undated one are dropped, and the rest
        // keep their order.
        QCOMPARE(SpaceSheet::deletable({{update}, {timeMachineA}, {undated}, {timeMachineB}}),
                 (QList<Snapshot>{{timeMachineA}, {timeMachineB}}));
    }

    void scriptAndCommands() {
        const QList<Snapshot> two = {{timeMachineA}, {update}, {timeMachineB}};
        // The copied script gives each command its own sudo and joins them with ";", so one failed
        // deletion does not stop the next. The update in the middle of the list leaves no trace.
        QCOMPARE(SpaceSheet::script(two), QString("sudo /usr/bin/tmutil deletelocalsnapshots 2024-01-02-030405; "
                                                  "sudo /usr/bin/tmutil deletelocalsnapshots 2024-02-03-040506"));
        // The administrator form needs no sudo and joins with "&&": the first failure ends the
        // run, and its exit status becomes that of the whole command.
        QCOMPARE(SpaceSheet::deletionCommand(two), QString("/usr/bin/tmutil deletelocalsnapshots 2024-01-02-030405 && "
                                                           "/usr/bin/tmutil deletelocalsnapshots 2024-02-03-040506"));
        // Inside single quotes only the quote itself needs care: it closes the word, adds an
        // escaped quote and opens the word again, so Al's becomes 'Al'\''s. The space and the line
        // break stay as they are.
        QCOMPARE(SpaceSheet::purgeCommand("/Volumes/Al's disk\nB"), // a quote, a space and a newline
                 QString("/usr/bin/tmutil thinlocalsnapshots '/Volumes/Al'\\''s disk\nB' 999000000000 4"));
    }

    void purgeMessages_data() {
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<qint64>("before");
        QTest::addColumn<qint64>("after");
        QTest::addColumn<QString>("message");
        // Free space grew by 4,999,990 bytes here, yet the message is the failure: the outcome of
        // the command is looked at before the figures.
        QTest::newRow("failed or cancelled") << false << qint64(10) << qint64(5'000'000) << "Purgeable space was not reclaimed.";
        QTest::newRow("nothing freed") << true << qint64(10) << qint64(10) << "The system had nothing it could release right now.";
        // A drop from 10 to 4 must not be told as a negative amount, so it shares the message for
        // no change.
        QTest::newRow("less free than before") << true << qint64(10) << qint64(4) << "The system had nothing it could release right now.";
        // 3,500,000 - 1,000,000 = 2,500,000 bytes, worded by the same formatter the sheet uses, so
        // the test does not depend on how it rounds.
        QTest::newRow("reclaimed") << true << qint64(1'000'000) << qint64(3'500'000)
                                   << "Reclaimed " + QString::fromStdString(Format::bytes(2'500'000)) + ".";
    }
    void purgeMessages() {
        QFETCH(bool, succeeded);
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        QFETCH(QString, message);
        QCOMPARE(SpaceSheet::purgeMessage(succeeded, before, after), message);
    }

    void theListingShowsASpinnerFirstThenTheRows() {
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        ScanSession session(environment.path("folder"), std::nullopt);
        auto asked = std::make_shared<QStringList>();
        // The four lines cover the parsing: the heading must give no row, the indented update must
        // lose its two spaces, and the other two are taken as they stand.
        SpaceSheet sheet(state, session, nullptr, listing({"Snapshots for volume group containing disk /:", timeMachineA, "  " + update, undated}, asked));
        sheet.show();
        // Read before settle() lets the event loop run, while the listing is still awaited.
        QVERIFY(sheet.showsListingSpinner());
        QVERIFY(sheet.rows().isEmpty());
        settle(sheet);
        QVERIFY(!sheet.showsListingSpinner());
        // Each row is told as its icon's name and the snapshot's name: "camera" for one that can
        // be deleted, "lock" for one that cannot. The order is the tool's.
        QCOMPARE(sheet.rows(), (QStringList{"camera " + timeMachineA, "lock " + update, "lock " + undated}));
        QVERIFY(sheet.showsOtherSnapshotsNote());
        // A folder source lists with its own path and has no purgeable section.
        QCOMPARE(*asked, QStringList{"/usr/bin/tmutil listlocalsnapshots " + environment.path("folder")});
        QVERIFY(!sheet.showsPurgeableSection());
        QVERIFY(sheet.button("Copy Script to Clipboard")->isEnabled());
        sheet.copyScript();
        QCOMPARE(QApplication::clipboard()->text(), QString("sudo /usr/bin/tmutil deletelocalsnapshots 2024-01-02-030405"));
        QCOMPARE(*sheet.message(), QString("Script copied. After it completes in Terminal, rescan the list of snapshots."));
    }

    void onlyOtherSnapshotsLeaveNothingToDelete() {
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        ScanSession session(environment.path("folder"), std::nullopt);
        SpaceSheet sheet(state, session, nullptr, listing({update, undated}));
        sheet.show();
        settle(sheet);
        QCOMPARE(sheet.rows(), (QStringList{"lock " + update, "lock " + undated}));
        QVERIFY(sheet.showsOtherSnapshotsNote());
        // Both actions work on the deletable snapshots alone, so rows that are all locked leave
        // them disabled.
        QVERIFY(!sheet.button("Copy Script to Clipboard")->isEnabled());
        QVERIFY(!sheet.button("Delete as Administrator" + ellipsis)->isEnabled());

        SpaceSheet none(state, session, nullptr, listing({}));
        none.show();
        settle(none);
        QVERIFY(none.rows().isEmpty());
        QVERIFY(!none.showsOtherSnapshotsNote());
    }

    void deletionSucceedsOrFailsOnAnyCommand() {
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        ScanSession session(environment.path("folder"), std::nullopt);
        // A stand-in for the tool that logs its calls and fails for the first snapshot.
        const QString fake = environment.path("fake-tmutil");
        const QString log = environment.path("calls.log");
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // In "tmutil deletelocalsnapshots <stamp>" the stamp is $2. It is logged before the test
        // on the last line, so a failing call is recorded too; that test gives the script its exit
        // status, 1 when the stamp equals FAIL.
        script.write(("#!/bin/sh\necho \"$2\" >> '" + log + "'\n[ \"$2\" != \"$FAIL\" ]\n").toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // "none" equals no stamp, so both deletions succeed; the second round fails on the first
        // snapshot's stamp.
        for (const QString& failing : {QString("none"), QString("2024-01-02-030405")}) {
            // The script appends, so calls left from the round before would be counted again.
            QFile::remove(log);
            elevateAs([fake, failing](const QString& command) {
                // FAIL is exported because the script runs as a child of this shell. The command
                // is copied first, since replace() changes the string it is called on.
                return "FAIL=" + failing + "; export FAIL; " + QString(command).replace("/usr/bin/tmutil", fake);
            });
            SpaceSheet sheet(state, session, nullptr, listing({timeMachineA, timeMachineB, update}));
            sheet.show();
            settle(sheet);
            sheet.button("Delete as Administrator" + ellipsis)->click();
            QVERIFY(sheet.isBusy());
            QVERIFY(sheet.showsBusySpinner());
            QVERIFY(!sheet.button("Delete as Administrator" + ellipsis)->isEnabled());
            // Only the deletion is locked while it runs: the user can still close the sheet or ask
            // for a new listing.
            QVERIFY(sheet.button("Done")->isEnabled());
            QVERIFY(sheet.button("Rescan Snapshots")->isEnabled());
            settle(sheet);
            QFile calls(log);
            QVERIFY(calls.open(QIODevice::ReadOnly));
            const QString called = QString::fromUtf8(calls.readAll());
            if (failing == "none") {
                QCOMPARE(*sheet.message(), QString("Snapshots deleted."));
                QCOMPARE(called, QString("2024-01-02-030405\n2024-02-03-040506\n"));
            } else {
                // The first deletion failed: the second is not attempted and the outcome says so.
                QCOMPARE(*sheet.message(), QString("The snapshots were not deleted."));
                QCOMPARE(called, QString("2024-01-02-030405\n"));
            }
        }
    }

    void returnMeansDoneWhereverTheFocusIs() {
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        ScanSession session(environment.path("folder"), std::nullopt);
        const QString ran = environment.path("administrator-ran");
        // Leaves a file behind if an administrator command ever runs, which the end of the test
        // looks for.
        elevateAs([ran](const QString&) { return "touch '" + ran + "'"; });
        for (const QString& title : {"Delete as Administrator" + ellipsis, QString("Copy Script to Clipboard"),
                                     QString("Rescan Snapshots")}) {
            // A known text set anew for each button, so a script copied by Return would show.
            QApplication::clipboard()->setText("untouched");
            SpaceSheet sheet(state, session, nullptr, listing({timeMachineA}));
            sheet.show();
            settle(sheet);
            QPushButton* focused = sheet.button(title);
            QVERIFY(focused && focused->isEnabled());
            focused->setFocus(Qt::TabFocusReason);
            // The key goes to whatever really holds the focus, and to the button itself if the
            // platform gave the focus to nothing.
            QTest::keyClick(sheet.focusWidget() ? sheet.focusWidget() : focused, Qt::Key_Return);
            QVERIFY2(!sheet.isVisible(), qPrintable(title));
            QCOMPARE(sheet.result(), int(QDialog::Accepted));
            QVERIFY(!sheet.isBusy());
            QVERIFY(!sheet.isLoading());
            QVERIFY(!sheet.message());
            QCOMPARE(QApplication::clipboard()->text(), QString("untouched"));
        }
        // A command started by mistake would run in the background, so it gets a moment to leave
        // its file before the file's absence is taken as proof.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(ran));
    }

    void purgeReportsWhatItFreedAndQuotesThePath() {
        const QString path = environment.path("Al's disk\nB");
        QVERIFY(QDir().mkpath(path));
        ViewMachine machine;
        VolumeInfo volume;
        volume.url = path.toStdString();
        volume.name = "Data";
        volume.total = 100'000'000'000;
        volume.free = 10'000'000'000;
        volume.purgeable = 0;
        machine.volumes = {volume};
        AppState state(machine.environment(environment.home()));
        ScanSession* session = state.sessions().first();
        QCOMPARE(session->kind(), ScanSession::Kind::volume);

        auto commands = std::make_shared<QStringList>();
        // Shared with the elevation lambda, so that the outcome can be switched later without
        // installing another elevation.
        auto succeed = std::make_shared<bool>(false);
        Admin::setElevation({"/bin/sh",
                             [commands, succeed](const QString& command, const QString&) {
                                 commands->append(command);
                                 // The command is only recorded, never run: the shell just exits
                                 // with the wanted status.
                                 return QStringList{"-c", *succeed ? "exit 0" : "exit 1"};
                             },
                             126});
        SpaceSheet sheet(state, *session, nullptr, listing({}));
        sheet.show();
        settle(sheet);
        QVERIFY(sheet.showsPurgeableSection());
        QCOMPARE(sheet.purgeableTitle(), QString("Purgeable space \u2014 ") + QString::fromStdString(Format::bytes(0)));

        sheet.button("Purge Now" + ellipsis)->click();
        QVERIFY(!sheet.button("Purge Now" + ellipsis)->isEnabled());
        settle(sheet);
        QCOMPARE(*sheet.message(), QString("Purgeable space was not reclaimed."));
        // One administrator command, carrying the path as one quoted word (however the command
        // is wrapped for the elevation tool).
        QCOMPARE(commands->size(), 1);
        QVERIFY(commands->first().contains("thinlocalsnapshots"));
        QVERIFY(commands->first().contains("s disk\nB"));

        *succeed = true;
        // The command now succeeds but the volume still reports 10,000,000,000 bytes free, so the
        // difference is 0.
        sheet.button("Purge Now" + ellipsis)->click();
        settle(sheet);
        QCOMPARE(*sheet.message(), QString("The system had nothing it could release right now."));

        // Raised before the click, so the 3,000,000,000 only comes out if the sheet starts from
        // the figure it already had, 10,000,000,000, and reads the volume again afterwards,
        // 13,000,000,000.
        machine.volumes[0].free += 3'000'000'000; // what the volume reports after the command
        sheet.button("Purge Now" + ellipsis)->click();
        settle(sheet);
        QCOMPARE(*sheet.message(), "Reclaimed " + QString::fromStdString(Format::bytes(3'000'000'000)) + ".");

        if (const QString shots = qEnvironmentVariable("ZELVANE_SHOT_DIR"); !shots.isEmpty()) {
            SpaceSheet shown(state, *session, nullptr, listing({timeMachineA, timeMachineB, update}));
            shown.show();
            settle(shown);
            shown.copyScript();
            saveShot(shown, "space-sheet");
        }
    }

    void withoutTheToolTheSheetSaysWhatThisSystemHas() {
        ViewMachine machine;
        VolumeInfo volume;
        volume.url = environment.path().toStdString();
        volume.name = "Data";
        volume.free = 5;
        machine.volumes = {volume};
        AppState state(machine.environment(environment.home()));
        auto prompted = std::make_shared<bool>(false);
        Admin::setElevation({"/bin/sh",
                             [prompted](const QString&, const QString&) {
                                 *prompted = true;
                                 return QStringList{"-c", "exit 0"};
                             },
                             126});
        SpaceSheet::Tool missing;
        missing.exists = [] { return false; };
        auto listed = std::make_shared<bool>(false);
        missing.run = [listed](const std::string&, const std::vector<std::string>&) {
            *listed = true;
            return std::optional<std::string>();
        };
        SpaceSheet sheet(state, *state.sessions().first(), nullptr, missing);
        sheet.show();
        settle(sheet);
        QVERIFY(sheet.rows().isEmpty());

        // No control that cannot work here: the sections say what this system has instead.
        QVERIFY(!*listed);
        QVERIFY(!sheet.showsListingSpinner());
        QStringList shown;
        // isVisibleTo() asks whether a label would show with the sheet, so labels hidden along
        // with their section are left out.
        for (QLabel* label : sheet.findChildren<QLabel*>())
            if (label->isVisibleTo(&sheet)) shown << label->text();
        QVERIFY(shown.contains(SpaceSheet::noSnapshotsText));
        QVERIFY(shown.contains(SpaceSheet::noPurgeableText));
        QVERIFY(!shown.contains(SpaceSheet::snapshotsText));
        QVERIFY(!shown.join(" ").contains("macOS"));
        for (const QString& title : {QString("Rescan Snapshots"), QString("Copy Script to Clipboard"),
                                     "Delete as Administrator" + ellipsis, "Purge Now" + ellipsis}) {
            QVERIFY2(!sheet.button(title)->isVisibleTo(&sheet), qPrintable(title));
        }
        QVERIFY(sheet.button("Done")->isVisibleTo(&sheet));
        QCOMPARE(sheet.width(), SpaceSheet::sheetWidth);
        if (const QString shots = qEnvironmentVariable("ZELVANE_SHOT_DIR"); !shots.isEmpty()) saveShot(sheet, "space-sheet-linux");

        // The button is hidden here, so purge() is called directly: even then it must end in the
        // failure message without asking for a password.
        sheet.purge(*state.sessions().first()->volume());
        settle(sheet);
        QCOMPARE(*sheet.message(), QString("Purgeable space was not reclaimed."));
        QVERIFY(!*prompted);
    }

    // Hidden space is told as this system has it, and nothing on the sheet sends the user to a
    // macOS setting, whatever the access probe says.
    void theSheetSpeaksOfThisSystem() {
        for (const bool access : {true, false}) {
            ViewMachine machine;
            machine.access = access;
            AppState state(machine.environment(environment.home()));
            ScanSession session(environment.path("folder"), std::nullopt);
            SpaceSheet::Tool missing;
            missing.exists = [] { return false; };
            SpaceSheet sheet(state, session, nullptr, missing);
            // The sheet is never put on screen here; its texts are read as they would appear.
            const QStringList shown = shownTexts(sheet);
            QVERIFY(shown.contains(SpaceSheet::hiddenSpaceText));
            for (const char* part : {"blocks the file system keeps", "folders your account may not read",
                                     "files deleted while a program still has them open", "other subvolumes"})
                QVERIFY2(SpaceSheet::hiddenSpaceText.contains(part), part);
            QVERIFY(sheet.button("Rescan as Administrator" + ellipsis)->isVisibleTo(&sheet));
            QVERIFY2(macWordsShown(sheet).isEmpty(), qPrintable(macWordsShown(sheet).join("; ")));
            const QString all = shown.join(" ");
            for (const char* gone : {"Full Disk Access", "full access", "container", "relaunch"})
                QVERIFY2(!all.contains(gone), gone);
        }
    }

    void aSheetClosedBeforeItsListingReturnsHearsNothing() {
        ViewMachine machine;
        AppState state(machine.environment(environment.home()));
        ScanSession session(environment.path("folder"), std::nullopt);
        auto release = std::make_shared<QSemaphore>();
        auto started = std::make_shared<QSemaphore>();
        SpaceSheet::Tool slow;
        slow.exists = [] { return true; };
        // Blocks in the middle of a listing until the test lets it go. This works only because the
        // sheet calls the tool off the main thread, which itself waits on `started` below.
        slow.run = [release, started](const std::string&, const std::vector<std::string>&) {
            started->release();
            release->acquire();
            return std::optional<std::string>(timeMachineA.toStdString() + "\n");
        };
        auto sheet = std::make_unique<SpaceSheet>(state, session, nullptr, slow);
        sheet->show();
        // Makes sure the tool is already running, so the sheet is closed during a listing and not
        // before one.
        started->acquire();
        // The tool is still held at this point, so a destructor that waited for the listing would
        // hang here.
        sheet.reset();
        // The sheet opened again lists the snapshots afresh; the closed one's late listing,
        // of other snapshots, reaches neither it nor anything else.
        SpaceSheet again(state, session, nullptr, listing({timeMachineB}));
        again.show();
        settle(again);
        const QList<Snapshot> listed{{timeMachineB}};
        QCOMPARE(again.snapshots(), listed);
        release->release();
        QThreadPool::globalInstance()->waitForDone(); // the late listing has been posted
        QCoreApplication::processEvents();
        // The second pass delivers anything that handling the first batch of events may have
        // posted.
        QCoreApplication::processEvents();
        QCOMPARE(again.snapshots(), listed);
        QVERIFY(!again.isLoading());
    }
};

// Sets up the QApplication that the widgets and the clipboard need. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(SpaceSheetTests)
#include "SpaceSheetTests.moc"
