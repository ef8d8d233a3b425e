/*
 * Checks how Launchctl turns the property list made by AutoScan::agentDefinition into a systemd
 * service and timer, and how it installs, finds and removes them. Most tests pass in a fake runner
 * that records the systemctl calls, so they can compare the exact commands and their order while
 * the unit files are really written below a temporary folder. Others use the real systemd-analyze,
 * systemctl or shell, and some skip when what they need is absent. Tests that depend on the home
 * folder point HOME into the temporary folder for the length of the install and then put it back,
 * because the variable is shared by the whole process.
 */
#include "Fixtures/LinkOutOfHome.h"
#include "Zelvane/Models/AutoScan.h"
#include "Zelvane/Platform/Launchctl.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace zelvane;
using zelvane::fixtures::LinkOutOfHome;

namespace {

// One command as the runner received it, kept whole so a test can compare both the program and its
// arguments.
struct Call {
    QString program;
    QStringList arguments;
};

// Records every command and answers each systemctl verb with a chosen status.
struct FakeSystemctl {
    // In the order the commands were run, which is itself part of what the tests check.
    std::vector<Call> calls;
    QMap<QString, int> statusOf; // verb -> exit status; 0 when not given

    // The returned function keeps a pointer to this object, so the fake must outlive the Launchctl
    // it is given to and must not be moved in between.
    Launchctl::Runner runner() {
        return [this](const QString& program, const QStringList& arguments) {
            calls.push_back({program, arguments});
            // The verb is the second argument because the first is "--user": for {"--user",
            // "enable", "--now", ...} the lookup key is "enable". A list that is too short gives
            // an empty key rather than a crash.
            return statusOf.value(arguments.value(1), 0);
        };
    }
    // Drops the program name, so a whole sequence of calls can be compared with a literal list in
    // one check.
    QList<QStringList> argumentLists() const {
        QList<QStringList> lists;
        for (const auto& call : calls) lists << call.arguments;
        return lists;
    }
};

// Gives an empty text when the file cannot be opened, so a missing unit file fails the caller's
// contains or startsWith check.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The label inside the agent definition. It contains nothing that needs escaping, so it is also
// the stem of both unit files.
const QString name = QStringLiteral("com.Ombrell.Zelvane.autoscan");

} // namespace

class LaunchctlTests : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> temporary;
    // Only a path: the folder does not exist until an install or a test makes it, which lets the
    // tests see which folders an install creates and takes back.
    QString units() const { return temporary->path() + QStringLiteral("/config/systemd/user"); }
    // The default executable is the one the expected ExecStart text below contains. Tests pass
    // another to imitate a moved program or a path that must be refused.
    static QByteArray agent(AutoScan::Schedule schedule, const QByteArray& executable = "/opt/zelvane/bin/zelvane") {
        return AutoScan::agentDefinition(schedule, QString::fromUtf8(executable));
    }

private slots:
    // Runs before every test, and is also called by hand inside loops to give each case an empty
    // folder. Replacing the pointer deletes the previous folder with all its contents.
    void init() { temporary = std::make_unique<QTemporaryDir>(); }

    // The daily units are compared as whole texts, so any change to a line, its order or a blank
    // line in the generated files must be made here too.
    void turnsTheAgentIntoAServiceAndATimer() {
        const auto daily = Launchctl::unitsFor(AutoScan::agentDefinition(AutoScan::Schedule::daily, "/opt/zelvane/bin/zelvane"));
        QVERIFY(daily.has_value());
        QCOMPARE(daily->name, name);
        QCOMPARE(daily->service, QStringLiteral("[Unit]\nDescription=Zelvane automatic scan\n\n[Service]\nType=oneshot\n"
                                                "ExecStart=\"/opt/zelvane/bin/zelvane\" \"--auto-scan\"\nNice=10\n"
                                                "IOSchedulingClass=idle\nCPUSchedulingPolicy=batch\n"));
        QCOMPARE(daily->timer, QStringLiteral("[Unit]\nDescription=Schedule of the Zelvane automatic scan\n\n[Timer]\n"
                                              "OnCalendar=*-*-* 13:00:00\nPersistent=true\n"
                                              "Unit=com.Ombrell.Zelvane.autoscan.service\n\n[Install]\nWantedBy=timers.target\n"));
        const auto weekly = Launchctl::unitsFor(AutoScan::agentDefinition(AutoScan::Schedule::weekly, "/z"));
        // The line breaks on both sides make sure that this is the complete line. Weekly differs
        // from daily by the "Mon" in front of the date pattern.
        QVERIFY(weekly && weekly->timer.contains(QStringLiteral("\nOnCalendar=Mon *-*-* 13:00:00\n")));
    }

    // A list that lacks something the units need must give no units at all, rather than units with
    // a gap.
    void refusesPropertyListsItCannotExpress() {
        // Adds the envelope common to most rows, so that each row shows only the keys it has.
        const auto wrap = [](const char* body) {
            return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>") + body +
                   "</dict></plist>";
        };
        const char* program = "<key>ProgramArguments</key><array><string>/z</string></array>";
        const char* calendar = "<key>StartCalendarInterval</key><dict><key>Hour</key><integer>13</integer></dict>";
        // The first row is the control that shows the pieces are valid together. The next three
        // each leave out one piece, and the hour row keeps all three but asks for hour 25. The
        // last rows are not a usable dictionary: an array at the top, XML cut after 120 bytes, and
        // no bytes.
        const struct {
            const char* what;
            QByteArray list;
            bool expressible;
        } cases[] = {
            {"complete", wrap(QByteArray("<key>Label</key><string>x</string>") + program + calendar), true},
            {"no label", wrap(QByteArray(program) + calendar), false},
            {"no program", wrap(QByteArray("<key>Label</key><string>x</string>") + calendar), false},
            {"no calendar", wrap(QByteArray("<key>Label</key><string>x</string>") + program), false},
            {"hour out of range", wrap(QByteArray("<key>Label</key><string>x</string>") + program +
                                       "<key>StartCalendarInterval</key><dict><key>Hour</key><integer>25</integer></dict>"), false},
            {"not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", false},
            {"truncated", AutoScan::agentDefinition(AutoScan::Schedule::daily, "/z").left(120), false},
            {"empty", QByteArray(), false},
        };
        // The description is printed on failure, since the comparison alone would not tell which
        // row went wrong.
        for (const auto& c : cases) QVERIFY2(Launchctl::unitsFor(c.list).has_value() == c.expressible, c.what);
    }

    // Covers three separate rules: arguments of the command line, unit file names, and the
    // program's own path, which is stricter than an argument.
    void escapesWordsAndNamesForSystemd() {
        // Quotes and backslashes get a backslash, while "%" and "$" are doubled so systemd does
        // not expand them. Bytes that are not printable ASCII become two hex digits: in the last
        // row the line break turns into \x0a and the "b" after it stays a plain letter.
        const struct {
            QByteArray word;
            QString written;
        } words[] = {
            {"/opt/z/bin/zelvane", QStringLiteral("\"/opt/z/bin/zelvane\"")},
            {"/My Apps/z", QStringLiteral("\"/My Apps/z\"")},
            {"/a\"b\\c", QStringLiteral("\"/a\\\"b\\\\c\"")},
            {"/100%/$HOME", QStringLiteral("\"/100%%/$$HOME\"")},
            {"/a\nb\xff", QStringLiteral("\"/a\\x0ab\\xff\"")},
        };
        for (const auto& c : words) QCOMPARE(Launchctl::execWord(c.word), c.written);
        // A slash becomes a dash, so a real dash has to be written as \x2d or "a/b" and "a-b"
        // would get the same name. A dot is escaped only at the start: ".x" gives \x2ex, but the
        // dots in the first row stay.
        const struct {
            QByteArray name;
            QString escaped;
        } names[] = {
            {"com.Ombrell.Zelvane.autoscan", QStringLiteral("com.Ombrell.Zelvane.autoscan")},
            {"a/b", QStringLiteral("a-b")},
            {".x", QStringLiteral("\\x2ex")},
            {"a-b c;", QStringLiteral("a\\x2db\\x20c\\x3b")},
        };
        for (const auto& c : names) QCOMPARE(Launchctl::escapedUnitName(c.name), c.escaped);
        // systemd takes the program's path literally after unquoting and specifiers: "$" stays
        // single, and a path it refuses gives no units at all.
        const struct {
            // Kept as bytes, because the escapes are per byte: the one accented letter in the
            // third row is two bytes in UTF-8 and gives two escapes.
            QByteArray path;
            std::optional<QString> written;
        } programs[] = {
            {"/opt/z/bin/zelvane", QStringLiteral("\"/opt/z/bin/zelvane\"")},
            {"/My Apps/100%/$HOME/${X}/z", QStringLiteral("\"/My Apps/100%%/$HOME/${X}/z\"")},
            {"/caf\xc3\xa9/z", QStringLiteral("\"/caf\\xc3\\xa9/z\"")},
            {"zelvane", std::nullopt},
            {"/a\"b", std::nullopt},
            {"/a'b", std::nullopt},
            {"/a\\b", std::nullopt},
            {"/a\tb", std::nullopt},
            {"/a\x7f", std::nullopt},
        };
        // Comparing optionals covers both outcomes at once: the same text for an accepted path, or
        // no value for a relative path or one with a quote, a backslash or a control character.
        for (const auto& c : programs) QCOMPARE(Launchctl::execProgram(c.path), c.written);
        // An executable path that could break the unit file gives none.
        QVERIFY(!Launchctl::unitsFor(AutoScan::agentDefinition(AutoScan::Schedule::daily, "/x\n[Service]\nExecStart=/bin/rm")));
    }

    // Lets systemd's own parser judge the generated text, which the comparisons with expected
    // strings elsewhere cannot do.
    void systemdAcceptsTheUnits() {
        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (analyze.isEmpty()) QSKIP("systemd-analyze is not installed");
        // A program whose path holds a space, a specifier sign, a dollar and a non-ASCII letter;
        // systemd checks that the path it read names an executable file.
        const QString folder = temporary->path() + QString::fromUtf8("/My Apps 100% $HOME caf\u00e9");
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/zelvane");
        // A copy of a real program, made under the awkward name, because the check needs an
        // executable file at exactly that path.
        QVERIFY(QFile::copy(QStringLiteral("/bin/true"), program));
        for (const auto schedule : {AutoScan::Schedule::daily, AutoScan::Schedule::weekly}) {
            const auto generated = Launchctl::unitsFor(AutoScan::agentDefinition(schedule, program));
            QVERIFY(generated.has_value());
            // Succeeds as well when the folder is already there, as it is in the second round of
            // the loop.
            QVERIFY(QDir().mkpath(units()));
            const QString stem = units() + QLatin1Char('/') + generated->name;
            for (const auto& [path, text] :
                 {std::pair{stem + ".service", generated->service}, std::pair{stem + ".timer", generated->timer}}) {
                // The file object ends with each round of this inner loop, which flushes and
                // closes it before systemd-analyze reads it.
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(text.toUtf8());
            }
            QProcess verify;
            verify.start(analyze, {"verify", "--man=no", stem + ".service", stem + ".timer"});
            // The time limit is in milliseconds, so a hanging tool fails the test after one
            // minute.
            QVERIFY(verify.waitForFinished(60'000));
            const QByteArray said = verify.readAllStandardError() + verify.readAllStandardOutput();
            QVERIFY2(verify.exitStatus() == QProcess::NormalExit && verify.exitCode() == 0, said.constData());
            // The tool can exit with 0 and still print warnings about a line, so any output at all
            // counts as a failure.
            QVERIFY2(said.isEmpty(), said.constData());
        }
    }

    // The fake answers 0 to everything, so this is the full successful sequence: ask whether the
    // user's manager answers, load the new files, then enable and start the timer.
    void installingWritesAndEnablesTheTimer() {
        FakeSystemctl systemctl;
        const Launchctl launchctl(systemctl.runner(), units());
        const Installation installed = launchctl.install(agent(AutoScan::Schedule::weekly));
        QVERIFY(installed);
        QCOMPARE(installed.failure, QString());
        // Checked before the first call is read by index, because a failing check leaves the test
        // at once.
        QCOMPARE(systemctl.calls.size(), std::size_t(3));
        QCOMPARE(systemctl.calls[0].program, QStringLiteral("systemctl"));
        // The timer is what gets enabled. The service is named in the timer's Unit line and has no
        // install section of its own.
        QCOMPARE(systemctl.argumentLists(), (QList<QStringList>{{"--user", "show-environment"},
                                                                {"--user", "daemon-reload"},
                                                                {"--user", "enable", "--now", name + ".timer"}}));
        QVERIFY(readText(units() + "/" + name + ".timer").contains("OnCalendar=Mon *-*-* 13:00:00"));
        QVERIFY(readText(units() + "/" + name + ".service").contains("ExecStart=\"/opt/zelvane/bin/zelvane\""));
    }

    // A failed install says why and takes back what it made: the unit files it wrote and the
    // folders it created, but nothing that was there before.
    void aFailedStepSaysWhyAndLeavesNothingBehind() {
        // The expected calls are built from these, so each row can show how far the install gets
        // before it stops.
        const QStringList manager{"--user", "show-environment"}, reload{"--user", "daemon-reload"};
        const QStringList enable{"--user", "enable", "--now", name + ".timer"};
        const struct {
            const char* what;
            QString failingVerb;
            // A status above 0 is systemctl reporting failure, and -1 is what the process runner
            // gives when the program cannot be found. The first two rows differ only in this
            // number, and so in the message.
            int status;
            QList<QStringList> calls;
            QString failure;
        } cases[] = {
            {"no user service manager", "show-environment", 1, {manager},
             QString::fromUtf8("Your user\u2019s service manager (systemd) is not running.")},
            {"no systemctl at all", "show-environment", -1, {manager},
             "systemctl, which runs schedules on this system, was not found."},
            {"the units cannot be loaded", "daemon-reload", 1, {manager, reload},
             "The service manager could not load the schedule."},
            // Enabling can link the timer and then fail to start it: the link goes too.
            {"the timer cannot be enabled", "enable", 1,
             {manager, reload, enable, {"--user", "disable", name + ".timer"}, reload},
             QString::fromUtf8("The service manager could not start the schedule\u2019s timer.")},
        };
        // With no config folder beforehand the install must take back even that one. With an empty
        // one beforehand it must leave the folder and everything it added below it must be gone.
        for (const bool configExisted : {false, true}) {
            for (const auto& c : cases) {
                // Each case needs its own empty folder, as leftovers of one failure would hide or
                // imitate those of the next.
                init();
                const QString config = temporary->path() + "/config";
                if (configExisted) QVERIFY(QDir().mkpath(config));
                FakeSystemctl systemctl;
                // Only this verb fails, and the fake still answers 0 to the rest, including the
                // "disable" and second "daemon-reload" that follow a failed "enable".
                systemctl.statusOf[c.failingVerb] = c.status;
                const Launchctl launchctl(systemctl.runner(), units());
                const Installation installed = launchctl.install(agent(AutoScan::Schedule::daily));
                QVERIFY2(!installed, c.what);
                QCOMPARE(installed.failure, c.failure);
                QCOMPARE(systemctl.argumentLists(), c.calls);
                QCOMPARE(QFileInfo::exists(config), configExisted);
                // Hidden entries count too, so a leftover temporary file with a leading dot would
                // also be noticed.
                if (configExisted) QVERIFY2(QDir(config).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), c.what);
            }
        }

        // A folder that cannot be made is named, with the home written as "~", and the folders
        // made on the way to it go again.
        init();
        const QString home = temporary->path() + "/home";
        QVERIFY(QDir().mkpath(home));
        const QByteArray savedHome = qgetenv("HOME");
        // The messages shorten paths below HOME to "~", so it must name this folder while the
        // install runs.
        qputenv("HOME", QFile::encodeName(home));
        QVERIFY(QDir().mkpath(home + "/.config"));
        // An ordinary file where the install needs a folder, so making ".config/systemd/user"
        // fails halfway down.
        QFile blocker(home + "/.config/systemd");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FakeSystemctl blocked;
        const Installation refusedFolder =
            Launchctl(blocked.runner(), home + "/.config/systemd/user").install(agent(AutoScan::Schedule::daily));
        // Put back before the results are checked, because a failing check returns from the test
        // immediately.
        qputenv("HOME", savedHome);
        QVERIFY(!refusedFolder);
        QCOMPARE(refusedFolder.failure, "The folder ~/.config/systemd/user could not be made: ~/.config/systemd is not a folder.");
        // The file in the way is still there and nothing was added beside it.
        QCOMPARE(QDir(home + "/.config").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"systemd"});
        // The manager was asked first, but nothing was reloaded or enabled once the folder failed.
        QCOMPARE(blocked.argumentLists(), (QList<QStringList>{manager}));

        // A program path systemd would refuse is not installed at all.
        FakeSystemctl refused;
        // The backslash makes execProgram give no value. This is decided before any systemctl
        // call, unlike the folder failure above, so the list of calls stays empty.
        const Installation refusedPath = Launchctl(refused.runner(), units()).install(agent(AutoScan::Schedule::daily, "/a\\b/z"));
        QVERIFY(!refusedPath);
        QCOMPARE(refusedPath.failure, "systemd cannot run the program from where it is.");
        QVERIFY(refused.calls.empty());
        QVERIFY(!QFile::exists(units() + "/" + name + ".service"));
        FakeSystemctl systemctl;
        const Launchctl launchctl(systemctl.runner(), units());
        // An empty definition has no units and is refused equally early, before systemctl is run.
        QVERIFY(!launchctl.install(QByteArray()));
        QVERIFY(systemctl.calls.empty());
    }

    // The unit files are written as every file below the home: a link planted at any level is
    // never followed (one in a file's place is replaced, one on the way refuses the install),
    // nothing is written where it leads, and a home that does not exist is not made.
    void unitFilesAreWrittenWithoutFollowingLinks() {
        // The first two rows plant the link where a unit file belongs, and that install succeeds.
        // The others plant it where a folder belongs, at each of the three levels, and that
        // install fails.
        const struct {
            const char* what;
            QString planted; // below the home, a link to "outside" (or to nothing)
            bool dangling;
            QString failure; // empty: installed
        } cases[] = {
            {"the timer file", ".config/systemd/user/" + name + ".timer", false, {}},
            {"a dangling service file", ".config/systemd/user/" + name + ".service", true, {}},
            {"the unit folder", ".config/systemd/user", false, "~/.config/systemd/user is a symbolic link"},
            {"a dangling unit folder", ".config/systemd/user", true, "~/.config/systemd/user is a symbolic link"},
            {"the systemd folder", ".config/systemd", false, "~/.config/systemd is a symbolic link"},
            {"the configuration folder", ".config", false, "~/.config is a symbolic link"},
        };
        const QByteArray savedHome = qgetenv("HOME");
        for (const auto& c : cases) {
            init();
            const QString home = temporary->path() + "/home", planted = home + "/" + c.planted;
            const LinkOutOfHome link(temporary->path() + "/outside", "root-only");
            using Leads = LinkOutOfHome::Leads;
            // A dangling row links to nothing whatever its place. Of the others, only the path
            // ending in "timer" stands for a file, so it links to a file, and the folder rows link
            // to a folder.
            QVERIFY(link.plant(planted, c.dangling ? Leads::toNothing
                                        : c.planted.endsWith("timer") ? Leads::toTheirFile
                                                                      : Leads::toTheirFolder));
            qputenv("HOME", QFile::encodeName(home));
            FakeSystemctl systemctl;
            const Installation installed =
                Launchctl(systemctl.runner(), home + "/.config/systemd/user").install(agent(AutoScan::Schedule::daily));
            qputenv("HOME", savedHome);
            // Checked for every row before the outcomes part ways: whether the install succeeded
            // or not, what lies outside must be unchanged.
            QCOMPARE(link.outsideNow(), QStringList{"root-only: theirs"});
            if (c.failure.isEmpty()) {
                QVERIFY2(installed, qPrintable(installed.failure));
                // A successful install leaves a regular file under that name, and the next check
                // reads the unit text from it.
                QVERIFY2(!QFileInfo(planted).isSymLink(), c.what);
                QVERIFY(readText(planted).startsWith("[Unit]"));
                continue;
            }
            QVERIFY2(!installed, c.what);
            // The reason names the level at which the link was met, not the folder asked for. For
            // a link at ".config" the message ends in "~/.config is a symbolic link."
            QCOMPARE(installed.failure, "The folder ~/.config/systemd/user could not be made: " + c.failure + ".");
            // A refused install leaves the link as it found it.
            QVERIFY2(QFileInfo(planted).isSymLink(), c.what);
        }

        init();
        // The parent of this home is missing as well, so the last check can tell that not even the
        // first folder on the way was made.
        const QString gone = temporary->path() + "/gone/home";
        qputenv("HOME", QFile::encodeName(gone));
        FakeSystemctl systemctl;
        const Installation homeless = Launchctl(systemctl.runner(), gone + "/.config/systemd/user").install(agent(AutoScan::Schedule::daily));
        qputenv("HOME", savedHome);
        QVERIFY(!homeless);
        // Here the home is written out in full, since "~ does not exist" would not tell which
        // folder is meant.
        QCOMPARE(homeless.failure, "The folder ~/.config/systemd/user could not be made: " + gone + " does not exist.");
        QVERIFY(!QFileInfo::exists(temporary->path() + "/gone"));
    }

    // A root shell that kept a user's home: the folders and unit files it makes there are the
    // user's, so the user's own settings and schedules can still be saved.
    void asRootWhatTheInstallMakesIsTheHomesOwners() {
        if (::geteuid() != 0) QSKIP("only root can give a file away");
        const QString home = temporary->path() + "/home";
        QVERIFY(QDir().mkpath(home));
        // Gives the home to an owner other than root, so that files left with root as owner can be
        // told apart below.
        QVERIFY(::chown(QFile::encodeName(home).constData(), 65534, 65534) == 0);
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home));
        FakeSystemctl systemctl;
        const Installation installed =
            Launchctl(systemctl.runner(), home + "/.config/systemd/user").install(agent(AutoScan::Schedule::daily));
        qputenv("HOME", savedHome);
        QVERIFY2(installed, qPrintable(installed.failure));
        for (const QString& made : QStringList{".config", ".config/systemd", ".config/systemd/user", ".config/systemd/user/" + name + ".timer",
                                    ".config/systemd/user/" + name + ".service"}) {
            struct stat status {};
            // Looks at the entry itself and would not follow a link, so the owner read is that of
            // what the install made.
            QVERIFY2(::lstat(QFile::encodeName(home + "/" + made).constData(), &status) == 0, qPrintable(made));
            QVERIFY2(status.st_uid == 65534 && status.st_gid == 65534, qPrintable(made));
        }
    }

    // The real systemctl on a desktop whose user has no service manager running: the reason is
    // the one the user reads, and no folder is left behind.
    void withoutAUserServiceManagerNothingIsMade() {
        // Looks only in the system folders, so a systemctl elsewhere on the PATH does not count.
        if (QStandardPaths::findExecutable("systemctl", {"/usr/bin", "/bin"}).isEmpty()) QSKIP("systemctl is not installed");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR"), savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QString runtime = temporary->path() + "/runtime";
        QVERIFY(QDir().mkpath(runtime));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime)); // no manager's socket in it
        // Points at a socket that does not exist, so the manager cannot be reached through a
        // running session bus either.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(runtime) + "/no-bus");
        // The real runner is used here, so this also shows that the failure of the real
        // "show-environment" leads to the same message as the fake's status 1.
        const Installation installed = Launchctl(Launchctl::processRunner(), units()).install(agent(AutoScan::Schedule::daily));
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
        QVERIFY(!installed);
        QCOMPARE(installed.failure, QString::fromUtf8("Your user\u2019s service manager (systemd) is not running."));
        QVERIFY(!QFileInfo::exists(temporary->path() + "/config"));
    }

    // These are the numbers the install decides by: 0 for success, the program's own status
    // otherwise, and -1 when there is no such program.
    void theProcessRunnerGivesExitStatuses() {
        const auto run = Launchctl::processRunner();
        QCOMPARE(run("true", {}), 0);
        QCOMPARE(run("false", {}), 1);
        // With "-c", sh takes the word after the script as its own name, so the extra argument
        // does not change the status. It shows that longer argument lists work.
        QCOMPARE(run("sh", {"-c", "exit 7", "ignored"}), 7);
        QCOMPARE(run("no-such-program-here", {}), -1);
    }

    void removingDisablesAndRemovesOnlyWhatIsInstalled() {
        FakeSystemctl systemctl;
        const Launchctl launchctl(systemctl.runner(), units());
        QVERIFY(!launchctl.remove(name)); // nothing loaded: fails harmlessly
        QVERIFY(systemctl.calls.empty());

        QVERIFY(launchctl.install(agent(AutoScan::Schedule::daily)));
        // Forgets the three calls of the install, so the comparison below sees only those of the
        // removal.
        systemctl.calls.clear();
        QVERIFY(launchctl.remove(name));
        // The timer is stopped and disabled before the reload. Both files must be gone afterwards,
        // but the test does not ask for the folder to go.
        QCOMPARE(systemctl.argumentLists(), (QList<QStringList>{{"--user", "disable", "--now", name + ".timer"},
                                                                {"--user", "daemon-reload"}}));
        QVERIFY(QDir(units()).entryList(QDir::Files).isEmpty());
    }

    // Whether the schedule still runs this program as told is read from the units themselves.
    void knowsWhetherExactlyThisScheduleIsInstalled() {
        FakeSystemctl systemctl;
        const Launchctl launchctl(systemctl.runner(), units());
        const QByteArray daily = agent(AutoScan::Schedule::daily);
        QVERIFY(!launchctl.isInstalled(daily));
        QVERIFY(launchctl.install(daily));
        QVERIFY(launchctl.isInstalled(daily));
        // The units on disk are for the daily schedule and the default path. A different schedule
        // or a different program path therefore counts as not installed, though the unit names are
        // the same.
        QVERIFY(!launchctl.isInstalled(agent(AutoScan::Schedule::weekly)));
        QVERIFY(!launchctl.isInstalled(agent(AutoScan::Schedule::daily, "/moved/bin/zelvane")));
        QVERIFY(!launchctl.isInstalled(QByteArray()));
        // The service file is still there, so this shows that one of the two files is not enough.
        QFile::remove(units() + "/" + name + ".timer");
        QVERIFY(!launchctl.isInstalled(daily));
    }
};

// Runs without a graphical application, so no display is needed.
QTEST_GUILESS_MAIN(LaunchctlTests)
#include "LaunchctlTests.moc"
