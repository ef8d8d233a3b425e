// Reads settings files of every shape just short of the largest size a settings file may have
// (a hand-edited file, a damaged one, a hostile one): the text alone, the whole read of the file
// as the window and "--auto-scan" make it, and one change written into it. Every settings file
// the program agrees to read must be read at once, well within a tenth of a second.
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

// `unit` repeated after `head` up to just below the limit.
QByteArray filled(const QByteArray& head, const QByteArray& unit) {
    QByteArray text = head;
    text.reserve(Settings::largestFile);
    while (text.size() + unit.size() < Settings::largestFile - 16) text += unit;
    return text;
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
    default: return {};
    }
}

const char* const names[] = {"everyday", "openSections", "closedSections", "oneKeyRepeated", "longList",
                             "unclosedQuote", "escapes", "oneLineOfBrackets", "escapedKeysAndComments"};

void labelled(benchmark::State& state, const QByteArray& text) {
    state.SetLabel(std::string(names[state.range(0)]) + " " + std::to_string(text.size()) + " B");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parseText(benchmark::State& state) {
    const QByteArray text = shape(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(SettingsText::read(text));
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

} // namespace

BENCHMARK(parseText)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);
BENCHMARK(readFile)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);
BENCHMARK(changeText)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
