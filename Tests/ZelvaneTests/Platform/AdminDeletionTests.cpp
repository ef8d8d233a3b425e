/*
 * Drives AdminDeletion through a child process against real files in a temporary environment, and
 * compares both the reported results and what is left on disk. A test installs its elevation
 * through Admin::setElevation, builds its targets, and may then change the disk before runAndWait
 * turns the callback of AdminDeletion::run into a return value. The elevation is state shared
 * through Admin, so cleanup resets it after each test, while the executable override is set once
 * for the whole run.
 */
#include "Zelvane/Platform/Admin.h"
#include "Zelvane/Platform/AdminDeletion.h"

#include "Fixtures/AppFixtures.h"
#include "Fixtures/QtTestEnvironment.h"

#include <QtTest>

#include <cstdio>

using namespace zelvane;
using namespace zelvane::fixtures;

class AdminDeletionTests : public QObject {
    Q_OBJECT
    QtTestEnvironment environment;

    // Gives back an empty vector if no answer comes within 20 seconds, so callers compare the size
    // before they index into the results.
    std::vector<DeletionRequest::Result> runAndWait(const std::vector<DeletionRequest::Target>& targets) {
        std::optional<std::vector<DeletionRequest::Result>> answer;
        AdminDeletion::run(targets, "prompt", [&](const std::vector<DeletionRequest::Result>& results) { answer = results; });
        // The lambda is there because a failing QTRY_VERIFY executes a bare return, which would
        // not compile in a function that returns a vector. The failure is still recorded, and
        // control goes on to the next line.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 20000); }();
        return answer.value_or(std::vector<DeletionRequest::Result>{});
    }

private slots:
    void initTestCase() { Admin::setExecutableOverride(ZELVANE_EXECUTABLE); }
    void cleanup() { Admin::resetElevation(); }

    void rootDeletesOnlyWhatIsStillWhatTheUserConfirmed() {
        Admin::setElevation(plainShell());
        const QString base = environment.path("items");
        QVERIFY(writeFile(base + "/plain.txt", 10));
        QVERIFY(writeFile(base + "/tree/a/b/deep.bin", 1000));
        QVERIFY(writeFile(base + "/replaced.txt", 10));
        QVERIFY(writeFile(base + "/folder/inside.txt", 10));
        QVERIFY(writeFile(base + "/elsewhere/inside.txt", 10));
        std::vector<DeletionRequest::Target> targets;
        // The order fixes the indexes checked below: 0 is a plain file, 1 a whole tree, 2 the file
        // that gets replaced, 3 the file reached through a swapped folder and 4 a path that never
        // existed.
        for (const char* name : {"plain.txt", "tree", "replaced.txt", "folder/inside.txt", "never-there"}) {
            const std::string path = (base + "/" + name).toStdString();
            // If target yields no value, the path still goes in with the made-up pair {1, 1}, so
            // that results keep one entry per name.
            targets.push_back(AdminDeletion::target(path).value_or(DeletionRequest::Target{path, {1, 1}}));
        }
        // After the confirmation: one file is replaced by another of the same name, and a
        // folder on the way becomes a link to a folder with a file of the same name.
        // (made before the first goes, so it cannot get the first one's inode)
        QVERIFY(writeFile(base + "/replacement", 20));
        // The C function replaces an existing destination, which QFile::rename refuses to do.
        QCOMPARE(::rename(QFile::encodeName(base + "/replacement").constData(),
                          QFile::encodeName(base + "/replaced.txt").constData()), 0);
        QVERIFY(QDir(base).rename("folder", "folder.moved"));
        QVERIFY(QFile::link(base + "/elsewhere", base + "/folder"));

        const auto results = runAndWait(targets);
        QCOMPARE(results.size(), targets.size());
        QVERIFY(results[0].deleted);
        QVERIFY(results[1].deleted);
        QVERIFY(!QFile::exists(base + "/plain.txt"));
        QVERIFY(!QFileInfo::exists(base + "/tree"));
        QVERIFY(!results[2].deleted);
        // 20 bytes is the size of the replacement; the confirmed file had 10.
        QCOMPARE(QFileInfo(base + "/replaced.txt").size(), 20);
        QVERIFY(!results[3].deleted);
        // The path of target 3 now leads here through the link, so this file and the moved
        // original must both survive.
        QVERIFY(QFile::exists(base + "/elsewhere/inside.txt"));
        QVERIFY(QFile::exists(base + "/folder.moved/inside.txt"));
        // Nothing was there: gone, not a failure to report.
        QVERIFY(!results[4].deleted);
        QVERIFY(results[4].gone);
    }

    // A run that never reached the items deletes nothing, and says why in the words it had.
    void aRunThatNeverAnswersDeletesNothingAndSaysWhy_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("reason");
        QTest::newRow("prompt dismissed") << "exit 126" << "The administrator prompt was dismissed";
        // The output has two lines of text with a blank one between, and the expected reason is
        // the first line alone.
        QTest::newRow("password refused")
            << "printf 'Error executing command as another user: Not authorized\\n\\nThis incident has been reported.\\n'; exit 127"
            << "Error executing command as another user: Not authorized";
        QTest::newRow("not a word") << "exit 1" << "The deletion stopped without saying why";
    }
    void aRunThatNeverAnswersDeletesNothingAndSaysWhy() {
        QFETCH(QString, script);
        QFETCH(QString, reason);
        // Both arguments are ignored, so the row's script runs instead of the deletion. The last
        // value, 126, is the exit status that counts as a dismissed prompt: the first row matches
        // it, 127 and 1 do not.
        Admin::setElevation({"/bin/sh", [script](const QString&, const QString&) { return QStringList{"-c", script}; }, 126});
        const QString path = environment.path("kept.txt");
        QVERIFY(writeFile(path, 10));
        const auto results = runAndWait({*AdminDeletion::target(path.toStdString())});
        QCOMPARE(results.size(), std::size_t(1));
        QVERIFY(!results[0].deleted);
        QCOMPARE(QString::fromStdString(results[0].reason), reason);
        QVERIFY(QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(AdminDeletionTests)
#include "AdminDeletionTests.moc"
