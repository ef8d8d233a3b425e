/*
 * Builds a small imitation of the process folder, with numbered entries holding "exe" links, and
 * checks which apps RunningApps::bundleIDs reports. An app counts when a numbered process runs a
 * program from inside its bundle.
 */
#include "Zelvane/Platform/RunningApps.h"

#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

using namespace zelvane;

class RunningAppsTests : public QObject {
    Q_OBJECT
private slots:
    void aProcessInsideABundleMakesItsAppRunning() {
        QTemporaryDir processes;
        QVERIFY(processes.isValid());
        const std::filesystem::path root = processes.path().toStdString();
        const struct {
            const char* entry;
            const char* executable; // empty: no exe link, as for a process we may not look into
        } table[] = {
            {"101", "/Applications/Editor.app/Contents/MacOS/Editor"},
            {"102", "/home/al/Applications/Notes.app/Contents/MacOS/helper"},
            {"103", "/Applications/Editor Pro.app/Contents/MacOS/Editor Pro"}, // a name sharing a prefix
            {"104", "/usr/bin/Idle.app"},
            {"105", ""},
            {"self", "/Applications/Idle.app/Contents/MacOS/Idle"}, // not a process number
        };
        for (const auto& row : table) {
            std::filesystem::create_directory(root / row.entry);
            // The targets need not exist: the link's text alone has to be enough.
            if (*row.executable) std::filesystem::create_symlink(row.executable, root / row.entry / "exe");
        }
        // The Notes path has a "." step and a trailing slash and must still match.
        // "/Applications/Editor" is only a textual prefix of process 101's program, so it must
        // not.
        const std::vector<AppInfo> apps{
            {"/Applications/Editor.app", "com.example.editor", "Editor", "1"},
            {"/home/al/Applications/./Notes.app/", "com.example.notes", "Notes", "1"},
            {"/Applications/Editor", "com.example.bare", "Bare", "1"},
            {"/Applications/Idle.app", "com.example.idle", "Idle", "1"},
        };
        const auto running = RunningApps::bundleIDs(apps, root.string());
        QCOMPARE(running, (std::unordered_set<std::string>{"com.example.editor", "com.example.notes"}));
        // A process folder that cannot be read gives an empty set, not an error.
        QVERIFY(RunningApps::bundleIDs(apps, (root / "missing").string()).empty());
    }
};

QTEST_GUILESS_MAIN(RunningAppsTests)
#include "RunningAppsTests.moc"
