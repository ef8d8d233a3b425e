/*
 * Turns a request for a sound into a cached WAV file and hands that file to an output for playing.
 * play() applies the mute checks and the tick limit, then calls load() for a sound not yet ready
 * in this process. load() synthesizes with samples(), encodes with wave() and writes, but only
 * when the cache holds no regular file of that name. This work happens inside the first play() of
 * a sound; later ones go straight to the output. Failures end in silence, and the next request
 * tries again.
 */
#include "Zelvane/Services/SoundPlayer.h"

#include "Zelvane/Services/Settings.h"
#include "ZelvaneCore/Platform/HeldFolder.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

namespace zelvane {

namespace {

constexpr double pi = std::numbers::pi;

// Sample counts at 44,100 per second: 3,969 is 0.09 s, 52,920 is 1.2 s, 8,820 is 0.2 s, 26,460 is
// 0.6 s and 24,255 is 0.55 s. The deletion formula in samples() divides by that same 0.6, so the
// two must change together.
std::size_t sampleCount(SoundPlayer::Sound::Kind kind) {
    switch (kind) {
    case SoundPlayer::Sound::Kind::tick: return 3'969;
    case SoundPlayer::Sound::Kind::scanComplete: return 52'920;
    case SoundPlayer::Sound::Kind::collect: return 8'820;
    case SoundPlayer::Sound::Kind::deletion: return 26'460;
    case SoundPlayer::Sound::Kind::refused: return 24'255;
    }
    return 0;
}

// 132 samples (about 3 ms) at each end, so no sound starts or stops with a click.
double fade(std::size_t n, std::size_t count) {
    // n must be below count, because the subtraction is unsigned and would wrap. With a count of
    // 3,969, n = 66 gives a gain of 0.5, while n = 0 and n = 3,968 both give 0.
    const double m = static_cast<double>(std::min(n, count - 1 - n));
    return std::min(1.0, m / 132.0);
}

// A note that is silent until t0, rises over 12 ms and then decays, with the third and fifth
// harmonics added. Its peak cannot pass 0.3 * 1.44 = 0.432, so two overlapping notes stay below
// full scale.
double refusalNote(double f, double t0, double t) {
    const double tau = t - t0;
    if (tau <= 0) return 0;
    return std::min(1.0, tau / 0.012) * 0.3 * std::exp(-9 * tau) *
           (std::sin(2 * pi * f * tau) + 0.32 * std::sin(2 * pi * 3 * f * tau) + 0.12 * std::sin(2 * pi * 5 * f * tau));
}

// Without a rise time: the sines start from zero at t0. One strike stays within 0.17 * 1.25 =
// 0.2125, so the four that overlap in the chime reach at most 0.85 and are not clipped.
double bellStrike(double f, double t0, double t) {
    const double tau = t - t0;
    if (tau <= 0) return 0;
    return std::exp(-4.5 * tau) * 0.17 * (std::sin(2 * pi * f * tau) + 0.25 * std::sin(2 * pi * 2 * f * tau));
}

// Plays through Qt Multimedia; one effect per sound, kept for the life of the process.
class EffectOutput final : public SoundPlayer::Output {
public:
    bool load(const SoundPlayer::Sound& sound, const QString& file) override {
        auto effect = std::make_unique<QSoundEffect>();
        effect->setSource(QUrl::fromLocalFile(file));
        if (effect->status() == QSoundEffect::Error) return false;
        effects_[key(sound)] = std::move(effect);
        return true;
    }
    void play(const SoundPlayer::Sound& sound) override {
        if (const auto hit = effects_.find(key(sound)); hit != effects_.end()) hit->second->play();
    }

private:
    static QString key(const SoundPlayer::Sound& sound) { return sound.name(); }
    std::map<QString, std::unique_ptr<QSoundEffect>> effects_;
};

} // namespace

// The name serves both as the cached file's name and as the key of the loaded effect, so two
// different sounds must not share one. The step goes in unclamped: step 9 is "tick-9" although it
// sounds like step 7.
QString SoundPlayer::Sound::name() const {
    switch (kind) {
    case Kind::tick: return QStringLiteral("tick-%1").arg(step);
    case Kind::scanComplete: return QStringLiteral("chime");
    case Kind::collect: return QStringLiteral("drop");
    case Kind::deletion: return QStringLiteral("sweep");
    case Kind::refused: return QStringLiteral("refuse");
    }
    return {};
}

std::size_t SoundPlayer::SoundHash::operator()(const Sound& sound) const {
    return std::hash<int>()(sound.step) * 31u + static_cast<std::size_t>(sound.kind);
}

SoundPlayer& SoundPlayer::shared() {
    // Never destroyed: its sound effects must not outlive the application object at exit.
    static SoundPlayer* player = new SoundPlayer([] {
        Options options;
        options.folder = defaultFolder();
        options.output = std::make_unique<EffectOutput>();
        options.now = [] {
            // The clock starts at the first call, so the first reading is close to zero.
            static QElapsedTimer clock;
            if (!clock.isValid()) clock.start();
            return static_cast<double>(clock.nsecsElapsed()) / 1e9;
        };
        options.isSuppressed = qEnvironmentVariableIsSet("ZELVANE_SILENT");
        return options;
    }());
    return *player;
}

// Minus infinity lets the first tick through whatever the clock reads; starting from 0 would drop
// a tick in the first 85 ms of the clock.
SoundPlayer::SoundPlayer(Options options)
    : isSuppressed(options.isSuppressed), folder_(std::move(options.folder)), output_(std::move(options.output)),
      now_(std::move(options.now)), lastTick_(-std::numeric_limits<double>::infinity()) {}

SoundPlayer::~SoundPlayer() = default;

// Files already in this folder are not synthesized again, so a changed formula is heard only after
// the folder is removed or given another name here.
QString SoundPlayer::defaultFolder() {
    return QFile::decodeName(QByteArray::fromStdString(PathText::userFolder("XDG_CACHE_HOME", ".cache"))) +
           QStringLiteral("/Zelvane/Sounds-1");
}

void SoundPlayer::play(const Sound& sound) {
    if (isSuppressed) return;
    if (!Settings::value(Settings::soundsEnabled)) return;
    if (sound.kind == Sound::Kind::tick) {
        // A fast scan or a quick series of swipes must not stack ticks: drop, never queue.
        const double now = now_();
        // The gap is measured from the last accepted tick, as a dropped one leaves lastTick_
        // alone. Ticks at 0, 0.05 and 0.10 s play the first and third, so a steady fast stream
        // still ticks.
        if (!(now - lastTick_ > tickInterval)) return;
        lastTick_ = now;
    }
    if (!loaded_.contains(sound) && !load(sound)) return;
    output_->play(sound);
}

bool SoundPlayer::load(const Sound& sound) {
    const QString name = sound.name() + QStringLiteral(".wav");
    // Written as every file below the home is: no link followed, what root makes given to the
    // home's owner, and a home that does not exist never made. Sounds are optional: whatever
    // stands in the way leaves them silent.
    const std::string folder = QFile::encodeName(folder_).toStdString();
    const auto reached = HeldFolder::reach(HeldFolder::wayTo(folder, PathText::homeFolder(), 2, true));
    if (!reached.folder) return false;
    const std::string fileName = QFile::encodeName(name).toStdString();
    struct stat status {};
    // An existing file is used as it is; removing the folder makes the next run write it again.
    // Anything else at the name, a link included, is replaced: renamed over, never followed, so
    // another copy of the program never picks up a half-written file either.
    const HeldFolder& held = *reached.folder;
    // The name is looked up inside the held folder rather than by full path. Any failure of the
    // lookup, not just a missing file, leads to writing, and status is read only after a
    // successful call has filled it.
    if (::fstatat(held.descriptor(), fileName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
        held.removeAbandoned();
        const QByteArray bytes = wave(samples(sound));
        const std::string_view written(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        if (held.replace(fileName, written, 0666) != 0) return false;
    }
    if (!output_->load(sound, QDir(folder_).filePath(name))) return false;
    // Recorded only once the output has accepted the file, so a sound that failed at any step goes
    // through load() again on its next play.
    loaded_.insert(sound);
    return true;
}

std::vector<float> SoundPlayer::samples(const Sound& sound) {
    const std::size_t count = sampleCount(sound.kind);
    std::vector<float> out(count);
    const auto time = [](std::size_t n) { return static_cast<double>(n) / sampleRate; };

    switch (sound.kind) {
    case Sound::Kind::tick: {
        static const std::array<double, 8> pitch{1.0, 1.125, 1.25, 1.5, 5.0 / 3.0, 2.0, 2.25, 2.5};
        // The clamp keeps the index inside the table for any step: -3 gives 880 Hz, and 7 or more
        // gives 880 * 2.5 = 2,200 Hz.
        const double f = 880.0 * pitch[static_cast<std::size_t>(std::clamp(sound.step, 0, 7))];
        for (std::size_t n = 0; n < count; ++n) {
            const double t = time(n);
            out[n] = static_cast<float>((std::sin(2 * pi * f * t) + 0.3 * std::sin(2 * pi * 2 * f * t)) *
                                        std::exp(-55 * t) * 0.22 * fade(n, count));
        }
        break;
    }
    case Sound::Kind::collect: {
        double phase = 0;
        for (std::size_t n = 0; n < count; ++n) {
            const double t = time(n);
            // The pitch glides from 620 Hz down towards 240 Hz, so the phase is summed sample by
            // sample. Taking sin(2 * pi * f * t) with a changing f would bend the pitch away from
            // the intended curve.
            phase += 2 * pi * (240 + 380 * std::exp(-22 * t)) / sampleRate;
            out[n] = static_cast<float>(std::exp(-17 * t) * 0.42 * std::sin(phase) * fade(n, count));
        }
        break;
    }
    case Sound::Kind::deletion: {
        std::uint32_t state = 49'734'321u;
        double y = 0;
        for (std::size_t n = 0; n < count; ++n) {
            const double t = time(n);
            // Unsigned arithmetic wraps at 32 bits by definition, and the fixed starting state
            // makes the noise identical on every run.
            state = state * 1'664'525u + 1'013'904'223u;
            // The upper 24 bits, scaled by 2^-23, span 0 to just under 2; subtracting 1 centres
            // the noise on zero.
            const double white = static_cast<double>(state >> 8) * std::ldexp(1.0, -23) - 1;
            // Half a sine over the whole sound: 0 at the start, 1 at 0.3 s, back towards 0 at the
            // end. It must not go negative, since pow(s, 1.4) would then be NaN.
            const double s = std::sin(pi * t / 0.6);
            const double fc = 350 + 5'200 * s * s;
            const double c = std::exp(-2 * pi * fc / sampleRate);
            // A one-pole low-pass filter whose cutoff fc sweeps from 350 Hz up to 5,550 Hz and
            // back; y carries its state from sample to sample.
            y += (white - y) * (1 - c);
            out[n] = static_cast<float>(std::pow(s, 1.4) * 0.5 * y * fade(n, count));
        }
        break;
    }
    case Sound::Kind::refused:
        for (std::size_t n = 0; n < count; ++n) {
            const double t = time(n);
            out[n] = static_cast<float>((refusalNote(392.0, 0, t) + refusalNote(293.7, 0.14, t)) * fade(n, count));
        }
        break;
    case Sound::Kind::scanComplete:
        for (std::size_t n = 0; n < count; ++n) {
            const double t = time(n);
            out[n] = static_cast<float>((bellStrike(1'046.5, 0, t) + bellStrike(1'318.5, 0.075, t) +
                                         bellStrike(1'568.0, 0.15, t) + bellStrike(2'093.0, 0.225, t)) *
                                        fade(n, count));
        }
        break;
    }
    return out;
}

QByteArray SoundPlayer::wave(const std::vector<float>& samples) {
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * 2);
    QByteArray bytes;
    bytes.reserve(44 + static_cast<qsizetype>(dataSize));
    // Bytes go out lowest first whatever the machine's own order, as WAV requires: 44,100 becomes
    // 44 AC 00 00 in hex.
    const auto u32 = [&](std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) bytes.append(static_cast<char>((v >> shift) & 0xff));
    };
    const auto u16 = [&](std::uint16_t v) {
        bytes.append(static_cast<char>(v & 0xff));
        bytes.append(static_cast<char>(v >> 8));
    };
    bytes.append("RIFF", 4);
    // The size counts what follows this field: the 44-byte header less its first 8 bytes, plus the
    // data. A tick has 7,938 data bytes, so 7,974 is written.
    u32(36 + dataSize);
    bytes.append("WAVEfmt ", 8);
    // The format block: 16 bytes long, PCM, one channel, sample rate, bytes per second, bytes per
    // frame, bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(sampleRate);
    u32(sampleRate * 2);
    u16(2);
    u16(16);
    bytes.append("data", 4);
    u32(dataSize);
    for (const float x : samples) {
        // NaN compares false everywhere and would be undefined to convert; it becomes silence.
        const double clipped = x >= 1.0f ? 32'767.0 : std::max(static_cast<double>(x), -1.0) * 32'767.0;
        // The cast drops the fraction, so 0.5 becomes 16,383. The range is symmetric, from -32,767
        // to 32,767.
        const auto value = std::isnan(clipped) ? std::int16_t{0} : static_cast<std::int16_t>(clipped);
        u16(static_cast<std::uint16_t>(value));
    }
    return bytes;
}

} // namespace zelvane
