// Deleting files that have several names (hard links): afterwards the tree shows what a fresh
// scan of the same folder shows, the bytes of a file moving to a name that is left, and the
// banner counts only what removing freed.
#include "Zelvane/Platform/Admin.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/State/AppState.h"
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/DiskModel/Format.h"

#include "Fixtures/AppFixtures.h"
#include "Fixtures/ScannedHome.h"
#include "Fixtures/ScriptedAsker.h"
#include "Fixtures/TreeCompare.h"
#include "Fixtures/SteeredDeleter.h"

#include <QtTest>

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvane;
using namespace zelvane::fixtures;

namespace {

std::int64_t allocated(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

} // namespace

class HardLinkDeletionTests : public QObject {
    Q_OBJECT
    ScannedHome world;
    QtTestEnvironment& environment = world.environment;
    const QString& home = world.home;
    std::unique_ptr<AppState>& state = world.state;
    std::shared_ptr<std::atomic<bool>> refusesTheUser = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<ScriptedAsker> asker;

    // A place in the test's world: "home/…" lies in the scanned home, anything else beside it.
    QString at(const QString& place) const { return environment.path(place); }

    // Writes the files ("PLACE=BYTES") and the files of several names ("BYTES|PLACE|PLACE…",
    // the first written, the others linked to it), then scans the home.
    bool scan(const QStringList& files, const QStringList& linked) {
        QDir(at("outside")).removeRecursively();
        return world.scan([&](const QString&) {
            for (const QString& file : files) {
                const auto parts = file.split('=');
                if (!writeFile(at(parts[0]), parts[1].toLongLong())) return false;
            }
            for (const QString& file : linked) {
                const auto parts = file.split('|');
                if (!writeFile(at(parts[1]), parts[0].toLongLong())) return false;
                for (qsizetype i = 2; i < parts.size(); ++i) {
                    QDir().mkpath(QFileInfo(at(parts[i])).absolutePath());
                    if (::link(QFile::encodeName(at(parts[1])).constData(), QFile::encodeName(at(parts[i])).constData()) != 0) return false;
                }
            }
            return true;
        });
    }

    // The node of a place in the home, if the tree shows one.
    FileNode::Ptr node(const QString& place) const {
        if (!place.startsWith("home/")) return nullptr;
        return world.node(place.mid(5));
    }

    // The name of a file of several names that the tree counts it at, as its node.
    FileNode::Ptr countedName(const QString& linked) const {
        FileNode::Ptr counted;
        for (const QString& place : linked.split('|').mid(1)) {
            if (auto shown = node(place)) {
                if (counted) return nullptr; // counted twice
                counted = shown;
            }
        }
        return counted;
    }

    // What an entry of a deletion's list stands for: "counted N" is the name the tree counts
    // the Nth file of several names at, "folder of counted N" the folder that name lies in,
    // anything else a place.
    FileNode::Ptr item(const QString& entry, const QStringList& linked) const {
        if (entry.startsWith("counted ")) return countedName(linked.at(entry.mid(8).toInt()));
        if (entry.startsWith("folder of counted ")) {
            const auto counted = countedName(linked.at(entry.mid(18).toInt()));
            return counted ? counted->parent.lock() : nullptr;
        }
        return node(entry);
    }

    void deleteItems(const std::vector<FileNode::Ptr>& items, bool permanently) {
        for (const auto& item : items) state->collect(item);
        QCOMPARE(state->collector().size(), items.size());
        Settings::setValue(Settings::deletePermanently, permanently);
        state->startDeletionCountdown(true);
        QTRY_VERIFY_WITH_TIMEOUT(!state->countdown() && !state->isDeleting(), 20000);
        Settings::setValue(Settings::deletePermanently, false);
    }

    // Where the tree differs from a fresh scan of the home; empty when it does not.
    std::string differenceFromAFreshScan() const {
        DiskScanner scanner(home.toStdString(), std::make_shared<ScanProgress>());
        const auto fresh = scanner.scan();
        if (!fresh) return "the home could not be scanned again";
        return treeDifference(*fresh, *world.session->root());
    }

private slots:
    void initTestCase() { Admin::setExecutableOverride(ZELVANE_EXECUTABLE); }

    void init() {
        refusesTheUser->store(false);
        // While `refusesTheUser` holds, deleting for good turns the user away.
        world.makeDeleter = [refuses = refusesTheUser] {
            return std::make_unique<SteeredDeleter>([refuses](SteeredDeleter::Way way, const std::string&) {
                return way == SteeredDeleter::Way::permanently && refuses->load() ? EACCES : 0;
            });
        };
        asker = std::make_unique<ScriptedAsker>();
    }

    void cleanup() {
        world.reset();
        asker.reset();
        Admin::resetElevation();
    }

    void theTreeShowsWhatAFreshScanShows_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("linked");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QStringList>("freedFrom"); // the files whose bytes deleting for good frees
        QTest::addColumn<bool>("permanently");
        const auto both = [](const char* name, const QStringList& files, const QStringList& linked,
                             const QStringList& deleted, const QStringList& freedFrom) {
            QTest::addRow("%s, for good", name) << files << linked << deleted << freedFrom << true;
            QTest::addRow("%s, to the Trash", name) << files << linked << deleted << freedFrom << false;
        };
        const QStringList files{"home/Documents/notes.txt=20000", "home/Videos/clip.mp4=300000",
                                "home/Projects/readme.md=40000", "home/Music/song.mp3=700000"};
        both("a second name in another folder", files,
             {"2500000|home/Documents/video-master.mkv|home/Videos/video.mkv"}, {"counted 0"}, {});
        both("the folder of the counted name", files,
             {"1500000|home/Projects/render/master.mkv|home/Archive/master.mkv"}, {"folder of counted 0"}, {});
        both("a folder holding a name kept outside the home", files,
             {"1500000|home/Projects/render/master.mkv|outside/master.mkv"}, {"home/Projects"},
             {"home/Projects/readme.md"});
        both("two names in the home itself", files, {"1200000|home/a.iso|home/b.iso"}, {"counted 0"}, {});
        both("a name kept only outside the home", files, {"2200000|home/Documents/setup.bin|outside/setup.bin"},
             {"counted 0"}, {});
        both("both names in the folder deleted", files, {"900000|home/Music/live/a.flac|home/Music/a.flac"},
             {"home/Music"}, {"home/Music/song.mp3", "home/Music/a.flac"});
        // The name in Projects comes first in byte order, so it is the one counted; the bytes go
        // to the name left once the folder holding the third goes too.
        both("names left in two folders, one of them deleted too", files,
             {"1800000|home/big.iso|home/Videos/big.iso|home/Projects/big.iso"}, {"counted 0", "home/Videos"},
             {"home/Videos/clip.mp4"});
        // A folder full enough to fold its smaller files takes a small one in among them. The
        // home's name comes first in byte order ('S' before 'V'), so it is the one counted.
        QStringList full = files;
        for (int i = 0; i < 101; ++i) full << QString("home/Videos/frames/f%1.png=8192").arg(i, 3, 10, QChar('0'));
        both("into the smaller files of a full folder", full, {"4096|home/Still.png|home/Videos/frames/still.png"},
             {"counted 0"}, {});
    }
    void theTreeShowsWhatAFreshScanShows() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, linked);
        QFETCH(QStringList, deleted);
        QFETCH(QStringList, freedFrom);
        QFETCH(bool, permanently);
        QVERIFY(scan(files, linked));
        std::vector<FileNode::Ptr> items;
        std::int64_t shown = 0;
        for (const QString& entry : deleted) {
            items.push_back(item(entry, linked));
            QVERIFY2(items.back(), qPrintable(entry));
            shown += items.back()->size;
        }
        std::int64_t freed = 0;
        for (const QString& place : freedFrom) freed += allocated(at(place));

        deleteItems(items, permanently);
        QVERIFY2(state->undeletable().empty(), qPrintable(*state->banner()));
        QCOMPARE(state->freed()->bytes, permanently ? freed : shown);
        const std::string difference = differenceFromAFreshScan();
        QVERIFY2(difference.empty(), difference.c_str());
    }

    // A folder only partly removed is scanned again for what is left in it; a file it holds a
    // name of, counted at a name outside it, stays counted there alone.
    void whatIsLeftOfAFolderDoesNotCountAFileCountedElsewhere() {
        // Stops partway, as a removal does that meets a file it may not remove.
        class StopsPartway final : public Deleter {
        public:
            ItemRemoval::Outcome toTrash(const std::string&, const std::string&, double, const std::vector<std::string>&,
                                         std::optional<ItemRemoval::Expected>) override {
                return {false, EACCES, {}, true};
            }
            ItemRemoval::Outcome permanently(const std::string&, const std::vector<std::string>&,
                                             std::optional<ItemRemoval::Expected>) override {
                return {false, EACCES, {}, true};
            }
            void asAdministrator(const std::vector<DeletionRequest::Target>&, const QString&,
                                 AdminDeletion::Completion) override {}
        };
        world.makeDeleter = [] { return std::make_unique<StopsPartway>(); };
        // "Archive" comes first in byte order: the file is counted there.
        const QStringList linked{"1500000|home/Archive/master.mkv|home/Projects/render/master.mkv"};
        QVERIFY(scan({"home/Projects/readme.md=40000", "home/Videos/clip.mp4=300000"}, linked));
        QCOMPARE(countedName(linked.front()), node("home/Archive/master.mkv"));
        deleteItems({node("home/Projects")}, true);
        QCOMPARE(state->undeletable().size(), std::size_t(1));
        const std::string difference = differenceFromAFreshScan();
        QVERIFY2(difference.empty(), difference.c_str());
    }

    // Root's deletion counts what it freed too, not the sizes of what it was given.
    void anAdministratorDeletionCountsOnlyWhatItFreed() {
        QVERIFY(scan({"home/Projects/readme.md=40000", "home/Videos/clip.mp4=300000"},
                     {"1500000|home/Projects/render/master.mkv|outside/master.mkv"}));
        const auto projects = node("home/Projects");
        refusesTheUser->store(true);
        deleteItems({projects}, true);
        QCOMPARE(state->undeletable(), std::vector<FileNode::Ptr>{projects});

        Admin::setElevation(plainShell());
        asker->answer = [](const Asker::Question&) { return true; };
        const std::int64_t freed = allocated(at("home/Projects/readme.md"));
        state->collecting().deleteUndeletableAsAdministrator();
        QTRY_VERIFY_WITH_TIMEOUT(!state->isDeleting(), 20000);
        QVERIFY(!QFileInfo::exists(at("home/Projects")));
        QVERIFY(QFile::exists(at("outside/master.mkv")));
        QCOMPARE(*state->banner(), "Deleted " + QString::fromStdString(Format::bytes(freed)) + " as Administrator");
        const std::string difference = differenceFromAFreshScan();
        QVERIFY2(difference.empty(), difference.c_str());
    }
};

QTEST_MAIN(HardLinkDeletionTests)
#include "HardLinkDeletionTests.moc"
