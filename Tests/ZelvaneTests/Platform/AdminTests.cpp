/*
 * Checks how Admin builds command text and how Admin::run reports the end of a process. The text
 * functions are compared with exact strings and with what a real shell echoes back; the process
 * tests swap the elevation for a shell or for a program that does not exist, then wait on the
 * event loop for the completion callback. Since the elevation outlives a test, cleanup resets it
 * each time.
 */
#include "Zelvane/Platform/Admin.h"

#include "Fixtures/AppFixtures.h"
#include "Fixtures/QtTestEnvironment.h"

#include <QtTest>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

// The count is kept beside the flag because the flag ends the wait, while the count reveals a
// completion that is delivered twice.
struct Outcome {
    bool called = false;
    int calls = 0;
    bool success = false;
    QString output;
};

// On a timeout the outcome comes back untouched, with calls at 0 and success false, so a command
// that never completes looks like a failure unless calls is checked too.
Outcome runAndWait(const QString& command) {
    Outcome outcome;
    Admin::run(command, "prompt", [&](bool success, const QString& output) {
        outcome.called = true;
        ++outcome.calls;
        outcome.success = success;
        outcome.output = output;
    });
    QDeadlineTimer deadline(20000);
    while (!outcome.called && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QTest::qWait(50); // a second call would show up here
    return outcome;
}
} // namespace

class AdminTests : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Admin::resetElevation(); }

    // Backslashes have to go first. Were quotes escaped first, the backslash added to a quote
    // would itself be doubled, and the quote after it would end the string early.
    void scriptEscapesBackslashesThenQuotes() {
        QCOMPARE(Admin::script("rm -rf -- '/a \"b\"'", "Zelvane wants \"x\""),
                 QString("do shell script \"rm -rf -- '/a \\\"b\\\"'\" with prompt \"Zelvane wants \\\"x\\\"\" "
                         "with administrator privileges"));
        QCOMPARE(Admin::script("echo a\\b", "p"),
                 QString("do shell script \"echo a\\\\b\" with prompt \"p\" with administrator privileges"));
    }

    void quotedWordsReachTheShellUnchanged() {
        const QStringList words{"plain", "with space", "it's", "new\nline", "back\\slash", "-leading", "\"dq\"", "$(x)`y`"};
        QStringList quotedWords;
        for (const auto& word : words) quotedWords << Admin::quoted(word);
        QProcess shell;
        // printf repeats its format for each argument and ends each with a NUL, which no argument
        // can contain, so the word with a newline stays in one piece.
        shell.start("/bin/sh", {"-c", "printf '%s\\0' " + quotedWords.join(' ')});
        QVERIFY(shell.waitForFinished());
        QStringList echoed = QString::fromUtf8(shell.readAllStandardOutput()).split(QChar('\0'));
        // The output ends with a NUL, so splitting 8 words gives 9 pieces, the last one empty.
        echoed.removeLast();
        QCOMPARE(echoed, words);
        // Nothing can be escaped inside single quotes, so the quoting closes, adds an escaped
        // quote and opens again.
        QCOMPARE(Admin::quoted("it's"), QString("'it'\\''s'"));
    }

    void completionGetsStatusAndMergedOutput() {
        Admin::setElevation(plainShell());
        const auto ok = runAndWait("echo out; echo err >&2");
        QCOMPARE(ok.calls, 1);
        QVERIFY(ok.success);
        QCOMPARE(ok.output, QString("out\nerr\n"));

        const auto empty = runAndWait("true");
        QVERIFY(empty.success);
        QCOMPARE(empty.output, QString());

        const auto failed = runAndWait("echo nope; exit 3");
        QVERIFY(!failed.success);
        QCOMPARE(failed.output, QString("nope\n"));
    }

    void aDismissedPromptReadsAsCancelledAndAProgramThatCannotRunDoesNot() {
        // The prompt itself ends with 126 when the user dismisses it.
        Admin::setElevation({"/bin/sh", [](const QString&, const QString&) { return QStringList{"-c", "exit 126"}; }, 126});
        const auto dismissed = runAndWait("true");
        QVERIFY(!dismissed.success);
        QVERIFY(dismissed.output.contains("-128"));

        // The shell gives the same status when the program it was asked to run cannot run.
        Admin::setElevation(plainShell());
        QTemporaryDir folder;
        const QString program = folder.filePath("not-executable");
        QVERIFY(writeFile(program, 10));
        // A shell ends with 126 when it finds a program but may not execute it, the same number as
        // a dismissal; the output has to tell the two apart.
        const auto broken = runAndWait(Admin::quoted(program) + " --scan-archive /x /y");
        QVERIFY(!broken.success);
        QVERIFY2(!broken.output.contains("-128"), qPrintable(broken.output));
        // The first letter is left out because shells differ in its case.
        QVERIFY2(broken.output.contains("ermission denied"), qPrintable(broken.output));
        const auto exits126 = runAndWait("exit 126");
        QVERIFY(!exits126.success);
        QVERIFY(!exits126.output.contains("-128"));
    }

    void outputLargerThanAPipeDoesNotBlock() {
        Admin::setElevation(plainShell());
        // More than the usual 64 KiB of a Linux pipe: if the output were read only after the exit,
        // the child would block on writing and never finish. tr turns the NULs into printable
        // text.
        const auto outcome = runAndWait("head -c 300000 /dev/zero | tr '\\0' x");
        QVERIFY(outcome.success);
        QCOMPARE(outcome.output.size(), 300000);
    }

    void aLaunchFailureStillReturnsAProcessAndCompletesLater() {
        Admin::setElevation({"/nonexistent/elevate", [](const QString& c, const QString&) { return QStringList{c}; }, -1});
        bool called = false;
        QString output;
        QProcess* process = Admin::run("true", "p", [&](bool success, const QString& text) {
            // Set before the check, because a failing QVERIFY leaves the lambda at once and the
            // wait below would then run out as well.
            called = true;
            QVERIFY(!success);
            output = text;
        });
        QVERIFY(process != nullptr);
        QVERIFY(!called); // never before run has returned
        QTRY_VERIFY(called);
        QVERIFY(!output.isEmpty());
    }

    void terminatingTheChildFailsWithWhatItWrote() {
        Admin::setElevation(plainShell());
        Outcome outcome;
        QPointer<QProcess> process = Admin::run("sleep 30", "p", [&](bool success, const QString& output) {
            outcome.called = true;
            outcome.success = success;
            outcome.output = output;
        });
        // Until the child has started there is no process to signal. The sleep of 30 seconds
        // outlasts the default 5 seconds of QTRY_VERIFY, so the test passes only if terminate ends
        // it early.
        QVERIFY(process->waitForStarted());
        process->terminate();
        QTRY_VERIFY(outcome.called);
        QVERIFY(!outcome.success);
        QCOMPARE(outcome.output, QString());
    }
};

QTEST_GUILESS_MAIN(AdminTests)
#include "AdminTests.moc"
