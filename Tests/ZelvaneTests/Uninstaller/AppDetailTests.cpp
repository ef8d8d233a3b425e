#include "Zelvane/Uninstaller/AppDetail.h"

#include "Zelvane/Report/NavigationRail.h"
#include "Zelvane/Report/ReportView.h"
#include "Zelvane/Shell/RootView.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/State/ScanSession.h"
#include "Zelvane/Uninstaller/AppsView.h"
#include "Zelvane/Uninstaller/LeftoverList.h"
#include "ZelvaneCore/Platform/Trash.h"
#include "Fixtures/AppFixtures.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Fixtures/ScriptedAsker.h"
#include "Fixtures/UninstallerHome.h"
#include "ZelvaneCore/DiskModel/Format.h"

#include <QCheckBox>
#include <QLabel>
#include <QDateTime>
#include <QTimer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>


#include <deque>
#include <filesystem>

using namespace zelvane;
using fixtures::UninstallerHome;
namespace fs = std::filesystem;

namespace {

QString bytes(std::int64_t count) { return QString::fromStdString(Format::bytes(count)); }

// A running copy of an app: a shell copied into the bundle and started, so the process list
// finds it inside the bundle. Asked to quit, it takes a second to close, as an app saving its
// documents does; told to stay, it ignores the request. It is ready once it says so: a request
// to quit that came before the shell had set its trap would end it at once, whatever it was
// told.
class RunningCopy {
public:
    RunningCopy(const std::string& bundle, const std::string& name, bool stays = false) {
        const fs::path executable = fs::path(bundle) / "Contents/MacOS" / name;
        fs::create_directories(executable.parent_path());
        fs::copy_file(QStandardPaths::findExecutable("sh").toStdString(), executable);
        fs::permissions(executable, fs::perms::owner_all);
        const QString onRequest = stays ? "trap '' TERM" : "trap 'sleep 1; exit 0' TERM";
        process_.start(QString::fromStdString(executable.string()),
                       {"-c", onRequest + "; echo ready; while :; do sleep 0.1; done"});
        process_.waitForStarted();
        QByteArray said;
        while (!said.contains("ready") && process_.waitForReadyRead(10000)) said += process_.readAllStandardOutput();
    }
    ~RunningCopy() {
        process_.kill();
        process_.waitForFinished();
    }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }

private:
    QProcess process_;
};

// A loaded model over the fixture home and the pane beside it, with its clock, its waits, its
// questions and the running copies in the test's hands.
struct Pane {
    UninstallerHome fixture;
    AppsModel model;
    AppIcons icons;
    std::unique_ptr<AppDetail> detail;

    double clock = 1000;
    std::deque<std::function<void()>> waiting;
    fixtures::ScriptedAsker asker;
    // A copy is running until `quitsAt`; it starts to quit when asked to, after `quitDelay`.
    bool running = false;
    std::optional<double> quitsAt;
    std::optional<double> quitDelay;
    int terminations = 0;

    Pane() {
        fixture.fill();
        fixture.configure(model);
        model.findInstances = [this](const std::string&) {
            if (!running || (quitsAt && clock >= *quitsAt)) return std::vector<RunningApps::Instance>{};
            return std::vector<RunningApps::Instance>{{4242, 7, "x"}};
        };
        model.terminate = [this](const RunningApps::Instance&) {
            ++terminations;
            if (quitDelay) quitsAt = clock + *quitDelay;
            return true;
        };
        model.load();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 20000);
        model.now = [this] { return clock; };
        model.later = [this](std::function<void()> step) { waiting.push_back(std::move(step)); };
        detail = std::make_unique<AppDetail>(model, icons);
        asker.agree();
        detail->reveal = [](const std::string&) {};
        detail->resize(700, 600);
    }
    std::string bundle(const std::string& name) const { return fixture.home.path("Applications/" + name + ".app"); }
    void select(const std::string& name, std::size_t items) {
        model.setSelection(bundle(name));
        model.refreshRelated();
        QTRY_COMPARE(model.related().size(), items);
    }
    // Lets 0.3 seconds pass and runs the look that was waiting for them.
    void tick() {
        QVERIFY(!waiting.empty());
        clock += 0.3;
        auto step = std::move(waiting.front());
        waiting.pop_front();
        step();
    }
    QStringList texts() const {
        QStringList all;
        for (auto* label : detail->findChildren<QLabel*>()) {
            if (label->isVisibleTo(detail.get())) all << label->text();
        }
        return all;
    }
};

} // namespace

class AppDetailTests : public QObject {
    Q_OBJECT
    fixtures::QtTestEnvironment environment;

private slots:
    void withoutASelectionInvitesAChoice() {
        Pane pane;
        QVERIFY(pane.texts().contains("Choose an app to see everything it has put on this computer"));
        QVERIFY(!pane.detail->uninstallButton());
        pane.model.setSelection(pane.bundle("Gone")); // an app no longer listed
        QVERIFY(pane.texts().contains("Choose an app to see everything it has put on this computer"));
    }

    void headerSummaryAndAlertCount() {
        const AppInfo versioned{"/A.app", "com.a", "A", "2.1"};
        const AppInfo bare{"/A.app", "com.a", "A", ""};
        QCOMPARE(AppDetail::versionLine(versioned), QString("Version 2.1 · com.a"));
        QCOMPARE(AppDetail::versionLine(bare), QString("com.a"));
        const struct {
            std::size_t chosen;
            QString summary;
            QString informative;
        } cases[] = {
            {0, bytes(5000) + " in 1 item", "The app and 0 related items (" + bytes(5000) + ") will be moved to the Trash."},
            {1, bytes(5000) + " in 2 items", "The app and 1 related item (" + bytes(5000) + ") will be moved to the Trash."},
            {2, bytes(5000) + " in 3 items", "The app and 2 related items (" + bytes(5000) + ") will be moved to the Trash."},
        };
        for (const auto& c : cases) {
            QCOMPARE(AppDetail::summary(5000, c.chosen), c.summary);
            const auto alert = AppDetail::alert(versioned, c.chosen, 5000, false);
            QCOMPARE(alert, (Asker::Question{"Uninstall A?", c.informative, "Uninstall", Asker::Look::question, false}));
        }
        const auto running = AppDetail::alert(versioned, 1, 5000, true);
        QCOMPARE(running.action, QString("Quit and Uninstall"));
        QVERIFY(running.text.endsWith(".\n\nA is open and will be quit first."));
    }

    void switchesChooseWhatGoesWithTheApp() {
        Pane pane;
        pane.select("Notes", 0);
        QVERIFY(pane.texts().contains("org.notes.Notes")); // an empty version: the identifier alone
        QVERIFY(pane.texts().contains("No other files of this app were found in your Library."));
        const std::int64_t notes = pane.model.selectedEntry()->size;
        QVERIFY(pane.texts().contains(AppDetail::summary(notes, 0)));

        pane.select("Editor", 3);
        const auto& related = pane.model.related();
        const std::int64_t editor = pane.model.selectedEntry()->size;
        QCOMPARE(pane.detail->total(), editor + related[0].size + related[1].size + related[2].size);
        // Every item off: the rows stay, the app alone is counted and handed over.
        for (const auto& item : related) pane.detail->setIncluded(item.item.url, false);
        int switches = 0;
        for (auto* toggle : pane.detail->findChildren<QCheckBox*>()) switches += toggle->isVisibleTo(pane.detail.get());
        QCOMPARE(switches, 4);
        QCOMPARE(pane.detail->total(), editor);
        QVERIFY(pane.texts().contains(AppDetail::summary(editor, 0)));
        pane.detail->setIncluded(related[1].item.url, true);
        QCOMPARE(pane.detail->total(), editor + related[1].size);
        QCOMPARE(pane.detail->chosen().size(), std::size_t(1));

        // A refresh for the same app keeps the exclusions; another selection clears them.
        pane.model.refreshRelated();
        QTRY_COMPARE(pane.model.related().size(), std::size_t(3));
        QCOMPARE(pane.detail->excluded().size(), std::size_t(2));
        pane.select("Viewer", 0);
        QVERIFY(pane.detail->excluded().empty());
    }

    void aProtectedAppCannotBeUninstalled() {
        Pane pane;
        pane.fixture.app("Zelvane", AppsModel::ownBundleID, 1000);
        pane.model.load();
        QTRY_VERIFY_WITH_TIMEOUT(!pane.model.isLoading(), 20000);
        pane.select("Zelvane", 0);
        QVERIFY(pane.texts().contains("This app is part of the system or is Zelvane itself and cannot be uninstalled here."));
        QVERIFY(!pane.detail->uninstallButton()->isEnabled());
        pane.detail->uninstall();
        QVERIFY(pane.asker.asked.empty());
    }

    void anAppThatIsNotRunningIsRemovedAtOnce() {
        Pane pane;
        pane.select("Editor", 3);
        const std::string kept = pane.model.related()[0].item.url;
        pane.detail->setIncluded(kept, false);
        const auto chosen = pane.detail->chosen();
        const std::int64_t total = pane.detail->total();

        pane.asker.agree(false); // Cancel: nothing happens
        QTest::mouseClick(pane.detail->uninstallButton(), Qt::LeftButton);
        QCOMPARE(pane.asker.asked.size(), std::size_t(1));
        QVERIFY(!pane.model.isRemoving());

        pane.asker.agree();
        QTest::mouseClick(pane.detail->uninstallButton(), Qt::LeftButton);
        QCOMPARE(pane.asker.asked.back(), AppDetail::alert(pane.model.selectedEntry()->app, 2, total, false));
        QVERIFY(pane.model.isRemoving()); // one look, no waiting
        QVERIFY(pane.waiting.empty());
        QCOMPARE(pane.terminations, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!pane.model.isRemoving() && !pane.model.isLoading(), 20000);
        QVERIFY(!fs::exists(pane.bundle("Editor")));
        for (const auto& item : chosen) QVERIFY(!fs::exists(item.item.url));
        QVERIFY(fs::exists(kept));
    }

    void aCopyThatQuitsIsWaitedFor() {
        Pane pane;
        pane.select("Viewer", 0);
        pane.running = true;
        pane.quitDelay = 1.0;
        pane.detail->uninstall();
        QCOMPARE(pane.asker.asked.back().action, QString("Quit and Uninstall"));
        QCOMPARE(pane.terminations, 1);
        const double quitAt = pane.clock + 1.0;
        while (!pane.model.isRemoving()) pane.tick();
        // Removed at the first look after the copy had gone.
        QVERIFY(pane.clock >= quitAt && pane.clock < quitAt + 0.3);
        QVERIFY(pane.waiting.empty());
        QTRY_VERIFY_WITH_TIMEOUT(!pane.model.isRemoving() && !pane.model.isLoading(), 20000);
        QVERIFY(!fs::exists(pane.bundle("Viewer")));
    }

    void aReloadWhileTheQuestionIsOpenRemovesWhatWasAsked() {
        Pane pane;
        pane.select("Editor", 3);
        const auto chosen = pane.detail->chosen();
        pane.asker.answer = [&pane](const Asker::Question&) {
            // "Look again" lands while the user reads the question: the list is made anew.
            pane.model.load();
            return QTest::qWaitFor([&pane] { return !pane.model.isLoading(); }, 20000);
        };
        QTest::mouseClick(pane.detail->uninstallButton(), Qt::LeftButton);
        QCOMPARE(pane.asker.asked.size(), std::size_t(1));
        QVERIFY(pane.model.isRemoving());
        QTRY_VERIFY_WITH_TIMEOUT(!pane.model.isRemoving() && !pane.model.isLoading(), 20000);
        QVERIFY(!fs::exists(pane.bundle("Editor")));
        for (const auto& item : chosen) QVERIFY(!fs::exists(item.item.url));
        QVERIFY(pane.model.message()->startsWith("Removed Editor: "));
    }

    void theWaitGoesOnWhenTheUninstallerIsLeft() {
        // The real process list, the real wait and the real Trash: a copy of the app runs, the
        // user confirms "Quit and Uninstall" and leaves the uninstaller before the copy is gone.
        UninstallerHome fixture;
        fixture.fill();
        fs::remove_all(Trash::homeTrash()); // what the tests before put there
        AppState state(fixtures::quietMachine(environment.home()));
        RootView root(state, nullptr);
        state.show(AppState::Section::uninstall);
        auto* screen = qobject_cast<AppsView*>(root.screenWidget());
        QVERIFY(screen);
        AppsModel& model = screen->model();
        fixture.configure(model);
        model.findInstances = [](const std::string& bundle) { return RunningApps::instances(bundle); };
        model.load();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 20000);

        const std::string viewer = fixture.home.path("Applications/Viewer.app");
        RunningCopy copy(viewer, "Viewer");
        QVERIFY(copy.isRunning());
        model.setSelection(viewer);
        // The program came into the bundle after the list was made: what goes is what is there.
        const std::int64_t size = AppsModel::size(viewer);
        fixtures::ScriptedAsker asker;
        asker.agree();
        screen->detail()->uninstall();
        QCOMPARE(asker.asked.back().action, QString("Quit and Uninstall"));
        state.show(AppState::Section::disks);
        QVERIFY(root.screen() != RootView::Screen::apps);

        const std::string trashed = Trash::homeTrash() + "/files/Viewer.app";
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(trashed), 15000);
        QTRY_VERIFY(!copy.isRunning());
        QVERIFY(!fs::exists(viewer));
        // Wherever the user went, the result reaches them.
        QTRY_COMPARE_WITH_TIMEOUT(state.collecting().banner().value_or(""), AppsModel::removalMessage("Viewer", size, 0), 15000);

        // A copy that will not quit: the user hears of it on the screen they are on, and finds
        // it in the uninstaller's notice when they come back. The clock skips the six seconds.
        state.show(AppState::Section::uninstall);
        screen = qobject_cast<AppsView*>(root.screenWidget());
        QVERIFY(screen);
        QCOMPARE(&screen->model(), &model);
        QVERIFY(!model.selection()); // the screen starts afresh
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 20000);
        const std::string notes = fixture.home.path("Applications/Notes.app");
        RunningCopy stubborn(notes, "Notes", true);
        double skipped = 0;
        model.now = [&skipped] { return QDateTime::currentMSecsSinceEpoch() / 1000.0 + skipped; };
        model.setSelection(notes);
        screen->detail()->uninstall();
        QCOMPARE(asker.asked.back().action, QString("Quit and Uninstall"));
        state.show(AppState::Section::disks);
        skipped = AppsModel::quitWait + 1;
        const QString stillOpen = "Notes is still open. Quit it and try again.";
        QTRY_COMPARE_WITH_TIMEOUT(state.collecting().banner(), std::optional(stillOpen), 15000);
        QVERIFY(stubborn.isRunning());
        QVERIFY(fs::exists(notes));
        state.show(AppState::Section::uninstall);
        screen = qobject_cast<AppsView*>(root.screenWidget());
        QVERIFY(screen->notice()->isVisibleTo(screen));
        QCOMPARE(model.message(), std::optional(stillOpen));
    }

    void aSecondPressDuringTheWaitStartsNothing() {
        Pane pane;
        pane.select("Viewer", 0);
        const AppsModel::Entry viewer = *pane.model.selectedEntry();
        pane.running = true;
        pane.quitDelay = 1.0;
        QTest::mouseClick(pane.detail->uninstallButton(), Qt::LeftButton);
        QCOMPARE(pane.asker.asked.size(), std::size_t(1));
        QCOMPARE(pane.waiting.size(), std::size_t(1));

        // While the copies are waited for, and while the removal runs, neither the button nor
        // a request to the model starts anything: no question, no quit request, no second wait.
        QVERIFY(!pane.detail->uninstallButton()->isEnabled());
        QTest::mouseClick(pane.detail->uninstallButton(), Qt::LeftButton);
        pane.detail->uninstall();
        pane.model.uninstallAfterQuitting(viewer, {}, {{4242, 7, "x"}});
        QCOMPARE(pane.asker.asked.size(), std::size_t(1));
        QCOMPARE(pane.terminations, 1);
        QCOMPARE(pane.waiting.size(), std::size_t(1));
        while (!pane.model.isRemoving()) pane.tick();
        pane.model.uninstallAfterQuitting(viewer, {}, {});
        QVERIFY(pane.waiting.empty());
        QTRY_VERIFY_WITH_TIMEOUT(!pane.model.isRemoving() && !pane.model.isLoading(), 20000);
        QVERIFY(!fs::exists(pane.bundle("Viewer")));
        QCOMPARE(pane.model.message(), std::optional(AppsModel::removalMessage("Viewer", viewer.size, 0)));
        QVERIFY(pane.waiting.empty());

        // Another app may still be removed meanwhile, and the next press for one works again.
        pane.running = false;
        pane.select("Notes", 0);
        QVERIFY(pane.detail->uninstallButton()->isEnabled());
        QTest::mouseClick(pane.detail->uninstallButton(), Qt::LeftButton);
        QCOMPARE(pane.asker.asked.size(), std::size_t(2));
        QTRY_VERIFY_WITH_TIMEOUT(!pane.model.isRemoving() && !pane.model.isLoading(), 20000);
        QVERIFY(!fs::exists(pane.bundle("Notes")));
    }

    void whatTheUninstallerRemovesLeavesTheTreeAndItsNewsShowsWhereTheUserIs() {
        // A scanned home, and the uninstaller looking at it.
        UninstallerHome fixture;
        fixture.fill();
        const std::string real = fs::canonical(fixture.home.path()).string();
        AppState state(fixtures::quietMachine(environment.home()));
        AppsModel& model = state.apps();
        fixture.configure(model);
        model.appFolders = {real + "/Applications"};
        model.library = real + "/Library";
        // Editor runs, and closes half a second after it is asked to quit.
        bool running = true;
        model.findInstances = [&running](const std::string& bundle) {
            if (!running || !bundle.ends_with("/Editor.app")) return std::vector<RunningApps::Instance>{};
            return std::vector<RunningApps::Instance>{{4242, 7, "x"}};
        };
        model.terminate = [&running](const RunningApps::Instance&) {
            QTimer::singleShot(500, [&running] { running = false; });
            return true;
        };
        RootView root(state, nullptr);
        root.resize(1300, 800);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        state.scanFolder(real);
        ScanSession* session = state.active();
        QVERIFY(session);
        QTRY_VERIFY_WITH_TIMEOUT(!session->isScanning() && session->root(), 20000);
        QCOMPARE(root.screen(), RootView::Screen::report);
        const auto node = [&](const std::string& relative) { return session->root()->node(real + "/" + relative); };
        const FileNode::Ptr library = node("Library");
        const FileNode::Ptr applications = node("Applications");
        const FileNode::Ptr editor = node("Applications/Editor.app");
        QVERIFY(library && applications && editor);
        const std::int64_t libraryBefore = library->size;
        const std::int64_t applicationsBefore = applications->size;
        const std::int64_t editorItems = node("Library/Caches/com.example.editor")->size +
                                         node("Library/Application Support/com.example.editor")->size +
                                         node("Library/Preferences/com.example.editor.plist")->size;
        // The user looks into the app's bundle, and has collected one of its files.
        state.navigate(editor);
        QCOMPARE(state.current(), editor);
        state.collect(node("Library/Preferences/com.example.editor.plist"));
        QCOMPARE(state.collector().size(), std::size_t(1));
        state.setBanner(QString("An older banner"));

        const auto click = [&](AppState::Section section) {
            QTest::mouseClick(root.rail()->item(section), Qt::LeftButton);
        };
        click(AppState::Section::uninstall);
        auto* screen = qobject_cast<AppsView*>(root.screenWidget());
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading() && !model.apps().empty(), 20000);
        model.setSelection(real + "/Applications/Editor.app");
        QTRY_COMPARE_WITH_TIMEOUT(model.related().size(), std::size_t(3), 20000);
        const std::int64_t total = screen->detail()->total();
        fixtures::ScriptedAsker asker;
        asker.agree();
        QTRY_VERIFY(screen->detail()->uninstallButton()->isVisible());
        QTest::mouseClick(screen->detail()->uninstallButton(), Qt::LeftButton);
        QCOMPARE(asker.asked.size(), std::size_t(1));
        QCOMPARE(asker.asked.back().action, QString("Quit and Uninstall"));
        // Explore at once, while the app is still closing.
        click(AppState::Section::explore);
        QCOMPARE(root.screen(), RootView::Screen::report);
        QVERIFY(running);

        // The result replaces the older banner on the screen the user is on.
        const QString removed = AppsModel::removalMessage("Editor", total, 0);
        QTRY_COMPARE_WITH_TIMEOUT(state.banner(), std::optional(removed), 15000);
        auto* report = qobject_cast<ReportView*>(root.screenWidget());
        QVERIFY(report);
        QTRY_VERIFY(report->bannerWidget() && report->bannerWidget()->isVisible());
        // What went to the Trash left the tree, and the sizes above it follow; the folder on
        // screen went with it, so its folder shows; the collected file went, so it left the
        // collector.
        QVERIFY(!node("Applications/Editor.app"));
        for (const char* item : {"Library/Caches/com.example.editor", "Library/Application Support/com.example.editor",
                                 "Library/Preferences/com.example.editor.plist"}) {
            QVERIFY2(!node(item), item);
        }
        QCOMPARE(applications->size, applicationsBefore - editor->size);
        QCOMPARE(library->size, libraryBefore - editorItems);
        QCOMPARE(state.current(), applications);
        QVERIFY(state.collector().empty());

        // A leftover group moved to the Trash leaves the tree as well; its news is the notice's
        // on the uninstaller.
        click(AppState::Section::uninstall);
        screen = qobject_cast<AppsView*>(root.screenWidget());
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 20000);
        screen->setTab(AppsView::Tab::leftovers);
        QPushButton* trash = screen->leftoverList()->trashButton("org.gone.Painter");
        QVERIFY(trash);
        const FileNode::Ptr caches = node("Library/Caches");
        const std::int64_t cachesBefore = caches->size;
        const std::int64_t painter = node("Library/Caches/org.gone.Painter")->size;
        const std::int64_t libraryBeforeLeftover = library->size;
        const std::int64_t painterItems = painter + node("Library/Preferences/org.gone.Painter.plist")->size +
                                          node("Library/Logs/org.gone.Painter")->size;
        QTest::mouseClick(trash, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(model.message() && model.message()->startsWith("Removed Painter: "), 15000);
        QVERIFY(screen->notice()->isVisibleTo(screen));
        QVERIFY(!node("Library/Caches/org.gone.Painter"));
        QCOMPARE(caches->size, cachesBefore - painter);
        QCOMPARE(library->size, libraryBeforeLeftover - painterItems);
    }

    void aCopyThatStaysOpenStopsTheRemoval() {
        Pane pane;
        pane.select("Viewer", 0);
        pane.running = true; // it ignores the request
        const double start = pane.clock;
        pane.detail->uninstall();
        while (!pane.waiting.empty()) pane.tick();
        QVERIFY(pane.clock > start + 6 && pane.clock <= start + 6.3);
        QCOMPARE(pane.model.message(), std::optional<QString>("Viewer is still open. Quit it and try again."));
        QVERIFY(!pane.model.isRemoving());
        QVERIFY(fs::exists(pane.bundle("Viewer")));
    }
};

QTEST_MAIN(AppDetailTests)
#include "AppDetailTests.moc"
