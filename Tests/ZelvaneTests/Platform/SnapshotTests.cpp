/*
 * Checks how Snapshot reads the listing printed by tmutil and which deletion commands it builds
 * from the names. The runner is passed in as a function, so the listing can be tested on a machine
 * without the tool.
 */
#include "Zelvane/Platform/Snapshot.h"

#include <QtTest>

using namespace zelvane;

class SnapshotTests : public QObject {
    Q_OBJECT
private slots:
    // Names are trimmed, and the heading, the blank line and the name without "com." in front are
    // dropped. The vertical tab ends its own string literal because the "c" that follows would
    // otherwise be read as part of the hex escape.
    void parsesIndentedLinesOfAnyLineEnd() {
        const QString output = "Snapshots for volume group containing disk /:\r\n"
                               "  com.apple.TimeMachine.2024-03-05-101530.local\r\n"
                               "\t \r\n"
                               "\tcom.apple.os.update-ABC123\x0b"
                               "com.apple.TimeMachine.nostamp.local   \n"
                               "not.a.snapshot\u2028com.x\n";
        const auto snapshots = Snapshot::parse(output);
        QStringList names;
        for (const auto& s : snapshots) names << s.name;
        QCOMPARE(names, (QStringList{"com.apple.TimeMachine.2024-03-05-101530.local", "com.apple.os.update-ABC123",
                                     "com.apple.TimeMachine.nostamp.local", "com.x"}));
    }

    // Only the stamp goes into the command. The last name holds two, and the first is used:
    // 2023-12-31-235959.
    void deletionCommandsOnlyForStampedTimeMachineNames() {
        const QList<Snapshot> snapshots{{"com.apple.os.update-ABC123"},
                                        {"com.apple.TimeMachine.2024-03-05-101530.local"},
                                        {"com.apple.TimeMachine.nostamp.local"},
                                        {"com.apple.TimeMachine.x-2023-12-31-235959-2024-01-01-000000"}};
        QCOMPARE(Snapshot::deletionCommands(snapshots),
                 (QStringList{"/usr/bin/tmutil deletelocalsnapshots 2024-03-05-101530",
                              "/usr/bin/tmutil deletelocalsnapshots 2023-12-31-235959"}));
        QCOMPARE(Snapshot::deletionCommands({}), QStringList());
    }

    void listAsksTheToolForTheVolume() {
        std::string program;
        std::vector<std::string> arguments;
        // Keeps what it was asked to run and answers with one line, so both the request and the
        // parsing are seen.
        const auto snapshots = Snapshot::list("/", [&](const std::string& p, const std::vector<std::string>& a) {
            program = p;
            arguments = a;
            return std::optional<std::string>("com.apple.TimeMachine.2024-01-02-030405.local\n");
        });
        QCOMPARE(program, std::string("/usr/bin/tmutil"));
        QVERIFY(arguments == (std::vector<std::string>{"listlocalsnapshots", "/"}));
        QCOMPARE(snapshots.size(), 1);

        // No value stands for a tool that could not be run, and gives an empty list.
        const auto none = [](const std::string&, const std::vector<std::string>&) { return std::optional<std::string>(); };
        QVERIFY(Snapshot::list("/", none).isEmpty());
    }

    void aMissingToolListsNothing() {
        // The real runner, on a machine without the tool.
        if (QFile::exists("/usr/bin/tmutil")) QSKIP("this machine has the tool");
        QVERIFY(Snapshot::list("/").isEmpty());
    }

};

QTEST_GUILESS_MAIN(SnapshotTests)
#include "SnapshotTests.moc"
