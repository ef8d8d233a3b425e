#include "Zelvane/Models/HistoryStore.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvane;
namespace fs = std::filesystem;

namespace {

ScanSnapshot at(double date, std::string source = "/Volumes/Data") {
    return ScanSnapshot{date, std::move(source), 1'000, std::nullopt, std::nullopt, {{"/Volumes/Data/a", 500}}};
}

std::vector<std::string> fileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<double> datesOf(const std::vector<ScanSnapshot>& list) {
    std::vector<double> dates;
    for (const auto& s : list) dates.push_back(s.date);
    return dates;
}

} // namespace

class HistoryStoreTests : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> temporary;
    fs::path root() const { return fs::path(temporary->path().toStdString()) / "deep" / "History"; }

    // The source's folder with snapshots dated 0, 1000, 2000, … as an older or foreign writer
    // left them, straight into the folder.
    static fs::path holding(const HistoryStore& store, int present) {
        const fs::path folder = store.folder("/Volumes/Data");
        fs::create_directories(folder);
        for (int i = 0; i < present; ++i) writeFile(folder / (std::to_string(i * 1000) + ".json"), at(i * 1000).json());
        return folder;
    }

private slots:
    void init() { temporary = std::make_unique<QTemporaryDir>(); }

    void namesFoldersBySourceAndFilesBySecond() {
        const HistoryStore store(root());
        QCOMPARE(store.folder("/"), root() / "8a5edab282632443");
        const struct {
            double date;
            const char* name;
        } cases[] = {{999.75, "999.json"}, {-0.5, "0.json"}, {-1.5, "-1.json"}, {1e300, "9223372036854775807.json"}};
        for (const auto& c : cases) QCOMPARE(HistoryStore::file(at(c.date), "/f").filename().string(), std::string(c.name));
    }

    void firstSaveCreatesTheFolderChainAndReadsBack() {
        const HistoryStore store(root());
        QVERIFY(!fs::exists(root()));
        QVERIFY(!store.save(at(5000.25)).has_value());
        const fs::path folder = store.folder("/Volumes/Data");
        QCOMPARE(fileNames(folder), std::vector<std::string>{"5000.json"});
        const auto read = store.snapshots("/Volumes/Data");
        QCOMPARE(read.size(), std::size_t(1));
        QVERIFY(read[0] == at(5000.25));
        QVERIFY(store.snapshots("/elsewhere").empty());
    }

    void replacesTheNewestOnlyWithinTheWindow() {
        const struct {
            double second;
            std::vector<std::string> files;
            bool returnsFirst;
        } cases[] = {
            {10'899.9, {"10899.json"}, false},
            {10'900, {"10000.json", "10900.json"}, true},
            {9'000, {"9000.json"}, false},          // dated before the newest: replaces it too
            {10'000.7, {"10000.json"}, false},      // same second: never both kept
        };
        for (const auto& c : cases) {
            init();
            const HistoryStore store(root());
            store.save(at(10'000));
            const auto previous = store.save(at(c.second));
            QCOMPARE(previous.has_value(), c.returnsFirst);
            if (previous) QCOMPARE(previous->date, 10'000.0);
            QCOMPARE(fileNames(store.folder("/Volumes/Data")), c.files);
        }
    }

    void keepsTheSixtyNewest() {
        const struct {
            int present;
            int removed;
        } cases[] = {{59, 0}, {60, 1}, {65, 6}};
        for (const auto& c : cases) {
            init();
            const HistoryStore store(root());
            const fs::path folder = holding(store, c.present);
            const double newest = (c.present - 1) * 1000.0;
            const auto previous = store.save(at(newest + 901));
            QVERIFY(previous.has_value());
            QCOMPARE(previous->date, newest);
            const auto dates = datesOf(store.snapshots("/Volumes/Data"));
            QCOMPARE(int(dates.size()), c.present - c.removed + 1);
            QCOMPARE(dates.front(), c.removed * 1000.0);
            QCOMPARE(dates.back(), newest + 901);
        }
    }

    void aWriteThatFailsLosesNoHistory() {
        // A full disk, played by a file size limit in a child process: the snapshot the new one
        // would replace, and the oldest it would push out, are still there afterwards, and the
        // failure is told to whoever records.
        const struct {
            int present;
            double newer; // seconds after the newest present
        } cases[] = {{1, 100}, {60, 901}};
        for (const auto& c : cases) {
            init();
            const HistoryStore store(root());
            const fs::path folder = holding(store, c.present);
            const auto before = fileNames(folder);
            const pid_t child = fork();
            if (child == 0) {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit tiny{16, 16};
                setrlimit(RLIMIT_FSIZE, &tiny);
                _exit(store.record(at((c.present - 1) * 1000.0 + c.newer), "/Volumes/Data").error);
            }
            QVERIFY(child > 0);
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), EFBIG);
            QCOMPARE(fileNames(folder), before);
        }
    }

    void aHistoryFolderThatCannotBeMadeIsTold() {
        writeFile(temporary->path().toStdString() + "/not a folder", "x");
        const HistoryStore store(fs::path(temporary->path().toStdString()) / "not a folder" / "History");
        const auto recorded = store.record(at(42), "/Volumes/Data");
        QCOMPARE(recorded.error, ENOTDIR);
        QVERIFY(!recorded.previous);
        QVERIFY(store.snapshots("/Volumes/Data").empty());

        const HistoryStore fine(root());
        QCOMPARE(fine.record(at(42), "/Volumes/Data").error, 0);
        QCOMPARE(fine.record(at(5000), "/Volumes/Data").previous, std::optional(at(42)));
    }

    // A home that does not exist is not made, nor its parents; a folder given as the store's own
    // still is.
    void aHomeThatDoesNotExistIsNotMade() {
        const fs::path home = fs::path(temporary->path().toStdString()) / "gone" / "al";
        const HistoryStore store(home / ".local" / "share" / "Zelvane" / "History", home, true);
        const auto recorded = store.record(at(42), "/Volumes/Data");
        QCOMPARE(recorded.error, ENOENT);
        QCOMPARE(recorded.reason, home.string() + " does not exist");
        QVERIFY(!fs::exists(home.parent_path()));

        const HistoryStore own(home / "History", home);
        QCOMPARE(own.record(at(42), "/Volumes/Data").error, 0);
        QCOMPARE(datesOf(own.snapshots("/Volumes/Data")), std::vector<double>{42});
    }

    void foreignAndBrokenFilesAreSkippedAndKept() {
        const HistoryStore store(root());
        const fs::path folder = store.folder("/Volumes/Data");
        fs::create_directories(folder / "dir.json");
        const std::string good = at(100).json();
        const std::pair<const char*, std::string> foreign[] = {
            {"1.json", good.substr(0, good.size() / 2)},   // truncated
            {"2.json", R"({"hello":"world"})"},             // other JSON
            {"3.json", at(3, "/other").json()},             // another source
            {"4.JSON", at(4).json()},                       // not exactly "json"
            {"5.txt", at(5).json()},
            {"6.json", ""},
            {"7.json", std::string("\x00\xff\xfe", 3)},
            {"10.json", std::string(1'000'000, '[')},                // nested past any snapshot
            {"11.json", std::string(40'000'000, '[')},               // and far longer too
            {"12.json", at(12).json() + std::string(ScanSnapshot::largestJson, ' ')}, // longer than any snapshot
        };
        for (const auto& [name, text] : foreign) writeFile(folder / name, text);
        QCOMPARE(mkfifo((folder / "8.json").c_str(), 0600), 0); // would block a plain read
        fs::create_symlink("/dev/zero", folder / "9.json");     // would never end
        writeFile(folder / "100.json", good);

        QCOMPARE(datesOf(store.snapshots("/Volumes/Data")), std::vector<double>{100});
        const auto previous = store.save(at(2000));
        QVERIFY(previous && previous->date == 100);
        QCOMPARE(datesOf(store.snapshots("/Volumes/Data")), (std::vector<double>{100, 2000}));
        for (const auto& [name, text] : foreign) QVERIFY2(fs::exists(folder / name), name);
        QVERIFY(fs::exists(folder / "dir.json"));
    }

    void aSnapshotTooLargeToBeReadIsNotWritten() {
        const HistoryStore store(root());
        store.save(at(100));
        ScanSnapshot huge = at(5000);
        // Each entry takes about 70 bytes of the file.
        for (int i = 0; huge.entries.size() < ScanSnapshot::largestJson / 50; ++i) {
            huge.entries["/Volumes/Data/photos/2026/shoot/" + std::to_string(i) + ".cr3"] = 25'000'000;
        }
        QVERIFY(huge.json().size() > ScanSnapshot::largestJson);
        const auto recorded = store.record(huge, "/Volumes/Data");
        QCOMPARE(recorded.error, EFBIG);
        QCOMPARE(datesOf(store.snapshots("/Volumes/Data")), std::vector<double>{100});
    }

    // A real snapshot of a whole disk is a few kilobytes; a file of megabytes is none, and is not
    // read.
    void aFileFarLargerThanAnyRealSnapshotIsSkipped() {
        const HistoryStore store(root());
        const fs::path folder = store.folder("/Volumes/Data");
        fs::create_directories(folder);
        writeFile(folder / "100.json", at(100).json() + std::string(2 * 1024 * 1024, ' '));
        writeFile(folder / "200.json", at(200).json());
        QCOMPARE(datesOf(store.snapshots("/Volumes/Data")), std::vector<double>{200});
        QCOMPARE(store.record(at(5000), "/Volumes/Data").previous, std::optional(at(200)));
    }

    // The history below the folder taken as given is reached without following a link: one on
    // the way is refused, said, and nothing is written or read where it leads.
    void aLinkOnTheWayIsNeverFollowed() {
        const fs::path base = temporary->path().toStdString();
        const HistoryStore probe(base / "data" / "Zelvane" / "History", base);
        const std::string sourceFolder = probe.folder("/Volumes/Data").filename().string();
        const struct {
            std::string linked; // below the folder taken as given
        } cases[] = {{"data"}, {"data/Zelvane"}, {"data/Zelvane/History"}, {"data/Zelvane/History/" + sourceFolder}};
        for (const auto& c : cases) {
            init();
            const fs::path given = temporary->path().toStdString();
            const fs::path elsewhere = given / "elsewhere";
            fs::create_directories(elsewhere);
            fs::create_directories((given / c.linked).parent_path());
            fs::create_directory_symlink(elsewhere, given / c.linked);
            writeFile(elsewhere / "100.json", at(100).json()); // as if it were a snapshot of the source

            const HistoryStore store(given / "data" / "Zelvane" / "History", given);
            const auto recorded = store.record(at(5000), "/Volumes/Data");
            QCOMPARE(recorded.error, ELOOP);
            QCOMPARE(recorded.reason, (given / c.linked).string() + " is a symbolic link");
            QVERIFY(!recorded.previous);
            QVERIFY(store.snapshots("/Volumes/Data").empty());
            QCOMPARE(fileNames(elsewhere), std::vector<std::string>{"100.json"});
        }
    }

    // The source's folder turned into a link to elsewhere and back while snapshots are being
    // recorded: nothing is ever written where the link leads.
    void aLinkSwappedInWhileRecordingIsNeverWrittenThrough() {
        const fs::path given = temporary->path().toStdString();
        const HistoryStore store(given / "History", given);
        const fs::path folder = store.folder("/Volumes/Data");
        const fs::path elsewhere = given / "elsewhere";
        fs::create_directories(folder);
        fs::create_directories(elsewhere);
        // The folder and a link to elsewhere trade places in one step, back and forth: the
        // folder's name is never missing, only sometimes a link.
        const std::string link = folder.string() + ".link";
        fs::create_directory_symlink(elsewhere, link);
        std::atomic<bool> stop = false;
        std::atomic<int> swaps = 0;
        std::thread swapper([&] {
            while (!stop) {
                if (::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) break;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++swaps;
            }
        });
        for (int i = 0; i < 300; ++i) store.record(at(1000.0 * i), "/Volumes/Data");
        stop = true;
        swapper.join();
        QVERIFY(swaps > 0);
        QVERIFY(fs::is_empty(elsewhere));
    }

    void aFileUnderAnotherNameIsListedButNeverRemoved() {
        const HistoryStore store(root());
        const fs::path folder = store.folder("/Volumes/Data");
        fs::create_directories(folder);
        writeFile(folder / "renamed.json", at(100).json());
        QCOMPARE(datesOf(store.snapshots("/Volumes/Data")), std::vector<double>{100});
        QVERIFY(!store.save(at(500)).has_value()); // replaces it in the list, not on disk
        QCOMPARE(fileNames(folder), (std::vector<std::string>{"500.json", "renamed.json"}));
    }

    void trimmingNeverRemovesTheFileJustWritten() {
        const HistoryStore store(root());
        const fs::path folder = store.folder("/Volumes/Data");
        fs::create_directories(folder);
        for (int i = 0; i < 65; ++i) writeFile(folder / (std::to_string(i * 1000) + ".json"), at(i * 1000 + 0.2).json());
        store.save(at(1000.9)); // a clock set back: same second as an old file about to be trimmed
        const auto dates = datesOf(store.snapshots("/Volumes/Data"));
        QVERIFY(std::find(dates.begin(), dates.end(), 1000.9) != dates.end());
    }

    void leavesNoTemporaryFilesAndWritesCompactJson() {
        const HistoryStore store(root());
        store.save(at(42));
        const fs::path folder = store.folder("/Volumes/Data");
        QCOMPARE(fileNames(folder), std::vector<std::string>{"42.json"});
        std::ifstream in(folder / "42.json");
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        QCOMPARE(text, at(42).json());
    }

    void sourcesNotInUtf8KeepTheirHistory() {
        const HistoryStore store(root());
        store.save(at(1, "/odd\xff"));
        QVERIFY(store.save(at(5000, "/odd\xff")).has_value());
        QCOMPARE(store.snapshots("/odd\xff").size(), std::size_t(2));
    }

    // The files hold both names as "/odd\uFFFD"; their folders are told apart by the names' own
    // bytes, so neither replaces the other's snapshots nor stands as its earlier scan.
    void sourcesThatDifferOnlyInBytesThatAreNotUtf8KeepApart() {
        const HistoryStore store(root());
        const std::string first = "/odd\xff", second = "/odd\xfe";
        QVERIFY(store.folder(first) != store.folder(second));
        const auto stored = at(1, validUtf8(first));
        QVERIFY(!store.record(stored, first).previous);
        QVERIFY(!store.record(at(5000, validUtf8(second)), second).previous);
        QVERIFY(!store.record(at(100, validUtf8(second)), second).previous); // replaces only its own
        QCOMPARE(store.snapshots(first), std::vector<ScanSnapshot>{stored});
        QCOMPARE(datesOf(store.snapshots(second)), std::vector<double>{100});
        QCOMPARE(store.record(at(9000, validUtf8(first)), first).previous, std::optional(stored));
    }

    void theEnvironmentChoosesTheDefaultDirectory() {
        qputenv("ZELVANE_HISTORY_DIR", "/tmp/some where");
        QCOMPARE(HistoryStore::defaultDirectory(), fs::path("/tmp/some where"));
        qunsetenv("ZELVANE_HISTORY_DIR");
        const QByteArray previousData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", "/tmp/data home");
        QCOMPARE(HistoryStore::defaultDirectory(), fs::path("/tmp/data home/Zelvane/History"));
        qputenv("XDG_DATA_HOME", previousData);
    }
};

QTEST_GUILESS_MAIN(HistoryStoreTests)
#include "HistoryStoreTests.moc"
