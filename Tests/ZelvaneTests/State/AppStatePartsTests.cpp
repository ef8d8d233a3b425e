// The state's parts each tell their own changes: a hover reaches only the views that show it,
// and deletions go through the deleter the collector holds.
#include "Zelvane/State/AppState.h"
#include "Zelvane/Services/Settings.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "Fixtures/QtTestEnvironment.h"

#include "Fixtures/AppFixtures.h"
#include "Fixtures/FileOwnerRights.h"
#include "Fixtures/ScriptedAsker.h"

#include <QSignalSpy>
#include <QtTest>

#include <mutex>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

// Removes nothing: it records what it was asked and answers as told.
class RecordingDeleter final : public Deleter {
public:
    // Shared between the test and the deleter: the deleter itself is moved into the AppState, so
    // the test keeps its own pointer to the log to read what was asked.
    struct Log {
        std::mutex lock;
        std::vector<std::string> trashed;
        std::vector<std::string> removed;
        std::vector<std::string> asAdministrator;
    };
    // The answer is fixed for the deleter's life: toTrash and permanently both give it, while
    // asAdministrator reports success whatever succeeds says.
    RecordingDeleter(std::shared_ptr<Log> log, bool succeeds) : log_(std::move(log)), succeeds_(succeeds) {}

    // Only the path is kept. The item stays on the disk, which lets a test prove that no other
    // code removed it.
    ItemRemoval::Outcome toTrash(const std::string& path, const std::string&, double, const std::vector<std::string>&,
                                 std::optional<ItemRemoval::Expected>) override {
        std::lock_guard guard(log_->lock);
        log_->trashed.push_back(path);
        return answer();
    }
    ItemRemoval::Outcome permanently(const std::string& path, const std::vector<std::string>&,
                                     std::optional<ItemRemoval::Expected>) override {
        std::lock_guard guard(log_->lock);
        log_->removed.push_back(path);
        return answer();
    }
    // Gives one success for each target, in the order of the targets, and hands them over only
    // after this call has returned.
    void asAdministrator(const std::vector<DeletionRequest::Target>& targets, const QString&,
                         AdminDeletion::Completion completion) override {
        std::vector<DeletionRequest::Result> results;
        for (const auto& target : targets) {
            log_->asAdministrator.push_back(target.path);
            results.push_back({true, {}, false});
        }
        // Queued on the application object, so the completion runs from the event loop and the
        // caller has to keep that loop turning. The lambda copies completion and results because
        // both locals are gone by then.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [completion, results] { completion(results); },
                                  Qt::QueuedConnection);
    }

private:
    // EACCES is the error whose text is "Permission denied", the words the refused case expects at
    // the end of its banner.
    ItemRemoval::Outcome answer() const { return {succeeds_, succeeds_ ? 0 : EACCES, {}, false}; }
    std::shared_ptr<Log> log_;
    bool succeeds_;
};

} // namespace

// Each test works on a freshly written home folder and its own AppState, and reads the outcome
// from signals, the banner or the deleter's log.
class AppStatePartsTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;
    QString home;

    // Scans home and waits up to 30 seconds for the end. Failure comes back as null because
    // QVERIFY leaves with a plain return, which a function with a result cannot use; callers check
    // the pointer themselves.
    std::unique_ptr<AppState> scanned(std::unique_ptr<Deleter> deleter = nullptr) {
        auto state = std::make_unique<AppState>(quietMachine(home), AppState::Models{}, std::move(deleter));
        state->scanFolder(home);
        ScanSession* session = state->active();
        if (!session) return nullptr;
        if (!QTest::qWaitFor([&] { return !session->isScanning(); }, 30000)) return nullptr;
        return state;
    }

    // Looks the path up in the active session's tree, so it needs a state that scanned() has
    // returned.
    static FileNode::Ptr node(AppState& state, const QString& path) {
        return state.active()->root()->node(path.toStdString());
    }

private slots:
    // QtTest calls this before every test function. Home is deleted and rebuilt and the settings
    // are emptied, so nothing one test stored or changed there reaches the next.
    void init() {
        home = environment.home();
        QDir(home).removeRecursively();
        QSettings().clear();
        QVERIFY(writeFile(home + "/Downloads/a.bin", 300'000));
        QVERIFY(writeFile(home + "/Downloads/b.bin", 200'000));
        QVERIFY(writeFile(home + "/Music/song.mp3", 100'000));
    }

    void aHoverTellsOnlyTheViewsThatShowHover() {
        auto state = scanned();
        QVERIFY(state);
        // A spy counts from its construction on. Made after the scan has ended, these do not count
        // the signals of the scan itself.
        QSignalSpy hover(&state->navigation(), &NavigationState::hoveredChanged);
        QSignalSpy navigation(&state->navigation(), &NavigationState::changed);
        QSignalSpy sources(&state->sourceList(), &SourcesState::sessionsChanged);
        QSignalSpy collector(&state->collecting(), &CollectorState::changed);
        QSignalSpy banner(&state->collecting(), &CollectorState::bannerChanged);
        QSignalSpy settings(state.get(), &AppState::changed);

        const auto downloads = node(*state, home + "/Downloads");
        state->setHovered(downloads);
        state->setHovered(downloads); // no change, no news
        state->setHovered(nullptr);
        // Three calls but two changes: nothing to Downloads, the same again, then Downloads to
        // nothing.
        QCOMPARE(hover.count(), 2);
        QCOMPARE(navigation.count(), 0);
        QCOMPARE(sources.count(), 0);
        QCOMPARE(collector.count(), 0);
        QCOMPARE(banner.count(), 0);
        QCOMPARE(settings.count(), 0);

        // Collecting the hovered item clears the hover, and the hover views hear of it.
        state->setHovered(downloads);
        // Drops the signal of the hover just set, so the count of 1 below belongs to collect
        // alone.
        hover.clear();
        state->collect(downloads);
        QVERIFY(!state->hovered());
        QCOMPARE(hover.count(), 1);
        QVERIFY(collector.count() >= 1);
        QCOMPARE(sources.count(), 0);
    }

    // A settings file that cannot be read is said in the window when it opens, where someone
    // who started it from the desktop sees it; the file keeps what it holds.
    void anUnreadableSettingsFileIsSaidInTheWindowAtStart() {
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        const QString folder = environment.path("unreadable-config");
        const QString file = folder + "/Ombrell/Zelvane.conf";
        const QByteArray stored = "[General]\nstarredFolders=/home/al/a\nsoundsEnabled=false\n";
        // Makes the folders on the way and an empty file, since QFile would not create the folders
        // when it opens the file for writing.
        QVERIFY(writeFile(file, 0));
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly) && written.write(stored) == stored.size());
        written.close();
        QVERIFY(QFile::setPermissions(file, {}));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
        // A process with root's rights reads a file whatever its mode, and then nothing here would
        // be unreadable. setFileOverrides(true) undoes this after the block.
        QVERIFY(dropFileOverrides());
        // Copied out of the block because a failing QCOMPARE leaves the test at once: the
        // comparison has to wait until the rights and XDG_CONFIG_HOME are back.
        std::optional<QString> banner;
        {
            AppState state(quietMachine(home));
            banner = state.banner();
            // A change made while the file is unreadable; the bytes compared at the end must not
            // show it.
            Settings::setValue(Settings::soundsEnabled, true);
        }
        QVERIFY(setFileOverrides(true));
        qputenv("XDG_CONFIG_HOME", config);
        QCOMPARE(banner, "Settings cannot be read: " + file + ": Permission denied. Changes will not be saved.");
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), stored);
    }

    void deletionsGoThroughTheCollectorsDeleter() {
        // The expected banner is verb, space, freed size and tail. The refused case frees 0 bytes,
        // so it still opens with its verb and then names the item and the reason.
        const struct {
            const char* name;
            bool permanently;
            bool succeeds;
            QString verb;
            QString tail;
        } cases[] = {
            {"to the Trash", false, true, "Moved to the Trash:", ""},
            {"for good", true, true, "Deleted", ""},
            {"refused", false, false, "Moved to the Trash:", ". Could not delete 1 item: a.bin. Permission denied"},
        };
        for (const auto& c : cases) {
            QSettings().clear();
            Settings::setValue(Settings::deletePermanently, c.permanently);
            auto log = std::make_shared<RecordingDeleter::Log>();
            auto state = scanned(std::make_unique<RecordingDeleter>(log, c.succeeds));
            QVERIFY2(state, c.name);
            const QString path = home + "/Downloads/a.bin";
            const auto item = node(*state, path);
            // Read before the deletion starts, while the item is surely still in the tree.
            const std::int64_t freed = c.succeeds ? item->size : 0;
            state->collect(item);
            state->startDeletionCountdown(true);
            // Both conditions are needed: the countdown has to run out, and the deletion it starts
            // has to end as well.
            QTRY_VERIFY_WITH_TIMEOUT(!state->countdown() && !state->isDeleting(), 20000);
            // The setting picks which list must hold exactly this one path; the other list has to
            // stay empty.
            const auto& asked = c.permanently ? log->removed : log->trashed;
            QCOMPARE(asked, std::vector<std::string>{path.toStdString()});
            QVERIFY2((c.permanently ? log->trashed : log->removed).empty(), c.name);
            QVERIFY2(QFile::exists(path), c.name); // the deleter was the only way to the disk
            QCOMPARE(state->banner(),
                     std::optional<QString>(c.verb + " " + QString::fromStdString(Format::bytes(freed)) + c.tail));
            QCOMPARE(state->undeletable().size(), std::size_t(c.succeeds ? 0 : 1));
        }
    }

    void theAdministratorFallbackGoesThroughTheDeleterToo() {
        // The deleter refuses the ordinary deletion, which is what puts the song among the
        // undeletable items that the administrator step works on.
        auto log = std::make_shared<RecordingDeleter::Log>();
        auto state = scanned(std::make_unique<RecordingDeleter>(log, false));
        QVERIFY(state);
        const QString path = home + "/Music/song.mp3";
        const auto item = node(*state, path);
        const std::int64_t size = item->size;
        state->collect(item);
        state->startDeletionCountdown(true);
        QTRY_VERIFY_WITH_TIMEOUT(!state->countdown() && !state->isDeleting(), 20000);
        QCOMPARE(state->undeletable().size(), std::size_t(1));
        ScriptedAsker asker;
        asker.agree();
        state->collecting().deleteUndeletableAsAdministrator();
        QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
        QCOMPARE(log->asAdministrator, std::vector<std::string>{path.toStdString()});
        // The full size is named as deleted, since asAdministrator reports success even from a
        // deleter that refuses everything else.
        QCOMPARE(state->banner(), std::optional<QString>("Deleted " + QString::fromStdString(Format::bytes(size)) +
                                                         " as Administrator"));
    }
};

// Creates the application object that asAdministrator posts its answer to, then runs the private
// slots.
QTEST_MAIN(AppStatePartsTests)
#include "AppStatePartsTests.moc"
