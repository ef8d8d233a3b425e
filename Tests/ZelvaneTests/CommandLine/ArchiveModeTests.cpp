// "--scan-archive" run as a separate process on folders made in a temporary directory.
#include "ZelvaneCore/DiskModel/DiskScanner.h"
#include "ZelvaneCore/Archive/TreeArchive.h"
#include "Fixtures/TempFolder.h"
#include "Fixtures/TreeCompare.h"

#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

using namespace zelvane;
using namespace std::string_literals;

namespace {

struct Run {
    int status = -1;
    QByteArray out, err;
};

Run runArchiveMode(const std::string& path, const std::string& output, char* const* envp = nullptr) {
    QProcess process;
    if (envp) {
        QProcessEnvironment environment;
        for (char* const* variable = envp; *variable; ++variable) {
            const QString pair = QString::fromLocal8Bit(*variable);
            const qsizetype equals = pair.indexOf('=');
            if (equals > 0) environment.insert(pair.left(equals), pair.mid(equals + 1));
        }
        process.setProcessEnvironment(environment);
    }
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

// Lets a traced child go on from where it stopped, handing it `signal` (0: none).
bool goOn(pid_t child, int signal) {
    return ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<std::intptr_t>(signal))) == 0;
}

std::string contents(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0 ? fixtures::fileContents(path) : "(absent)";
}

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

    // Killed or terminated at any moment of its run, while it scans or while it writes, the mode
    // leaves nothing at the output: the archive gets its name only once it is whole, and a retry
    // to the same output succeeds. Where the file system cannot make a nameless file (forced
    // here), a terminating signal removes the hidden file the archive grows in, and the hidden
    // file a SIGKILL leaves goes with the next run in that folder.
    void aKilledRunLeavesNoFileAndARetrySucceeds() {
        const fixtures::TempFolder temp;
        const std::string scanned = temp / "scanned";
        const std::string outFolder = temp / "out";
        const std::string output = outFolder + "/tree.krscan";
        QVERIFY(::mkdir(scanned.c_str(), 0755) == 0);
        QVERIFY(::mkdir(outFolder.c_str(), 0755) == 0);
        // Enough to keep the scan busy while the test looks at the running child, and an archive
        // far larger than the size limit that stops the writer.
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
        const auto names = [&] {
            std::vector<std::string> listed;
            for (const auto& item : std::filesystem::directory_iterator(outFolder)) listed.push_back(item.path().filename());
            std::sort(listed.begin(), listed.end());
            return listed;
        };
        // A hidden archive of a run that still goes on: no later run may take it away.
        const std::string stillRunning = ".scan-archive-" + std::to_string(::getpid()) + "-0";

        enum class Moment { scanning, writing };
        for (const bool nameless : {true, false}) {
            std::vector<std::string> environment;
            for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
            if (!nameless) environment.emplace_back("ZELVANE_TEST_WITHOUT_NAMELESS_FILES=1");
            std::vector<char*> envp;
            for (std::string& variable : environment) envp.push_back(variable.data());
            envp.push_back(nullptr);

            for (const Moment moment : {Moment::scanning, Moment::writing}) {
                for (const int signal : {SIGKILL, SIGTERM}) {
                    const QString what = QString("%1, signal %2 while %3")
                                             .arg(nameless ? "nameless file" : "hidden file")
                                             .arg(signal)
                                             .arg(moment == Moment::scanning ? "scanning" : "writing");
                    std::string program = ZELVANE_EXECUTABLE, mode = "--scan-archive", path = scanned, into = output;
                    char* argv[] = {program.data(), mode.data(), path.data(), into.data(), nullptr};
                    pid_t child = 0;
                    if (moment == Moment::scanning) {
                        QCOMPARE(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
                    } else {
                        // Traced, with a file size limit: the first write past it stops the child
                        // in the middle of writing the archive, where the test holds it.
                        child = ::fork();
                        if (child == 0) {
                            const rlimit limit{64 * 1024, 64 * 1024};
                            ::setrlimit(RLIMIT_FSIZE, &limit);
                            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
                            ::execve(program.c_str(), argv, envp.data());
                            ::_exit(127);
                        }
                        QVERIFY(child > 0);
                    }
                    // A check that fails leaves no stopped child behind.
                    struct Reaper {
                        pid_t child;
                        ~Reaper() {
                            if (child > 0 && ::kill(child, SIGKILL) == 0) ::waitpid(child, nullptr, 0);
                        }
                    } reaper{child};
                    bool caught = false;
                    int status = 0;
                    if (moment == Moment::scanning) {
                        while (!caught && ::waitpid(child, &status, WNOHANG) == 0) {
                            caught = holdsArchive(child);
                            if (caught) ::kill(child, SIGSTOP);
                        }
                    } else {
                        // Every other stop (the start of the program) goes on as it would.
                        while (!caught && ::waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
                            caught = WSTOPSIG(status) == SIGXFSZ;
                            if (!caught) goOn(child, WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status));
                        }
                    }
                    if (!caught) reaper.child = 0; // already reaped
                    QVERIFY2(caught, qPrintable(what + ": the run ended before it could be caught"));
                    QVERIFY2(contents(output) == "(absent)", qPrintable(what + ": the archive had its name before it was whole"));
                    if (moment == Moment::scanning) {
                        ::kill(child, signal);
                        ::kill(child, SIGCONT);
                        QCOMPARE(::waitpid(child, &status, 0), child);
                    } else if (signal == SIGKILL) {
                        ::kill(child, SIGKILL);
                        QCOMPARE(::waitpid(child, &status, 0), child);
                    } else {
                        // The signal takes the place of the size limit's; the handler's own
                        // signal on the way out goes on as well.
                        int delivered = signal;
                        while (goOn(child, delivered) && ::waitpid(child, &status, 0) == child &&
                               WIFSTOPPED(status)) {
                            delivered = WSTOPSIG(status);
                        }
                    }
                    reaper.child = 0;
                    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == signal, qPrintable(what));
                    const std::vector<std::string> left = names();
                    if (nameless || signal != SIGKILL) {
                        QVERIFY2(left.empty(), qPrintable(what + ": a file was left behind"));
                    } else {
                        const std::string hidden = ".scan-archive-" + std::to_string(child) + "-0";
                        QVERIFY2(left == std::vector<std::string>{hidden}, qPrintable(what + ": not the one hidden file"));
                        std::ofstream(outFolder + "/" + stillRunning) << "growing";
                    }

                    const Run retry = runArchiveMode(scanned, output, envp.data());
                    QVERIFY2(retry.status == 0, qPrintable(what + ": the retry said " + QString::fromUtf8(retry.err)));
                    QVERIFY2(TreeArchive::read(output).ok(), qPrintable(what));
                    struct stat written {};
                    QCOMPARE(::lstat(output.c_str(), &written), 0);
                    QCOMPARE(written.st_mode & 07777, 0600u);
                    std::vector<std::string> expected{"tree.krscan"};
                    if (!nameless && signal == SIGKILL) expected.insert(expected.begin(), stillRunning);
                    QVERIFY2(names() == expected, qPrintable(what + ": the retry left " + QString::number(names().size()) + " names"));
                    for (const std::string& name : expected) QVERIFY(::unlink((outFolder + "/" + name).c_str()) == 0);
                }
            }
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
