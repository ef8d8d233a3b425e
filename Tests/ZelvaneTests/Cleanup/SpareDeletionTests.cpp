// A spare the duplicates card sends to the collector, deleted through the report window as a
// user does it: Find Duplicates, the card's move button, Delete, the countdown. The spare goes
// only while it and the copy kept are still the very files the search read; whatever became of
// either since, the spare stays, and the banner says why. The same holds when root deletes it.
#include "Zelvane/Cleanup/DuplicatesCard.h"
#include "Zelvane/Platform/Admin.h"
#include "Zelvane/Report/BannerView.h"
#include "Zelvane/Report/CollectorView.h"
#include "Zelvane/Report/ReportView.h"
#include "Zelvane/Report/SafetyReviewSheet.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/State/CollectorState.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "Fixtures/AppFixtures.h"
#include "Fixtures/DiskFixture.h"
#include "Fixtures/ReportWindow.h"
#include "Fixtures/ScannedHome.h"
#include "Fixtures/ScriptedAsker.h"
#include "Fixtures/TempFolder.h"
#include "Fixtures/SteeredDeleter.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

using namespace zelvane;
using namespace zelvane::fixtures;
using Step = DuplicateSearch::Phase::Step;

// What happens to the files between the search and the deletion.
enum class Way {
    nothing,
    keptDeleted,
    keptEdited,
    keptLinkedToSpare,
    spareEditedTimePutBack,
    sameSizeAndTimeRenamedOverSpare,
};
Q_DECLARE_METATYPE(Way)

namespace {

const QString keptGone = "The copy kept is gone or changed since the search";
const QString spareChanged = "Changed since the search";

bool writeBytes(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return bool(out.flush());
}

// Writes a few bytes into the middle of the file, its length kept.
bool writeInPlace(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::pwrite(fd, "EDIT", 4, 1000) == 4;
    ::close(fd);
    return written;
}

bool putTimesBack(const std::string& path, const struct stat& before) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool apply(Way way, const std::string& kept, const std::string& spare) {
    struct stat before {};
    if (::stat(spare.c_str(), &before) != 0) return false;
    switch (way) {
    case Way::nothing:
        return true;
    case Way::keptDeleted:
        return ::unlink(kept.c_str()) == 0;
    case Way::keptEdited:
        return writeInPlace(kept);
    case Way::keptLinkedToSpare:
        return ::unlink(kept.c_str()) == 0 && ::symlink(spare.c_str(), kept.c_str()) == 0;
    case Way::spareEditedTimePutBack:
        return writeInPlace(spare) && putTimesBack(spare, before);
    case Way::sameSizeAndTimeRenamedOverSpare: {
        const std::string other = spare + ".new";
        return writeBytes(other, noise(std::size_t(before.st_size), 77)) && putTimesBack(other, before) &&
               ::rename(other.c_str(), spare.c_str()) == 0;
    }
    }
    return false;
}

// Every way, each with the reason the spare stays for, or none where it goes.
void addWays(const std::function<void(const char* name, Way way, const QString& reason)>& add) {
    add("nothing changed", Way::nothing, {});
    add("the kept copy deleted", Way::keptDeleted, keptGone);
    add("the kept copy edited", Way::keptEdited, keptGone);
    add("the kept copy replaced by a link to the spare", Way::keptLinkedToSpare, keptGone);
    add("the spare edited, its time put back", Way::spareEditedTimePutBack, spareChanged);
    add("a file of the same size and time renamed over the spare", Way::sameSizeAndTimeRenamedOverSpare, spareChanged);
}

} // namespace

class SpareDeletionTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    const QString& home = world.home;
    std::unique_ptr<AppState>& state = world.state;
    std::string kept, spare; // the two copies' paths

    // Two copies of one song; the copy named as a copy is the spare the search ticks.
    bool scanPair() {
        const std::string content = noise(1'200'000, 21);
        kept = (home + "/Music/song.mp3").toStdString();
        spare = (home + "/Music/song copy.mp3").toStdString();
        return world.scan([&](const QString&) {
            QDir().mkpath(home + "/Music");
            return writeBytes(kept, content) && writeBytes(spare, content);
        });
    }

    // The report on the Cleanup page, and a search from the card's button.
    DuplicatesCard* searchInWindow(QWidget& window) {
        ReportView* report = showReport(*state, window);
        state->setSidebarTab(AppState::SidebarTab::cleanup);
        auto* card = report->findChild<DuplicatesCard*>();
        if (!card) return nullptr;
        QTest::mouseClick(card->findButton(), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return state->duplicates().phase().step == Step::done; }, 30000)) return nullptr;
        return card;
    }

    // Delete in the collector, the review confirmed if one is asked for, and the countdown's
    // seconds handed over at once: each tick still goes through the countdown.
    void deleteThroughTheWindow(QWidget& window) {
        // The collector's strip in sight: the sidebar's or the panel's, whichever shows.
        QAbstractButton* deleteButton = nullptr;
        QTRY_VERIFY(deleteButton = [&]() -> QAbstractButton* {
            for (auto* collector : window.findChildren<CollectorView*>()) {
                if (collector->deleteButton() && collector->deleteButton()->isVisible()) return collector->deleteButton();
            }
            return nullptr;
        }());
        QTest::mouseClick(deleteButton, Qt::LeftButton);
        if (!state->countdown()) {
            auto* sheet = window.findChild<SafetyReviewSheet*>();
            QTRY_VERIFY(sheet && sheet->confirmButton() && sheet->confirmButton()->isVisible());
            QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        }
        QCOMPARE(state->countdown(), std::optional<int>(5));
        for (QTimer* timer : state->collecting().findChildren<QTimer*>()) {
            if (timer->isActive()) timer->setInterval(1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!state->countdown() && !state->isDeleting() && state->freed(), 20000);
    }

    QString spareName() const { return "song copy.mp3"; }

private slots:
    void initTestCase() {
        Admin::setExecutableOverride(ZELVANE_EXECUTABLE);
        Theme::apply();
        Typography::apply();
    }
    void cleanup() {
        world.reset();
        world.makeDeleter = nullptr;
        Admin::resetElevation();
        Settings::setValue(Settings::deletePermanently, false);
        QDir(world.environment.path("data/Trash")).removeRecursively();
    }

    void aSpareGoesOnlyWhileItAndTheKeptCopyAreAsRead_data() {
        QTest::addColumn<bool>("permanently");
        QTest::addColumn<Way>("way");
        QTest::addColumn<QString>("reason");
        for (const bool permanently : {false, true}) {
            addWays([permanently](const char* name, Way way, const QString& reason) {
                const std::string row = std::string(permanently ? "for good, " : "to the Trash, ") + name;
                QTest::newRow(row.c_str()) << permanently << way << reason;
            });
        }
    }
    void aSpareGoesOnlyWhileItAndTheKeptCopyAreAsRead() {
        QFETCH(bool, permanently);
        QFETCH(Way, way);
        QFETCH(QString, reason);
        QVERIFY(scanPair());
        Settings::setValue(Settings::deletePermanently, permanently);
        QWidget window;
        DuplicatesCard* card = searchInWindow(window);
        QVERIFY(card);
        QCOMPARE(state->duplicates().markedCopies().size(), std::size_t(1));
        QCOMPARE(*state->duplicates().markedCopies().front().node->path(), spare);

        QVERIFY(apply(way, kept, spare));
        const std::string spareNow = fileContents(spare);
        QTest::mouseClick(card->moveButton(), Qt::LeftButton);
        QCOMPARE(state->collector().size(), std::size_t(1));
        deleteThroughTheWindow(window);
        if (QTest::currentTestFailed()) return;

        const QString trashed = world.environment.path("data/Trash/files/" + spareName());
        if (reason.isEmpty()) {
            QVERIFY(!QFileInfo::exists(QString::fromStdString(spare)));
            QCOMPARE(QFileInfo::exists(trashed), !permanently);
            QCOMPARE(state->freed()->tail, QString());
            return;
        }
        // The spare stays as it is now, nothing of it went to the Trash, and the banner says why.
        QCOMPARE(fileContents(spare), spareNow);
        QVERIFY(!QFileInfo::exists(trashed));
        QCOMPARE(state->freed()->tail, ". Could not delete 1 item: " + spareName() + ". " + reason);
        QCOMPARE(*state->banner(), state->freed()->verb + " " + QString::fromStdString(Format::bytes(0)) + state->freed()->tail);
        // Root would meet the same: the spare is not offered for deletion as administrator.
        QVERIFY(state->undeletable().empty());
    }

    // A spare the Trash would not take is offered to root, who deletes it only while it and the
    // copy kept are still what the search read: the change comes after the window's own look,
    // just before root's run, so root's check is the one that keeps it.
    void rootDeletesASpareOnlyWhileItAndTheKeptCopyAreAsRead_data() {
        QTest::addColumn<Way>("way");
        QTest::addColumn<QString>("reason");
        addWays([](const char* name, Way way, const QString& reason) { QTest::newRow(name) << way << reason; });
    }
    void rootDeletesASpareOnlyWhileItAndTheKeptCopyAreAsRead() {
        QFETCH(Way, way);
        QFETCH(QString, reason);
        // The Trash never takes the user's items; deleting for good works.
        world.makeDeleter = [] {
            return std::make_unique<SteeredDeleter>([](SteeredDeleter::Way way, const std::string&) {
                return way == SteeredDeleter::Way::toTrash ? EACCES : 0;
            });
        };
        QVERIFY(scanPair());
        QWidget window;
        DuplicatesCard* card = searchInWindow(window);
        QVERIFY(card);
        QTest::mouseClick(card->moveButton(), Qt::LeftButton);
        deleteThroughTheWindow(window);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(state->undeletable().size(), std::size_t(1));

        auto* banner = window.findChild<BannerView*>();
        QVERIFY(banner && banner->administratorButton());
        QTRY_VERIFY(banner->administratorButton()->isVisible());
        ScriptedAsker asker;
        asker.agree();
        bool changed = false;
        std::string spareNow;
        Admin::setElevation({"/bin/sh",
                             [&](const QString& command, const QString&) {
                                 changed = apply(way, kept, spare);
                                 spareNow = fileContents(spare);
                                 return QStringList{"-c", command};
                             },
                             126});
        QTest::mouseClick(banner->administratorButton(), Qt::LeftButton);
        QCOMPARE(asker.asked.size(), std::size_t(1));
        QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
        QVERIFY(changed);
        if (reason.isEmpty()) {
            QVERIFY(!QFileInfo::exists(QString::fromStdString(spare)));
            QVERIFY(state->banner()->startsWith("Deleted "));
            return;
        }
        QCOMPARE(fileContents(spare), spareNow);
        QCOMPARE(*state->banner(), "Failed to delete as Administrator: " + spareName() + ". " + reason);
    }
};

QTEST_MAIN(SpareDeletionTests)
#include "SpareDeletionTests.moc"
