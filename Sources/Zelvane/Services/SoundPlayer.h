// Short audible feedback. Every sound is synthesized from a formula, written once as a 16-bit
// mono WAV file into the cache folder and played from there without blocking the caller.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace zelvane {

class SoundPlayer {
public:
    struct Sound {
        enum class Kind { tick, scanComplete, collect, deletion, refused };
        Kind kind = Kind::tick;
        int step = 0; // ticks only; every step has its own file, even where two sound alike

        static Sound tick(int step) { return {Kind::tick, step}; }
        static Sound scanComplete() { return {Kind::scanComplete, 0}; }
        static Sound collect() { return {Kind::collect, 0}; }
        static Sound deletion() { return {Kind::deletion, 0}; }
        static Sound refused() { return {Kind::refused, 0}; }

        // The file's name without ".wav": "tick-2", "chime", "drop", "sweep", "refuse".
        QString name() const;
        bool operator==(const Sound&) const = default;
    };

    // Where sounds go once they are written: the real one plays through QSoundEffect.
    class Output {
    public:
        virtual ~Output() = default;
        // Prepares a WAV file for playing; false when it cannot be used.
        virtual bool load(const Sound& sound, const QString& file) = 0;
        virtual void play(const Sound& sound) = 0;
    };

    struct Options {
        // Where the WAV files live: two names below the cache folder (CACHE/Zelvane/Sounds-1),
        // reached from the home when it lies there.
        QString folder;
        std::unique_ptr<Output> output;
        std::function<double()> now;         // seconds on a monotonic clock
        bool isSuppressed = false;
    };

    static constexpr int sampleRate = 44'100;
    static constexpr double tickInterval = 0.085;

    // The player of the running application: silent when the environment variable
    // ZELVANE_SILENT is set (the test runs set it), files under the cache folder.
    static SoundPlayer& shared();

    explicit SoundPlayer(Options options);
    ~SoundPlayer();

    // Returns at once and never reports a failure.
    void play(const Sound& sound);

    bool isSuppressed = false;

    static QString defaultFolder();
    static std::vector<float> samples(const Sound& sound);
    static QByteArray wave(const std::vector<float>& samples);

private:
    struct SoundHash {
        std::size_t operator()(const Sound& sound) const;
    };

    bool load(const Sound& sound);

    QString folder_;
    std::unique_ptr<Output> output_;
    std::function<double()> now_;
    std::unordered_set<Sound, SoundHash> loaded_;
    double lastTick_;
};

} // namespace zelvane
