/*
 * Checks how a SoundPlayer turns sounds into wave files in a folder, and when it hands them to its
 * output, without playing anything aloud. A Rig joins a player to a chosen folder, a clock the
 * test moves by hand and a Recorder that notes the load and play calls. Tests play sounds through
 * it, then compare the recorded names and the files on disk, with small helpers decoding the
 * bytes. They share one home fixture, so they work in separate folders below it, and the settings
 * are cleared before each test. Where HOME is pointed elsewhere, it is put back once the player is
 * gone.
 */
#include "Fixtures/LinkOutOfHome.h"
#include "Fixtures/QtTestEnvironment.h"
#include "Zelvane/Services/Settings.h"
#include "Zelvane/Services/SoundPlayer.h"

#include <QSettings>
#include <QtTest>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvane;
using zelvane::fixtures::LinkOutOfHome;
using Sound = SoundPlayer::Sound;

namespace {

// Records what the player hands over instead of playing it.
struct Recorder final : SoundPlayer::Output {
    // Names of the load attempts in order, refused ones included, so a retry shows up as a
    // repeated name.
    QStringList loads;
    QStringList plays;
    // When true, load reports failure, and the player is then expected not to call play.
    bool refuse = false;
    bool load(const Sound& sound, const QString&) override {
        loads << sound.name();
        return !refuse;
    }
    void play(const Sound& sound) override { plays << sound.name(); }
};

// A player with its surroundings under the test's control. The clock callback holds the address of
// this Rig, so a Rig must stay where it was built and not be copied or moved.
struct Rig {
    QString folder;
    // Owned by the player's options once the constructor has run; this raw pointer is only for
    // looking at the records while the player lives.
    Recorder* recorder = new Recorder;
    double clock = 100.0;
    // Declared last because its initializer reads folder, recorder and this, so the others must
    // already be set. It is also destroyed first, while the clock it reads still exists.
    SoundPlayer player;

    explicit Rig(QString where)
        : folder(where), player([&] {
              SoundPlayer::Options options;
              options.folder = folder;
              options.output.reset(recorder);
              options.now = [this] { return clock; };
              return options;
          }()) {}
};

// Reads four little-endian bytes at any offset. The copy avoids an unaligned access, and nothing
// checks the range, so the caller must know that at + 4 bytes are there.
quint32 u32(const QByteArray& b, int at) {
    quint32 v;
    std::memcpy(&v, b.constData() + at, 4);
    return qFromLittleEndian(v);
}
quint16 u16(const QByteArray& b, int at) {
    quint16 v;
    std::memcpy(&v, b.constData() + at, 2);
    return qFromLittleEndian(v);
}
// Samples follow the 44-byte header, two bytes each: index 10 is read at 44 + 20 = 64.
qint16 sampleAt(const QByteArray& b, qsizetype index) { return static_cast<qint16>(u16(b, 44 + int(index) * 2)); }

} // namespace

class SoundPlayerTests : public QObject {
    Q_OBJECT
    zelvane::fixtures::QtTestEnvironment home;

private slots:
    // Qt Test runs this before each test function. Without it the soundsEnabled value stored by
    // one test would carry over to the next; the tests that expect sounds rely on an unset value
    // counting as on.
    void init() { QSettings(Settings::filePath(), QSettings::NativeFormat).clear(); }

    void everySoundIsWrittenAsACanonicalWaveFile() {
        // At 44,100 samples a second the counts are lengths: 52,920 is 1.2 s, 8,820 is 0.2 s and
        // 3,969 is 0.09 s. A negative tick keeps its sign in the file name, hence the double dash.
        const struct {
            Sound sound;
            const char* file;
            quint32 samples;
        } cases[] = {
            {Sound::scanComplete(), "chime.wav", 52'920}, {Sound::collect(), "drop.wav", 8'820},
            {Sound::deletion(), "sweep.wav", 26'460},     {Sound::refused(), "refuse.wav", 24'255},
            {Sound::tick(-1), "tick--1.wav", 3'969},      {Sound::tick(0), "tick-0.wav", 3'969},
            {Sound::tick(3), "tick-3.wav", 3'969},        {Sound::tick(7), "tick-7.wav", 3'969},
            {Sound::tick(12), "tick-12.wav", 3'969},
        };
        const QString folder = home.path("sounds");
        Rig rig(folder);
        for (const auto& c : cases) {
            rig.clock += 1; // ticks far enough apart to all play
            rig.player.play(c.sound);
            QFile file(folder + "/" + c.file);
            QVERIFY2(file.open(QIODevice::ReadOnly), c.file);
            const QByteArray bytes = file.readAll();
            QCOMPARE(bytes.size(), qsizetype(44 + 2 * c.samples));
            QCOMPARE(bytes.left(4), QByteArray("RIFF"));
            // The RIFF size leaves out the first eight bytes of the file, so it is 44 - 8 = 36
            // plus the sample bytes.
            QCOMPARE(u32(bytes, 4), 36 + 2 * c.samples);
            QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
            QCOMPARE(u32(bytes, 16), 16u);
            QCOMPARE(u16(bytes, 20), 1);      // integer PCM
            QCOMPARE(u16(bytes, 22), 1);      // one channel
            QCOMPARE(u32(bytes, 24), 44'100u);
            // Bytes per second: 44,100 samples of two bytes. The next two fields are the bytes per
            // frame and the bits per sample, and must agree with it.
            QCOMPARE(u32(bytes, 28), 88'200u);
            QCOMPARE(u16(bytes, 32), 2);
            QCOMPARE(u16(bytes, 34), 16);
            QCOMPARE(bytes.mid(36, 4), QByteArray("data"));
            QCOMPARE(u32(bytes, 40), 2 * c.samples);
            // Both ends sit at zero, so the wave has no jump where it starts or stops.
            QCOMPARE(sampleAt(bytes, 0), 0);
            QCOMPARE(sampleAt(bytes, c.samples - 1), 0);
            // Audible, and never the one value the encoding leaves out.
            qint16 loudest = 0;
            for (quint32 i = 0; i < c.samples; ++i) {
                const qint16 s = sampleAt(bytes, i);
                // Has to come before the next line: the absolute value of -32,768 is 32,768, which
                // does not fit a qint16.
                QVERIFY(s != -32'768);
                loudest = std::max<qint16>(loudest, static_cast<qint16>(std::abs(s)));
            }
            QVERIFY2(loudest > 1'000, c.file);
        }
        QCOMPARE(QFileInfo(folder + "/chime.wav").size(), 105'884);
    }

    // Samples are limited to the range -1 to 1, scaled by 32,767 and cut toward zero. So 2.5 gives
    // 32,767, 0.5 gives 16,383 from 16,383.5, and 0.99999 gives 32,766 from about 32,766.7. NaN
    // has no place in the range and becomes silence.
    void encodingClipsTruncatesAndSilencesNaN() {
        const std::vector<float> samples{0.0f, 1.0f, 2.5f, -1.0f, -7.0f, 0.5f, -0.5f, 0.99999f,
                                         std::numeric_limits<float>::quiet_NaN()};
        const QByteArray bytes = SoundPlayer::wave(samples);
        const qint16 expected[] = {0, 32'767, 32'767, -32'767, -32'767, 16'383, -16'383, 32'766, 0};
        QCOMPARE(bytes.size(), qsizetype(44 + 2 * samples.size()));
        for (std::size_t i = 0; i < samples.size(); ++i) QCOMPARE(sampleAt(bytes, qsizetype(i)), expected[i]);
    }

    void ticksShareAPitchAboveTheTableButNotAFile() {
        QCOMPARE(SoundPlayer::samples(Sound::tick(7)), SoundPlayer::samples(Sound::tick(12)));
        QCOMPARE(SoundPlayer::samples(Sound::tick(-3)), SoundPlayer::samples(Sound::tick(0)));
        QVERIFY(SoundPlayer::samples(Sound::tick(1)) != SoundPlayer::samples(Sound::tick(0)));
        // Equality goes by the tick's number, not by how it sounds, in line with the separate
        // files below.
        QVERIFY(!(Sound::tick(7) == Sound::tick(12)));

        Rig rig(home.path("ticks"));
        rig.player.play(Sound::tick(7));
        // Moves past the tick interval; otherwise the second tick would be dropped and never
        // loaded.
        rig.clock += 1;
        rig.player.play(Sound::tick(12));
        QCOMPARE(rig.recorder->loads, QStringList({"tick-7", "tick-12"}));
    }

    void ticksCloserThanTheIntervalAreDropped() {
        Rig rig(home.path("throttle"));
        // The steps place the interval between 0.08 and 0.09. The tick at 100.09 plays because it
        // is 0.09 after the one at 100.0; had the dropped tick at 100.05 restarted the wait, it
        // would be only 0.04. The interval is shared between tick numbers, as tick 2 is held back
        // by tick 1.
        const struct {
            double at;
            Sound sound;
            bool plays;
        } steps[] = {
            {100.0, Sound::tick(1), true},
            {100.05, Sound::tick(1), false},      // too soon, and the next is measured from the first
            {100.09, Sound::tick(1), true},
            {100.10, Sound::scanComplete(), true}, // other sounds are never held back
            {100.10, Sound::collect(), true},
            {100.17, Sound::tick(2), false},       // 0.08 after the last tick that played
            {100.18, Sound::tick(2), true},
        };
        int played = 0;
        for (const auto& step : steps) {
            rig.clock = step.at;
            rig.player.play(step.sound);
            // The recorder's list keeps growing, so what this step played is the difference from
            // the count before it.
            const int now = int(rig.recorder->plays.size());
            QCOMPARE(now - played, step.plays ? 1 : 0);
            played = now;
        }
        // Each sound is prepared once and then reused.
        QCOMPARE(rig.recorder->loads, QStringList({"tick-1", "chime", "drop", "tick-2"}));
    }

    void silentPlayersWriteNothing() {
        {
            Settings::setValue(Settings::soundsEnabled, false);
            Rig rig(home.path("off"));
            rig.player.play(Sound::scanComplete());
            QVERIFY(!QFileInfo::exists(home.path("off")));
            QVERIFY(rig.recorder->loads.isEmpty());
        }
        {
            // Sounds are switched back on so that isSuppressed alone can account for the silence.
            Settings::setValue(Settings::soundsEnabled, true);
            Rig rig(home.path("suppressed"));
            rig.player.isSuppressed = true;
            rig.player.play(Sound::collect());
            QVERIFY(!QFileInfo::exists(home.path("suppressed")));
        }
        QVERIFY(SoundPlayer::shared().isSuppressed); // the test run sets ZELVANE_SILENT
        QCOMPARE(SoundPlayer::defaultFolder(), home.path("cache/Zelvane/Sounds-1"));
    }

    // The player does not check or rewrite a file that is already there; it offers it to the
    // output as it stands. A refusal is not remembered, so two plays give two load attempts.
    void anExistingFileIsUsedAsItIsAndARefusedOneIsTriedAgain() {
        const QString folder = home.path("damaged");
        QDir().mkpath(folder);
        QFile damaged(folder + "/refuse.wav");
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("not a sound");
        damaged.close();

        Rig rig(folder);
        rig.recorder->refuse = true;
        rig.player.play(Sound::refused());
        rig.player.play(Sound::refused());
        QCOMPARE(rig.recorder->loads, QStringList({"refuse", "refuse"}));
        QVERIFY(rig.recorder->plays.isEmpty());
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        QCOMPARE(damaged.readAll(), QByteArray("not a sound"));
    }

    // The cache is written as every file below the home: a link planted in a sound's place is
    // replaced, never followed; one on the way leaves the player silent; nothing is written
    // where either leads, and a home that does not exist is not made.
    void theCacheIsWrittenWithoutFollowingLinks() {
        // The planted link is either the sound file itself, which can be replaced, or a folder on
        // the path to it, which must stop the write.
        const struct {
            const char* what;
            QString planted; // below the home, a link to "outside" (or to nothing)
            bool dangling;
            bool plays;
        } cases[] = {
            {"a sound's file", ".cache/Zelvane/Sounds-1/drop.wav", false, true},
            {"a dangling sound's file", ".cache/Zelvane/Sounds-1/drop.wav", true, true},
            {"the sounds' folder", ".cache/Zelvane/Sounds-1", false, false},
            {"a dangling sounds' folder", ".cache/Zelvane/Sounds-1", true, false},
            {"the program's folder", ".cache/Zelvane", false, false},
            {"the cache folder", ".cache", false, false},
        };
        const QByteArray savedHome = qgetenv("HOME");
        for (const auto& c : cases) {
            // The case's description serves as its folder name, so no case meets links or files
            // left by another.
            const QString root = home.path(QStringLiteral("links/") + c.what);
            const QString homeFolder = root + "/home", planted = homeFolder + "/" + c.planted;
            const LinkOutOfHome link(root + "/outside", "kept.wav");
            using Leads = LinkOutOfHome::Leads;
            QVERIFY(link.plant(planted, c.dangling ? Leads::toNothing
                                        : c.planted.endsWith(".wav") ? Leads::toTheirFile
                                                                     : Leads::toTheirFolder));
            // The player's folder lies below this HOME, which makes the planted link one below the
            // home. The variable belongs to the whole process, so it is restored after the inner
            // block has destroyed the player.
            qputenv("HOME", QFile::encodeName(homeFolder));
            {
                Rig rig(homeFolder + "/.cache/Zelvane/Sounds-1");
                rig.player.play(Sound::collect());
                QCOMPARE(rig.recorder->plays, c.plays ? QStringList{"drop"} : QStringList{});
            }
            qputenv("HOME", savedHome);
            // Holds for all the cases: the outside folder still has its one file with its old
            // content, and nothing was added, not even through a dangling link.
            QCOMPARE(link.outsideNow(), QStringList{"kept.wav: theirs"});
            // A sound that played has an ordinary file where the link was; a silent case leaves
            // the link in place.
            QCOMPARE(QFileInfo(planted).isSymLink(), !c.plays);
            // The collect sound in full: 44 + 2 * 8,820 bytes.
            if (c.plays) QCOMPARE(QFileInfo(planted).size(), 17'684);
        }

        const QString gone = home.path("gone/home");
        qputenv("HOME", QFile::encodeName(gone));
        {
            Rig rig(gone + "/.cache/Zelvane/Sounds-1");
            rig.player.play(Sound::collect());
            QVERIFY(rig.recorder->plays.isEmpty());
        }
        qputenv("HOME", savedHome);
        // Looks at the parent of the missing home, so making any part of the path would fail the
        // test.
        QVERIFY(!QFileInfo::exists(home.path("gone")));
    }

    // A root shell that kept a user's home: the cache it makes there is the user's.
    void asRootTheCacheMadeIsTheHomesOwners() {
        if (::geteuid() != 0) QSKIP("only root can give a file away");
        const QString theirs = home.path("theirs");
        QVERIFY(QDir().mkpath(theirs));
        // Only the home itself is given away here. What the player makes below it would belong to
        // root unless the player handed it over.
        QVERIFY(::chown(QFile::encodeName(theirs).constData(), 65534, 65534) == 0);
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(theirs));
        {
            Rig rig(theirs + "/.cache/Zelvane/Sounds-1");
            rig.player.play(Sound::collect());
            QCOMPARE(rig.recorder->plays, QStringList{"drop"});
        }
        qputenv("HOME", savedHome);
        // Each level is checked by itself, since the three folders and the file are created
        // separately and any of them could be left with root.
        for (const char* made : {".cache", ".cache/Zelvane", ".cache/Zelvane/Sounds-1", ".cache/Zelvane/Sounds-1/drop.wav"}) {
            struct stat status {};
            QVERIFY2(::lstat(QFile::encodeName(theirs + "/" + made).constData(), &status) == 0, made);
            QVERIFY2(status.st_uid == 65534 && status.st_gid == 65534, made);
        }
    }

    void aFolderThatCannotBeWrittenPlaysNothing() {
        // A file stands where the folder should be.
        QFile blocker(home.path("blocked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Rig rig(home.path("blocked"));
        rig.player.play(Sound::deletion());
        // The output is not even asked to load, since there is no file to give it.
        QVERIFY(rig.recorder->loads.isEmpty());
        QVERIFY(rig.recorder->plays.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SoundPlayerTests)
#include "SoundPlayerTests.moc"
