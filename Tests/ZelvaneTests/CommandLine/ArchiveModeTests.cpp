// "--scan-archive" run as a separate process on folders made in a temporary directory.
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/Archive/TreeArchive.h"
#include "Fixtures/TempFolder.h"
#include "Fixtures/TreeCompare.h"

#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvane;
using namespace std::string_literals;

namespace {

struct Run {
    int status = -1;
    QByteArray out, err;
};

Run runArchiveMode(const std::string& path, const std::string& output) {
    QProcess process;
    process.start(ZELVANE_EXECUTABLE, {"--scan-archive", QString::fromStdString(path), QString::fromStdString(output)});
    process.waitForFinished(60'000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

void writeFile(const std::string& path, std::size_t bytes) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(file >= 0);
    const std::string data(bytes, 'z');
    QCOMPARE(::write(file, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(file);
}

std::string contents(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0 ? fixtures::fileContents(path) : "(absent)";
}


// A run of the mode as a child process, its standard error into a file, on a machine made as
// hard as the case needs: a limit on the bytes it may write (which, unless told otherwise,
// kills it by SIGXFSZ as it passes the limit), or a file system that refuses nameless files
// (O_TMPFILE), as some do.
struct Launch {
    std::string scanned, output, errors;
    bool namelessRefused = false;
    rlim_t writeLimit = RLIM_INFINITY;
    bool writeLimitSignals = true;

    pid_t start() const {
        std::string program = ZELVANE_EXECUTABLE, mode = "--scan-archive", path = scanned, into = output;
        char* argv[] = {program.data(), mode.data(), path.data(), into.data(), nullptr};
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err < 0) return -1;
        // Only calls that are safe between fork and exec from here on.
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(err, STDERR_FILENO);
            if (writeLimit != RLIM_INFINITY) {
                const rlimit none{0, 0}, limit{writeLimit, writeLimit};
                ::setrlimit(RLIMIT_CORE, &none);
                ::setrlimit(RLIMIT_FSIZE, &limit);
                // An ignored signal stays ignored across exec: the write then fails instead.
                if (!writeLimitSignals) ::signal(SIGXFSZ, SIG_IGN);
            }
            if (namelessRefused && !refuseNamelessFiles()) ::_exit(126);
            ::execve(program.c_str(), argv, environ);
            ::_exit(127);
        }
        ::close(err);
        return child;
    }

    // Makes every openat asking for a nameless file fail as a file system without them does.
    static bool refuseNamelessFiles() {
        constexpr std::uint32_t nameless = O_TMPFILE & ~O_DIRECTORY;
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 4),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])), // the flags' low half
            BPF_STMT(BPF_ALU | BPF_AND | BPF_K, nameless),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nameless, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
    }
};
} // namespace

class ArchiveModeTests : public QObject {
    Q_OBJECT
private slots:
    void writesTheScannedTreeForTheUserToReadBack() {
        const fixtures::TempFolder temp; // removes names that are not UTF-8, unlike QTemporaryDir
        const std::string scanned = temp / "scanned";
        const std::string odd = scanned + "/docs/r\xe9sum\xe9\nfinal.txt"s; // not UTF-8, with a line feed
        QVERIFY(::mkdir(scanned.c_str(), 0755) == 0);
        QVERIFY(::mkdir((scanned + "/docs").c_str(), 0755) == 0);
        QVERIFY(::mkdir((scanned + "/empty").c_str(), 0755) == 0);
        writeFile(scanned + "/big.bin", 300'000);
        writeFile(odd, 5'000);
        writeFile(scanned + "/docs/a.txt", 1);
        const std::string output = temp / "tree.krscan";

        const Run run = runArchiveMode(scanned, output);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray());

        struct stat written {};
        QCOMPARE(::lstat(output.c_str(), &written), 0);
        QCOMPARE(written.st_mode & 07777, 0600u);
        QCOMPARE(written.st_uid, ::getuid());

        const auto archived = TreeArchive::read(output);
        QVERIFY(archived.ok());
        DiskScanner scanner(scanned, std::make_shared<ScanProgress>());
        const auto expected = scanner.scan();
        QVERIFY(expected);
        QCOMPARE(fixtures::treeDifference(*expected, *archived.root), std::string());
        QVERIFY(archived.root->basePath() && *archived.root->basePath() == scanned);
        const auto found = archived.root->node(odd);
        QVERIFY(found);
        struct stat original {};
        QCOMPARE(::stat(odd.c_str(), &original), 0);
        QCOMPARE(found->size, static_cast<std::int64_t>(original.st_blocks) * 512);
    }

    // The administrator scan cannot signal a child running as root: it asks the child to stop
    // when its input closes. The pipe is closed before the child starts, as when the user
    // cancels during the password prompt, so the outcome never depends on how fast the scan
    // runs. Anyone else's input is never watched nor read: an exhausted pipe (as in
    // "true | zelvane --scan-archive ...") cancels nothing, and lines waiting in it (as in a
    // "while read" loop) stay there for the caller.
    void watchesItsInputOnlyWhenTheAdministratorScanAsks() {
        const struct {
            const char* what;
            bool asked;
            std::string waiting;
            int status;
            bool written;
        } cases[] = {
            {"asked, a closed pipe cancels", true, "", 1, false},
            {"not asked, an exhausted pipe cancels nothing", false, "", 0, true},
            {"not asked, waiting lines are left unread", false, "first line\nsecond line\n", 0, true},
        };
        for (const auto& c : cases) {
            const fixtures::TempFolder temp;
            const std::string scanned = temp / "scanned";
            QVERIFY(::mkdir(scanned.c_str(), 0755) == 0);
            writeFile(scanned + "/f", 10);
            const std::string output = temp / "tree.krscan";
            const std::string out = temp / "stdout", err = temp / "stderr";

            int input[2];
            QVERIFY(::pipe2(input, O_CLOEXEC) == 0);
            QCOMPARE(::write(input[1], c.waiting.data(), c.waiting.size()), static_cast<ssize_t>(c.waiting.size()));
            ::close(input[1]);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            std::string program = ZELVANE_EXECUTABLE, mode = "--scan-archive", path = scanned, into = output,
                        stop = "--stop-when-input-closes";
            char* argv[] = {program.data(), mode.data(), path.data(), into.data(), c.asked ? stop.data() : nullptr, nullptr};
            pid_t child = 0;
            const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&actions);
            QCOMPARE(spawned, 0);
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY2(WIFEXITED(status), c.what);
            QVERIFY2(WEXITSTATUS(status) == c.status, c.what);
            QVERIFY2(contents(out).empty() && contents(err).empty(), c.what);
            QVERIFY2((contents(output) != "(absent)") == c.written, c.what);
            std::string unread(c.waiting.size() + 1, '\0');
            const ssize_t got = ::read(input[0], unread.data(), unread.size());
            ::close(input[0]);
            QVERIFY2(std::string(unread.data(), got > 0 ? std::size_t(got) : 0) == c.waiting, c.what);
        }
    }

    void refusesToReplaceOrFollowAnythingAtTheOutput() {
        const fixtures::TempFolder temp;
        const std::string base = temp.path().string();
        QVERIFY(::mkdir((base + "/scanned").c_str(), 0755) == 0);
        writeFile(base + "/scanned/f", 10);
        writeFile(base + "/existing", 3);
        writeFile(base + "/target", 4);
        QVERIFY(::symlink((base + "/target").c_str(), (base + "/link").c_str()) == 0);
        QVERIFY(::symlink((base + "/absent").c_str(), (base + "/dangling").c_str()) == 0);

        const std::string cannotWrite = "Cannot write the scan archive ";
        const struct {
            const char* what;
            std::string scanned, output, untouched, expectedContents, said;
        } cases[] = {
            {"an existing file stays as it was", base + "/scanned", base + "/existing", base + "/existing", "zzz", cannotWrite},
            {"a link to a file is not followed", base + "/scanned", base + "/link", base + "/target", "zzzz", cannotWrite},
            {"a dangling link makes no file", base + "/scanned", base + "/dangling", base + "/absent", "(absent)", cannotWrite},
            {"a folder that does not exist", base + "/scanned", base + "/no/such/tree.krscan", base + "/no", "(absent)", cannotWrite},
            // The output is tried before the scan: no scan is spent on an archive that cannot be made.
            {"the output before the folder", base + "/missing", base + "/existing", base + "/existing", "zzz", cannotWrite},
            {"an unscannable folder says so and leaves no file", base + "/missing", base + "/out.krscan", base + "/out.krscan",
             "(absent)", "Cannot scan " + base + "/missing\n"},
        };
        for (const auto& c : cases) {
            const Run run = runArchiveMode(c.scanned, c.output);
            QVERIFY2(run.status == 1, c.what);
            QVERIFY2(run.out.isEmpty(), c.what);
            QVERIFY2(run.err.startsWith(QByteArray::fromStdString(c.said)), c.what);
            QVERIFY2(contents(c.untouched) == c.expectedContents, c.what);
        }
    }

    // Killed, terminated or failing at any moment of its run, while it scans or while it writes,
    // the mode leaves nothing at the output: the archive gets its name only once it is whole, and
    // a retry to the same output succeeds. The same holds where the file system cannot make a
    // nameless file and the archive grows under a hidden name, for the signals it can catch.
    void aKilledRunLeavesNoFileAndARetrySucceeds() {
        const fixtures::TempFolder temp;
        const std::string scanned = temp / "scanned";
        const std::string outFolder = temp / "out";
        const std::string output = outFolder + "/tree.krscan";
        const std::string said = temp / "stderr";
        QVERIFY(::mkdir(scanned.c_str(), 0755) == 0);
        QVERIFY(::mkdir(outFolder.c_str(), 0755) == 0);
        // Enough to keep the scan busy while the test looks at the running child, and to make an
        // archive far larger than the write limit below.
        for (int folder = 0; folder < 100; ++folder) {
            const std::string inner = scanned + "/folder " + std::to_string(folder);
            QVERIFY(::mkdir(inner.c_str(), 0755) == 0);
            for (int file = 0; file < 200; ++file) {
                const int made = ::open((inner + "/file " + std::to_string(file)).c_str(), O_WRONLY | O_CREAT, 0644);
                QVERIFY(made >= 0);
                ::close(made);
            }
        }
        // Whether the child holds a file open in the output's folder, named or not.
        const auto holdsArchive = [&](pid_t child) {
            const std::string fds = "/proc/" + std::to_string(child) + "/fd";
            std::error_code error;
            for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
                char target[4096];
                const ssize_t length = ::readlink(fd.path().c_str(), target, sizeof target);
                if (length > 0 && std::string_view(target, std::size_t(length)).starts_with(outFolder + "/")) return true;
            }
            return false;
        };
        const auto hiddenNames = [&] {
            int found = 0;
            for (const auto& entry : std::filesystem::directory_iterator(outFolder)) {
                found += entry.path().filename().string().starts_with(".scan-archive-");
            }
            return found;
        };

        enum class When { scanning, writing };
        constexpr rlim_t writeLimit = 16 * 1024; // the archive passes it a good way into its writing
        const struct {
            const char* what;
            bool nameless;
            When when;
            int signal; // 0: the write fails, and the run ends by itself
        } cases[] = {
            {"killed while it scans", true, When::scanning, SIGKILL},
            {"terminated while it scans", true, When::scanning, SIGTERM},
            {"killed while it writes", true, When::writing, SIGXFSZ},
            {"failing while it writes", true, When::writing, 0},
            {"under a hidden name, terminated while it scans", false, When::scanning, SIGTERM},
            {"under a hidden name, hung up while it scans", false, When::scanning, SIGHUP},
            {"under a hidden name, failing while it writes", false, When::writing, 0},
        };
        for (const auto& c : cases) {
            Launch launch{scanned, output, said};
            launch.namelessRefused = !c.nameless;
            if (c.when == When::writing) {
                launch.writeLimit = writeLimit;
                launch.writeLimitSignals = c.signal != 0;
            }
            const pid_t child = launch.start();
            QVERIFY2(child > 0, c.what);
            // A check that fails leaves no stopped child behind.
            struct Reaper {
                pid_t child;
                ~Reaper() {
                    if (child > 0 && ::kill(child, SIGKILL) == 0) ::waitpid(child, nullptr, 0);
                }
            } reaper{child};
            int status = 0;
            if (c.when == When::scanning) {
                bool caught = false;
                while (!caught && ::waitpid(child, &status, WNOHANG) == 0) {
                    caught = holdsArchive(child);
                    if (caught) ::kill(child, SIGSTOP);
                }
                if (!caught) reaper.child = 0; // already reaped
                QVERIFY2(caught, qPrintable(QString(c.what) + ": the run ended before it could be caught"));
                QVERIFY2(contents(output) == "(absent)", qPrintable(QString(c.what) + ": the archive had its name before it was whole"));
                QVERIFY2(hiddenNames() == (c.nameless ? 0 : 1), c.what);
                ::kill(child, c.signal);
                ::kill(child, SIGCONT);
            }
            QCOMPARE(::waitpid(child, &status, 0), child);
            reaper.child = 0;
            if (c.signal != 0) {
                QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == c.signal, c.what);
            } else {
                QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 1, c.what);
                const std::string told = contents(said);
                QVERIFY2(told.starts_with("Cannot write the scan archive ") && told.ends_with(": File too large\n"),
                         qPrintable(QString(c.what) + ": " + QString::fromStdString(told)));
            }
            QVERIFY2(std::filesystem::is_empty(outFolder), qPrintable(QString(c.what) + ": a file was left behind"));

            Launch retry{scanned, output, said};
            retry.namelessRefused = !c.nameless;
            const pid_t again = retry.start();
            QVERIFY2(again > 0, c.what);
            QCOMPARE(::waitpid(again, &status, 0), again);
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
                     qPrintable(QString(c.what) + ": the retry said " + QString::fromStdString(contents(said))));
            QVERIFY2(TreeArchive::read(output).ok(), c.what);
            struct stat written {};
            QCOMPARE(::lstat(output.c_str(), &written), 0);
            QCOMPARE(written.st_mode & 07777, 0600u);
            QVERIFY(::unlink(output.c_str()) == 0);
            QVERIFY2(std::filesystem::is_empty(outFolder), c.what);
        }
    }

    // A relative folder is stored under its absolute path, as "--scan" prints it.
    void storesARelativeFolderUnderItsAbsolutePath() {
        const fixtures::TempFolder temp;
        const std::string base = temp.path().string();
        QVERIFY(::mkdir((base + "/scanned").c_str(), 0755) == 0);
        writeFile(base + "/scanned/f", 10);
        QProcess process;
        process.setWorkingDirectory(QString::fromStdString(base + "/scanned"));
        process.start(ZELVANE_EXECUTABLE, {"--scan-archive", ".", QString::fromStdString(base + "/tree.krscan")});
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitCode(), 0);
        const auto archived = TreeArchive::read(base + "/tree.krscan");
        QVERIFY(archived.ok());
        QVERIFY(archived.root->basePath() && *archived.root->basePath() == base + "/scanned");
        QCOMPARE(archived.root->name, std::string("scanned"));
    }

    void givesTheArchiveToTheOwnerOfItsFolderWhenRunAsRoot() {
        if (::geteuid() != 0) QSKIP("only root can give a file away");
        const fixtures::TempFolder temp;
        const std::string base = temp.path().string();
        QVERIFY(::mkdir((base + "/scanned").c_str(), 0755) == 0);
        QVERIFY(::mkdir((base + "/private").c_str(), 0700) == 0);
        QVERIFY(::chown((base + "/private").c_str(), 65534, 65534) == 0);

        QCOMPARE(runArchiveMode(base + "/scanned", base + "/private/tree.krscan").status, 0);
        struct stat written {};
        QCOMPARE(::lstat((base + "/private/tree.krscan").c_str(), &written), 0);
        QCOMPARE(written.st_uid, 65534u);
        QCOMPARE(written.st_gid, 65534u);
    }
};

QTEST_GUILESS_MAIN(ArchiveModeTests)
#include "ArchiveModeTests.moc"
