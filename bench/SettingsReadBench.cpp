// Reads settings files of every shape just short of the largest size a settings file may have
// (a hand-edited file, a damaged one, a hostile one): the text alone, the whole read of the file
// as the window and "--auto-scan" make it, one change written into the text, and one change saved
// through the settings service. Every settings file the program agrees to read must be read and
// changed at once, well within a tenth of a second.
#include "Zelvane/Services/Settings.h"
#include "Zelvane/Services/SettingsText.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using namespace zelvane;

// `unit` repeated after `head` up to just below the limit, leaving room for a key to be added.
QByteArray filled(const QByteArray& head, const QByteArray& unit) {
    QByteArray text = head;
    text.reserve(Settings::largestFile);
    while (text.size() + unit.size() < Settings::largestFile - 64) text += unit;
    return text;
}

// Keys numbered from 1, each with `value`, after `head` up to just below the limit.
QByteArray numbered(const QByteArray& head, const QByteArray& value) {
    QByteArray text = head;
    text.reserve(Settings::largestFile);
    for (int i = 1;; ++i) {
        const QByteArray line = 'x' + QByteArray::number(i) + '=' + value + '\n';
        if (text.size() + line.size() >= Settings::largestFile - 64) return text;
        text += line;
    }
}

const QByteArray general = "[General]\nsoundsEnabled=false\nstarredFolders=/home/al/Projects, /home/al/Music\n";

QByteArray shape(int which) {
    switch (which) {
    case 0: return general + "alertGrowthGB=7\nautoScanLastRun=1766000000\n"; // an everyday file
    case 1: return filled(general, "[a\n");                         // sections opened and never closed
    case 2: return filled(general, "[Section]\nkey=value\n");        // sections closed
    case 3: return filled(general, "autoScanLastRun=1766000000\n");  // one key over and over
    case 4: return filled(general + "starredFolders=", "/home/al/a,"); // one list of many folders
    case 5: return filled(general + "key=\"", "a=b;c\n");            // a quote that never closes
    case 6: return filled(general + "key=", "\\x41\\\n");            // escapes and continued lines
    case 7: return filled(general, "[");                             // one line of brackets
    case 8: return filled(general, "%U00e9=\\0;c\n");                // escaped keys and comments
    // Stored values that each claim a list of millions of items in a few bytes.
    case 9: return numbered(general, "@Variant(\\0\\0\\0\\v\\0\\xff\\xff\\xff)");
    case 10: return filled(general + "starredFolders=", ",");         // one list of empty items
    case 11: return filled(general, "autoScanLastRun=1766000000\n; why\n"); // the changed key between comments
    default: return {};
    }
}

const char* const names[] = {"everyday", "openSections", "closedSections", "oneKeyRepeated", "longList",
                             "unclosedQuote", "escapes", "oneLineOfBrackets", "escapedKeysAndComments",
                             "claimedLengths", "commasInOneValue", "oneKeyBetweenComments"};

void labelled(benchmark::State& state, const QByteArray& text) {
    state.SetLabel(std::string(names[state.range(0)]) + " " + std::to_string(text.size()) + " B");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parseText(benchmark::State& state) {
    const QByteArray text = shape(int(state.range(0)));
    const QStringList keys = Settings::allKeys();
    for (auto _ : state) benchmark::DoNotOptimize(SettingsText::read(text, keys));
    labelled(state, text);
}

// The file read from disk through the settings service: two configuration folders of the same
// file, taken in turn, so each read is a first read.
void readFile(benchmark::State& state) {
    const QByteArray text = shape(int(state.range(0)));
    QTemporaryDir home;
    const QString folders[] = {home.path() + "/one", home.path() + "/two"};
    for (const QString& folder : folders) {
        QDir().mkpath(folder + "/Ombrell");
        QFile file(folder + "/Ombrell/Zelvane.conf");
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) state.SkipWithError("cannot write");
    }
    ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
    int turn = 0;
    for (auto _ : state) {
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(folders[turn++ % 2]).constData(), 1);
        benchmark::DoNotOptimize(Settings::value(Settings::soundsEnabled));
    }
    labelled(state, text);
}

// One change written into the text, as each save makes it.
void changeText(benchmark::State& state) {
    const QByteArray text = shape(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(SettingsText::withValue(text, "autoScanLastRun", 1766000001.0));
    labelled(state, text);
}

// One change saved through the settings service, as the settings window makes it: the file read
// when it has changed, the change written into it, and the file replaced. Each save starts from
// the file as it was, so each is a first read.
void saveFile(benchmark::State& state) {
    const QByteArray text = shape(int(state.range(0)));
    QTemporaryDir home;
    const QString folder = home.path() + "/config";
    const QString path = folder + "/Ombrell/Zelvane.conf";
    QDir().mkpath(folder + "/Ombrell");
    ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(folder).constData(), 1);
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) state.SkipWithError("cannot write");
        file.close();
        state.ResumeTiming();
        Settings::setValue(Settings::autoScanLastRun, 1766000001.0);
    }
    labelled(state, text);
}

} // namespace

BENCHMARK(parseText)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);
BENCHMARK(readFile)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);
BENCHMARK(changeText)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);
BENCHMARK(saveFile)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
