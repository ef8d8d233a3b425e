#include "Zelvane/Services/SettingsText.h"

#include <QDataStream>
#include <QDateTime>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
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

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The least processor time of up to `runs` runs of `work`, stopping early at one within `enough`:
// what other work on the machine adds to a run, the least leaves out.
template <typename Work> double leastTime(Work work, int runs, double enough) {
    double least = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs && !(least < enough); ++run) {
        const double start = threadSeconds();
        work();
        least = std::min(least, threadSeconds() - start);
    }
    return least;
}

// `value` as the toolkit's data stream of `version` holds it, for a stored value: 4.0 in the
// form "@Variant", 5.6 in the form "@DateTime".
QByteArray streamed(const QVariant& value, QDataStream::Version version = QDataStream::Qt_4_0) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(version);
    stream << value;
    return bytes;
}

QByteArray dated(const QVariant& value) { return streamed(value, QDataStream::Qt_5_6); }

// A line giving `key` the value `bytes` stored in `form`, each byte escaped.
QByteArray storedLine(const char* key, const QByteArray& bytes, const QByteArray& form = "@Variant") {
    QByteArray line = key + ("=" + form + "(");
    for (const char byte : bytes) line += "\\x" + QByteArray::number(uchar(byte), 16);
    return line + ")\n";
}

QString shown(const QVariant& value) { return value.typeId() == QMetaType::QStringList ? value.toStringList().join("|") : value.toString(); }

} // namespace

class SettingsTextTests : public QObject {
    Q_OBJECT
    QTemporaryDir folder;

private slots:
    // What this writes, the toolkit reads back as it was given, and the other way round. Each
    // case has files of its own: the toolkit keeps what it read of a file and takes it again for
    // a file of the same size and time, and a file rewritten within one tick of the clock can
    // have both.
    void valuesReadBackAsTheToolkitWritesAndReadsThem() {
        int number = 0;
        for (const QVariant& value : values) {
            ++number;
            const QString theirsFile = folder.filePath(QString("theirs-%1.conf").arg(number));
            const QString oursFile = folder.filePath(QString("ours-%1.conf").arg(number));
            {
                QSettings settings(theirsFile, QSettings::IniFormat);
                settings.setValue("key", value);
            }
            const QByteArray theirs = contents(theirsFile);
            const QVariant readFromTheirs = SettingsText::read(theirs, {"key"}).value("key");

            const QByteArray ours = SettingsText::withValue({}, "key", value);
            QFile written(oursFile);
            QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::NewOnly));
            written.write(ours);
            written.close();
            const QVariant readFromOurs = QSettings(oursFile, QSettings::IniFormat).value("key");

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
            QCOMPARE(SettingsText::read(changed, {"soundsEnabled"}).value("soundsEnabled"), QVariant(QString("false")));
        }
    }

    // A stored value, of either form, is decoded only when it holds what its lengths claim, nests
    // no deeper than settings do and is of a type a setting can be; else it reads as no value.
    void storedValuesAreDecodedOnlyWhenTheyHoldWhatTheyClaim() {
        QVariant nested = QString("deepest");
        for (int level = 0; level < 20; ++level) nested = QVariantList{nested};
        const auto claiming = [](QByteArray bytes, qsizetype at, quint32 count) {
            for (int i = 0; i < 4; ++i) bytes[at + i] = char(count >> (24 - 8 * i));
            return bytes;
        };
        const QByteArray list = streamed(QStringList{"/a", "/b"});
        const QVariantList numbers{1.5f, QVariant::fromValue(5L), QString("x")};
        const struct {
            const char* name;
            QByteArray bytes;
            QVariant expected; // none when refused
            QByteArray form = "@Variant";
        } cases[] = {
            {"a number", streamed(7.5), 7.5},
            {"a flag", streamed(true), true},
            {"a list of strings", list, QStringList{"/a", "/b"}},
            {"a list of values", streamed(QVariantList{QString("/a"), QVariantList{1, QByteArray("b")}}),
             QVariantList{QString("/a"), QVariantList{1, QByteArray("b")}}},
            {"a number cut short", streamed(7.5).chopped(1), {}},
            {"a list claiming 4 G strings", claiming(list, 4, 0xffffffff), {}},
            {"a list claiming one string more", claiming(list, 4, 3), {}},
            {"a string of an odd length", claiming(streamed(QString("ab")), 4, 3), {}},
            {"lists nested twenty deep", streamed(nested), {}},
            {"a type no setting is", streamed(QRect(1, 2, 3, 4)), {}},
            {"a string claiming more bytes than it holds", claiming(streamed(QString("ab")), 4, 6), {}},
            {"a byte array claiming more bytes than it holds", claiming(streamed(QByteArray("ab")), 4, 6), {}},
            {"numbers of each width", streamed(numbers), numbers},
            // Version 5.6 follows each type with a flag saying whether the value is null.
            {"a dated number", dated(7.5), 7.5, "@DateTime"},
            {"dated numbers of each width", dated(numbers), numbers, "@DateTime"},
            {"a dated list claiming 4 G strings", claiming(dated(QStringList{"/a", "/b"}), 5, 0xffffffff), {}, "@DateTime"},
            {"dated lists nested twenty deep", dated(nested), {}, "@DateTime"},
            {"a date and time", dated(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)), {}, "@DateTime"},
        };
        for (const auto& c : cases) {
            const auto read = SettingsText::read("[General]\n" + storedLine("key", c.bytes, c.form), {"key"});
            QVERIFY2(read.contains("key"), c.name);
            QVERIFY2(read.value("key") == c.expected, c.name);
            QVERIFY2(read.value("key").typeId() == c.expected.typeId(), c.name);
        }
    }

    void onlyTheGeneralSectionIsRead() {
        const QByteArray text = "before=1\n[Other]\nafter=2\n[general]\nlater=3\nlater=4\n[%General]\ngroup=5\n"
                                "quoted=\"a \\\"b\\\" ; c\"\ncontinued=one\\\ntwo\nescaped%20key=6\n";
        const auto read = SettingsText::read(text, {"before", "after", "later", "group", "quoted"});
        QCOMPARE(read.value("before"), QVariant(QString("1")));
        QCOMPARE(read.value("later"), QVariant(QString("4")));
        QVERIFY(!read.contains("after"));
        QVERIFY(!read.contains("group"));
        QVERIFY(!read.contains("quoted"));
        const auto general = SettingsText::read("[General]\nquoted=\"a \\\"b\\\" ; c\"\ncontinued=one\\\ntwo\nescaped%20key=6\n",
                                                {"quoted", "continued", "escaped key"});
        QCOMPARE(general.value("quoted"), QVariant(QString("a \"b\" ; c")));
        QCOMPARE(general.value("continued"), QVariant(QString("onetwo")));
        QCOMPARE(general.value("escaped key"), QVariant(QString("6")));
    }

    // Files of every shape up to the largest settings file are read and changed in one pass:
    // four times the text costs about four times the work, where a reader that searches the rest
    // of the file for each line would take sixteen. Processor time of the reading thread, the
    // least of a few runs, compared between two sizes in one child: the machine's speed and load
    // cancel out. The child is stopped after a minute of processor time, so a reader that has
    // become quadratic fails instead of hanging the test. How fast the reading is, the settings
    // benchmark measures.
    void filesOfEveryShapeAreReadAndChangedInOnePass() {
        const struct {
            const char* name;
            QByteArray unit;
        } shapes[] = {{"bracket and name", "[a\n"},
                      {"bracket alone", "[\n"},
                      {"bracket and spaces", "[ general \n"},
                      {"the changed key between comments", "alertGrowthGB=1\n; a comment\n"}};
        for (const auto& shape : shapes) {
            const auto filled = [&](qsizetype size) {
                QByteArray text = "soundsEnabled=false\n";
                while (text.size() + shape.unit.size() < size) text += shape.unit;
                return text;
            };
            const QByteArray small = filled(256 * 1024), large = filled(1024 * 1024);
            const pid_t child = fork();
            if (child == 0) {
                const rlimit processorTime{60, 60};
                setrlimit(RLIMIT_CPU, &processorTime);
                bool right = true;
                const auto work = [&](const QByteArray& text) {
                    const QStringList keys{"soundsEnabled", "alertGrowthGB"};
                    const auto read = SettingsText::read(text, keys);
                    const auto changed = SettingsText::read(SettingsText::withValue(text, "alertGrowthGB", 7.0), keys);
                    right = right && read.value("soundsEnabled") == QVariant(QString("false")) &&
                            changed.value("alertGrowthGB") == QVariant(QString("7")) &&
                            changed.value("soundsEnabled") == QVariant(QString("false"));
                };
                const double smallTime = leastTime([&] { work(small); }, 5, 0);
                // Runs of the large text until one stays within the bound, which a quadratic
                // reader never does.
                const double largeTime = leastTime([&] { work(large); }, 3, smallTime * 9);
                if (!(largeTime < smallTime * 9))
                    std::fprintf(stderr, "%s: %.2f ms for a quarter of the text, %.2f ms for all of it\n", shape.name,
                                 smallTime * 1e3, largeTime * 1e3);
                _exit(!right ? 1 : largeTime < smallTime * 9 ? 0 : 2);
            }
            QVERIFY(child > 0);
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY2(WIFEXITED(status), shape.name); // not stopped for its processor time
            QVERIFY2(WEXITSTATUS(status) != 1, shape.name);
            QVERIFY2(WEXITSTATUS(status) == 0, (shape.name + QByteArray(": four times the text took nine times the work or more")).constData());
        }
    }
};

QTEST_GUILESS_MAIN(SettingsTextTests)
#include "SettingsTextTests.moc"
