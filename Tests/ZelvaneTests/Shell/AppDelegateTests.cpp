/*
 * Checks how the application opens and ends: the question asked before quitting while a scan or
 * deletion runs, the closing of the last window, and the way from command line words through URLs
 * to a scanned folder. The guard tests use an AppDelegate whose hooks record calls instead of
 * acting. The guard opens a real modal alert and blocks until it is answered, so the answer has to
 * be scheduled before the call that asks. The tests near the end build a ZelvaneApp and look at
 * its windows, its session and the Asker it installs.
 */
#include "Fixtures/KeyOnAlert.h"
#include "Fixtures/BytesNamedTree.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Zelvane/State/AppState.h"
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "Zelvane/Shell/AppDelegate.h"
#include "Zelvane/Shell/ZelvaneApp.h"
#include "Zelvane/Shell/MainWindow.h"
#include "Zelvane/Start/SettingsWindow.h"
#include "Zelvane/UI/DialogAsker.h"

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace zelvane;
using namespace zelvane::fixtures;
using Reply = AppDelegate::Reply;

namespace {

// The delegate is built from hooks that point back into this object, so it is declared after the
// members they use. Ending is merely counted, which lets the test process go on after a "quit".
struct Rig {
    CommandState state;
    QStringList scanned;
    int terminated = 0;
    AppDelegate delegate{[this] {
        AppDelegate::Hooks hooks;
        hooks.state = [this] { return state; };
        hooks.scanFolder = [this](const std::string& path) { scanned << QString::fromStdString(path); };
        hooks.terminate = [this] { ++terminated; };
        return hooks;
    }()};
};

// Answers the next modal alert with the named button and remembers what it showed.
struct Answer {
    QString text, informative;
    QStringList buttons;
    bool asked = false;

    explicit Answer(const QString& button) {
        // A timer of zero fires on the next turn of the event loop, which is the alert's own loop
        // once it has opened. The object must stay alive until then, so tests that expect no alert
        // process events before it goes out of scope.
        QTimer::singleShot(0, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            asked = true;
            text = box->text();
            informative = box->informativeText();
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            // Sorting gives a fixed order, and the default button is then put in front, so the
            // guard's alert reads "default: Cancel", "Cancel", "Quit Anyway" on any desktop.
            buttons.sort(); // their order on screen follows the desktop's convention
            if (box->defaultButton() != nullptr) buttons.prepend("default: " + box->defaultButton()->text());
            // "Escape" is sent as a key because no button bears that name. Other answers are
            // matched by the exact text of a button, and a text that matches none leaves the alert
            // open.
            if (button == "Escape") QTest::keyClick(box, Qt::Key_Escape);
            else
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == button) b->click();
        });
    }
};

} // namespace

class AppDelegateTests : public QObject {
    Q_OBJECT
    zelvane::fixtures::QtTestEnvironment home;
    // The guard's alert as the user meets it.
    DialogAsker dialogs;
    // Refers to the asker above, so it has to be declared after it and is destroyed first.
    Asker::Installed onScreen{dialogs};

private slots:
    void quitGuardAsksOnlyWhileSomethingRuns() {
        const QString scanningText = "Scanning in progress";
        const QString scanningInfo = "If you quit now, the scan will not be completed.";
        const QString deletingText = "File deletion in progress";
        const QString deletingInfo = "If you quit now, some files will not be deleted.";
        // An empty text marks the case in which no question may appear. With a deletion and a scan
        // running together, the alert speaks of the deletion.
        const struct {
            const char* name;
            bool deleting, scanning;
            const char* answer;
            QString text, informative;
            Reply reply;
        } cases[] = {
            {"idle", false, false, "", "", "", Reply::terminateNow},
            {"scan, cancel", false, true, "Cancel", scanningText, scanningInfo, Reply::cancel},
            {"scan, quit", false, true, "Quit Anyway", scanningText, scanningInfo, Reply::terminateNow},
            {"scan, escape", false, true, "Escape", scanningText, scanningInfo, Reply::cancel},
            {"deletion and scan", true, true, "Quit Anyway", deletingText, deletingInfo, Reply::terminateNow},
            {"deletion, cancel", true, false, "Cancel", deletingText, deletingInfo, Reply::cancel},
        };
        for (const auto& c : cases) {
            Rig rig;
            rig.state.isDeleting = c.deleting;
            rig.state.anySessionScanning = c.scanning;
            Answer answer(c.answer);
            // Does not return until the alert is closed, so the reply and the recorded answer
            // belong to the same question.
            QVERIFY2(rig.delegate.shouldTerminate() == c.reply, c.name);
            QCoreApplication::processEvents(); // lets an unused answer run, finding nothing to answer
            QCOMPARE(answer.asked, c.text.size() > 0);
            QCOMPARE(answer.text, c.text);
            QCOMPARE(answer.informative, c.informative);
            if (answer.asked) QCOMPARE(answer.buttons, QStringList({"default: Cancel", "Cancel", "Quit Anyway"}));
        }
    }

    void theGuardTakesReturnAndEscapeForCancel() {
        // Return takes the default button even when the focus is on "Quit Anyway", so a hasty
        // Return cannot end the work. Space presses the focused button and is therefore the key
        // that does quit.
        const struct {
            const char* name;
            Qt::Key key;
            QString focusOn;
            QString chosen;
            Reply reply;
        } keys[] = {
            {"Return", Qt::Key_Return, {}, "Cancel", Reply::cancel},
            {"Escape", Qt::Key_Escape, {}, "Cancel", Reply::cancel},
            {"Return on Quit Anyway", Qt::Key_Return, "Quit Anyway", "Cancel", Reply::cancel},
            {"Space on Quit Anyway", Qt::Key_Space, "Quit Anyway", "Quit Anyway", Reply::terminateNow},
        };
        for (const auto& k : keys) {
            Rig rig;
            rig.state.isDeleting = true;
            zelvane::fixtures::KeyOnAlert key(k.key, k.focusOn);
            QVERIFY2(rig.delegate.shouldTerminate() == k.reply, k.name);
            // Besides the reply, the alert must really have appeared and have been closed by the
            // key itself, not by the helper cleaning up.
            QVERIFY2(key.answer().shown && !key.answer().leftOpen, k.name);
            QCOMPARE(key.answer().chosen, k.chosen);
        }
    }

    void closingTheLastWindowQuitsThroughTheGuard() {
        Rig rig;
        MainWindow main;
        SettingsWindow settings;
        // Both windows are watched, because the delegate has to know whether another one is still
        // open when one closes.
        rig.delegate.watch(&main);
        rig.delegate.watch(&settings);
        main.show();
        settings.show();
        rig.state.anySessionScanning = true;

        // Another window stays open: no question, nothing ends.
        {
            Answer answer("Quit Anyway");
            QVERIFY(settings.close());
            QCoreApplication::processEvents();
            QVERIFY(!answer.asked);
            QCOMPARE(rig.terminated, 0);
        }
        // The last one: the guard asks; "Cancel" keeps the window.
        {
            Answer answer("Cancel");
            // close() returns false when the window refuses the close event, which is how "Cancel"
            // keeps the window on screen.
            QVERIFY(!main.close());
            QVERIFY(answer.asked);
            QVERIFY(main.isVisible());
            QCOMPARE(rig.terminated, 0);
        }
        {
            Answer answer("Quit Anyway");
            QVERIFY(main.close());
            QCOMPARE(rig.terminated, 1);
        }
        QVERIFY(rig.delegate.shouldTerminateAfterLastWindowClosed());
    }

    void theQuitItemEndsOnlyWhenTheGuardAgrees() {
        Rig rig;
        // With nothing running, the guard agrees without an alert, so the count goes to 1 at once.
        // The second call is refused and must leave it there.
        rig.delegate.quit();
        QCOMPARE(rig.terminated, 1);
        rig.state.isDeleting = true;
        Answer answer("Cancel");
        rig.delegate.quit();
        QVERIFY(answer.asked);
        QCOMPARE(rig.terminated, 1);
    }

    void onlyTheFirstOpenedItemIsScanned() {
        Rig rig;
        // An empty list is a valid call and starts nothing.
        rig.delegate.open({});
        QVERIFY(rig.scanned.isEmpty());
        rig.delegate.open({QUrl::fromLocalFile("/srv/a"), QUrl::fromLocalFile("/srv/b"), QUrl::fromLocalFile("/srv/c")});
        QCOMPARE(rig.scanned, QStringList({"/srv/a"}));
        // A URL that is not a local file is passed over, so the list still holds the one path from
        // before.
        rig.delegate.open({QUrl("https://example.com/x")});
        QCOMPARE(rig.scanned, QStringList({"/srv/a"}));
    }

    void openedItemsComeFromTheCommandLine() {
        // The first word is the program and is skipped, as are options and web addresses. Relative
        // words are resolved against the working directory: "../up" from "/work" becomes "/up". In
        // "dir#1" the mark must be encoded as %23, or the URL would take "1" for a fragment and
        // lose it from the name.
        const struct {
            QStringList arguments;
            QStringList urls;
        } cases[] = {
            {{"zelvane"}, {}},
            {{"zelvane", "Photos", "/srv/b"}, {"file:///work/Photos", "file:///srv/b"}},
            {{"zelvane", "-style", "file:///srv/with%20space"}, {"file:///srv/with space"}},
            {{"zelvane", "http://example.com/", "../up"}, {"file:///up"}},
            {{"zelvane", "dir#1"}, {"file:///work/dir%231"}},
        };
        for (const auto& c : cases) {
            QStringList got;
            for (const QUrl& url : ZelvaneApp::openedItems(c.arguments, "/work")) got << url.toString();
            QCOMPARE(got, c.urls);
        }
    }

    // A folder named on the command line whose name is not UTF-8 opens scanned in the window:
    // its path goes as bytes from the words through the opened item to the scanner.
    void aGivenFolderWhoseNameIsNotTextIsScanned() {
        const std::string base = QFile::encodeName(home.path("bytes-given")).toStdString();
        const std::string folder = base + "/" + latin1Name + "/" + byteFFName;
        QVERIFY(makeBytesNamedTree(folder));
        // A scan made without the application gives the size and file count to compare with later.
        // The lower limit of 3 × 64 × 1024 = 196,608 bytes makes sure the comparison is not
        // between two empty results.
        const FileNode::Ptr direct = DiskScanner(folder, std::make_shared<ScanProgress>()).scan();
        QVERIFY(direct && direct->size >= 3 * 64 * 1024);

        const QList<QUrl> given = ZelvaneApp::openedItems(std::vector<std::string>{"zelvane", folder}, "/");
        QCOMPARE(given.size(), 1);
        // Compared as bytes: a detour through text would replace what is not valid UTF-8 and name
        // a folder that does not exist.
        QVERIFY(AppDelegate::localPath(given[0]) == folder);
        // The same folder written with "./", a doubled slash and a slash at the end must come out
        // as the identical URL.
        const QList<QUrl> relative =
            ZelvaneApp::openedItems(std::vector<std::string>{"zelvane", "./" + latin1Name + "//" + byteFFName + "/"}, base);
        QCOMPARE(relative, given);

        ZelvaneApp app;
        app.launch(given);
        AppState& state = AppState::shared();
        QTRY_VERIFY_WITH_TIMEOUT(state.active() && !state.active()->isScanning(), 30000);
        ScanSession* session = state.active();
        QVERIFY(session->nativePath() == folder);
        QCOMPARE(session->phase(), ScanSession::Phase::done());
        const FileNode::Ptr& root = session->root();
        // The root carries the full path as its base path, while its name is just the last part,
        // both still in the original bytes.
        QVERIFY(root && root->basePath() && *root->basePath() == folder);
        QVERIFY(std::string(root->name) == byteFFName);
        QCOMPARE(root->size, direct->size);
        QCOMPARE(root->fileCount, direct->fileCount);
        QCOMPARE(state.current(), root);
    }

    void launchingShowsTheMainWindow() {
        ZelvaneApp app;
        // An empty list is a start without a folder: the main window opens, and the settings stay
        // hidden.
        app.launch({});
        QVERIFY(app.mainWindow().isVisible());
        QCOMPARE(app.mainWindow().objectName(), QString("main"));
        QVERIFY(!app.settingsWindow().isVisible());
    }

    void theApplicationPutsQuestionsOnTheScreenWhileItLives() {
        // The asker installed by this test class. The application puts its own in place while it
        // lives and must give this very object back when it is destroyed, so addresses are
        // compared and not types.
        Asker* before = &Asker::current();
        {
            ZelvaneApp app;
            QVERIFY(&Asker::current() != before);
            QVERIFY(dynamic_cast<DialogAsker*>(&Asker::current()));
        }
        QCOMPARE(&Asker::current(), before);
    }
};

QTEST_MAIN(AppDelegateTests)
#include "AppDelegateTests.moc"
