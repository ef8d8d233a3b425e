#include "Zelvane/Services/SettingsText.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelvane;

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Values as the settings hold them: flags, numbers, the schedule's words and folder paths, with
// every character the file's form must escape or quote.
const QVariant values[] = {
    true,
    false,
    17.5,
    1'734'451'234.567891,
    1e300,
    QString("weekly"),
    QString(),
    QString(" leading and trailing "),
    QString("a;b,c=d"),
    QString("quote \" and backslash \\"),
    QString("@at the start"),
    QString("@@twice"),
    QString("tab\tline\nbreak\rreturn"),
    QString("control \x01" "beef then hex"),
    QString("nul ") + QChar(0) + QString("1 after"),
    QString::fromUtf8("/home/\xc3\xbc x/\xf0\x9f\x90\xa2 turtle"),
    QStringList(),
    QStringList{"/only"},
    QStringList{"/a", "/b c"},
    QStringList{"/with, comma", " spaced ", "", "@odd", "\"quoted\""},
};

QString shown(const QVariant& value) { return value.typeId() == QMetaType::QStringList ? value.toStringList().join("|") : value.toString(); }

} // namespace

class SettingsTextTests : public QObject {
    Q_OBJECT
    QTemporaryDir folder;
    QString file() const { return folder.filePath("Zelvane.conf"); }

private slots:
    // What this writes, the toolkit reads back as it was given, and the other way round.
    void valuesReadBackAsTheToolkitWritesAndReadsThem() {
        for (const QVariant& value : values) {
            QFile::remove(file());
            {
                QSettings settings(file(), QSettings::IniFormat);
                settings.setValue("key", value);
            }
            const QByteArray theirs = contents(file());
            const QVariant readFromTheirs = SettingsText::read(theirs).value("key");

            const QByteArray ours = SettingsText::withValue({}, "key", value);
            QFile written(file());
            QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
            written.write(ours);
            written.close();
            const QVariant readFromOurs = QSettings(file(), QSettings::IniFormat).value("key");

            const QString name = shown(value) + "  theirs: " + theirs + "  ours: " + ours;
            // The text form gives numbers and flags back as text, for both readers alike.
            QVERIFY2(shown(readFromTheirs) == shown(value), qPrintable(name));
            QVERIFY2(readFromOurs == readFromTheirs, qPrintable(name));
            QVERIFY2(readFromOurs.typeId() == readFromTheirs.typeId(), qPrintable(name));
        }
    }

    // A change rewrites the key's own line and leaves the rest of the file as it was.
    void aChangeKeepsEveryOtherLine() {
        const struct {
            QByteArray before;
            QByteArray after;
        } cases[] = {
            {"", "[General]\nsoundsEnabled=false\n"},
            {"[General]\nalertGrowth=true\nsoundsEnabled=true\n", "[General]\nalertGrowth=true\nsoundsEnabled=false\n"},
            {"[General]\nalertGrowth=true\n", "[General]\nsoundsEnabled=false\nalertGrowth=true\n"},
            {"; mine\n[General]\r\nsoundsEnabled = yes ; why\r\n\r\n[Other]\nsoundsEnabled=1\n",
             "; mine\n[General]\r\nsoundsEnabled=false; why\r\n\r\n[Other]\nsoundsEnabled=1\n"},
            {"[Other]\nx=1\n", "[General]\nsoundsEnabled=false\n\n[Other]\nx=1\n"},
            {"soundsEnabled=1\nsoundsEnabled=2\n[Other]\n", "soundsEnabled=false\n\n[Other]\n"},
        };
        for (const auto& c : cases) {
            const QByteArray changed = SettingsText::withValue(c.before, "soundsEnabled", false);
            QCOMPARE(changed, c.after);
            QCOMPARE(SettingsText::read(changed).value("soundsEnabled"), QVariant(QString("false")));
        }
    }

    void onlyTheGeneralSectionIsRead() {
        const QByteArray text = "before=1\n[Other]\nafter=2\n[general]\nlater=3\nlater=4\n[%General]\ngroup=5\n"
                                "quoted=\"a \\\"b\\\" ; c\"\ncontinued=one\\\ntwo\nescaped%20key=6\n";
        const auto read = SettingsText::read(text);
        QCOMPARE(read.value("before"), QVariant(QString("1")));
        QCOMPARE(read.value("later"), QVariant(QString("4")));
        QVERIFY(!read.contains("after"));
        QVERIFY(!read.contains("group"));
        QVERIFY(!read.contains("quoted"));
        const auto general = SettingsText::read("[General]\nquoted=\"a \\\"b\\\" ; c\"\ncontinued=one\\\ntwo\nescaped%20key=6\n");
        QCOMPARE(general.value("quoted"), QVariant(QString("a \"b\" ; c")));
        QCOMPARE(general.value("continued"), QVariant(QString("onetwo")));
        QCOMPARE(general.value("escaped key"), QVariant(QString("6")));
    }

    // Files just short of the largest settings file, of sections opened and never closed, read
    // and changed with the right values. Each is read in a child given 10 seconds of processor
    // time, a hundred times what one pass needs even here under the sanitizers: a reader that
    // searches the rest of the file for each line is stopped instead of hanging the test. How
    // fast the reading is, the settings benchmark measures.
    void filesOfOpenSectionsAreReadInOnePass() {
        const struct {
            const char* name;
            QByteArray unit;
        } shapes[] = {{"bracket and name", "[a\n"}, {"bracket alone", "[\n"}, {"bracket and spaces", "[ general \n"}};
        for (const auto& shape : shapes) {
            QByteArray text = "soundsEnabled=false\n";
            while (text.size() + shape.unit.size() < 1024 * 1024) text += shape.unit;
            const pid_t child = fork();
            if (child == 0) {
                const rlimit processorTime{10, 10};
                setrlimit(RLIMIT_CPU, &processorTime);
                const auto read = SettingsText::read(text);
                const auto changed = SettingsText::read(SettingsText::withValue(text, "alertGrowthGB", 7.0));
                _exit(read.value("soundsEnabled") == QVariant(QString("false")) && read.size() == 1 &&
                              changed.value("alertGrowthGB") == QVariant(QString("7")) && changed.size() == 2
                          ? 0
                          : 1);
            }
            QVERIFY(child > 0);
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY2(WIFEXITED(status), shape.name); // not stopped for its processor time
            QVERIFY2(WEXITSTATUS(status) == 0, shape.name);
        }
    }
};

QTEST_GUILESS_MAIN(SettingsTextTests)
#include "SettingsTextTests.moc"
