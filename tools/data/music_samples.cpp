#include "tools/data/music_samples.h"

#include <algorithm>
#include <cmath>

namespace tools {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMiddleC = 261.6255653;

// Deterministic white noise in -1..1 (xorshift32), the same on every build.
class Noise {
  public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

  private:
    uint32_t state_;
};

// One-pole filters, `cut` the corner frequency over the sample rate.
class HighPass {
  public:
    explicit HighPass(double cut) : a_(1.0 / (1.0 + 2.0 * kPi * cut)) {}
    double step(double x) {
        y_ = a_ * (y_ + x - x_);
        x_ = x;
        return y_;
    }

  private:
    double a_, x_ = 0.0, y_ = 0.0;
};

class LowPass {
  public:
    explicit LowPass(double cut) : a_(1.0 - std::exp(-2.0 * kPi * cut)) {}
    double step(double x) { return y_ += a_ * (x - y_); }

  private:
    double a_, y_ = 0.0;
};

size_t samples_for(double seconds, double rate) {
    return static_cast<size_t>(seconds * rate);
}

std::vector<int8_t> quantise(const std::vector<double>& wave, double peak) {
    double largest = 1e-9;
    for (const double x : wave) largest = std::max(largest, std::fabs(x));
    const double scale = 127.0 * peak / largest;
    std::vector<int8_t> data;
    data.reserve(wave.size());
    for (const double x : wave) {
        const double v = std::clamp(std::round(x * scale), -127.0, 127.0);
        data.push_back(static_cast<int8_t>(v));
    }
    return data;
}

// The first samples rise from zero, so that a voice started at full volume starts on no step.
void fade_in(std::vector<double>& wave) {
    constexpr size_t kFade = 32;
    for (size_t i = 0; i < std::min(kFade, wave.size()); ++i) {
        wave[i] *= static_cast<double>(i) / static_cast<double>(kFade);
    }
}

// A sample that plays once: it rises from zero and falls back to zero over its last tenth, so
// that it neither starts nor stops on a step and never ends abruptly.
S3mSample one_shot(const char* name, std::vector<double> wave, double peak, double rate) {
    fade_in(wave);
    const size_t fade = std::max<size_t>(64, wave.size() / 10);
    for (size_t i = 0; i < std::min(fade, wave.size()); ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(fade);
        wave[wave.size() - 1 - i] *= 0.5 - 0.5 * std::cos(kPi * x);
    }
    wave.push_back(0.0);
    return S3mSample{name, quantise(wave, peak), false, 0, 0, static_cast<uint32_t>(rate)};
}

// A tonal one-shot whose fundamental repeats every `period` samples.
S3mSample tonal_shot(const char* name, std::vector<double> wave, double peak, double period,
                     int shift) {
    S3mSample s = one_shot(name, std::move(wave), peak, 8363.0);
    s.period = period;
    s.shift = shift;
    return s;
}

// A tonal sample whose part from `loop_start` to its end repeats, its fundamental every `period`
// samples. The byte after the loop repeats the loop's first byte, so that interpolation across
// the loop's end meets the same value. A loop that would start with the sample is played once
// before it, rising from zero.
S3mSample looping(const char* name, std::vector<double> wave, size_t loop_start, double peak,
                  double period, int shift) {
    if (loop_start == 0) {
        loop_start = wave.size();
        wave.insert(wave.end(), wave.begin(), wave.end());
    }
    fade_in(wave);
    const auto loop_end = static_cast<uint32_t>(wave.size());
    wave.push_back(wave[loop_start]);
    S3mSample s{name, quantise(wave, peak), true, static_cast<uint32_t>(loop_start), loop_end};
    s.period = period;
    s.shift = shift;
    return s;
}

// Sum of harmonics over `length` samples: voice v completes cycles[v] periods in the whole
// length, harmonic h has amplitude amp(h); so a loop over the whole length is seamless.
template <typename Amplitude>
std::vector<double> harmonic_loop(size_t length, const std::vector<double>& cycles, int harmonics,
                                  Amplitude amp) {
    std::vector<double> wave(length, 0.0);
    for (size_t v = 0; v < cycles.size(); ++v) {
        for (int h = 1; h <= harmonics; ++h) {
            const double a = amp(h);
            const double step = 2.0 * kPi * cycles[v] * h / static_cast<double>(length);
            const double phase = 0.7 * static_cast<double>(v * 3 + static_cast<size_t>(h));
            for (size_t n = 0; n < length; ++n) {
                wave[n] += a * std::sin(step * static_cast<double>(n) + phase);
            }
        }
    }
    return wave;
}

// Metallic ring of six detuned square waves, the classic drum-machine cymbal source.
double metal(double t) {
    static constexpr double kFrequencies[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0.0;
    for (const double f : kFrequencies) sum += std::sin(2.0 * kPi * f * 7.3 * t) > 0.0 ? 1.0 : -1.0;
    return sum / 6.0;
}

}  // namespace

S3mSample make_kick(double weight) {
    constexpr double kRate = 22050.0;
    const double decay = 0.12 + 0.1 * weight;
    std::vector<double> wave(samples_for(0.32 + 0.12 * weight, kRate));
    Noise noise(0x4B1C);
    LowPass click(0.2);
    double phase = 0.0;
    for (size_t n = 0; n < wave.size(); ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double f = 42.0 + 8.0 * (1.0 - weight) + 120.0 * std::exp(-t / 0.035);
        phase += 2.0 * kPi * f / kRate;
        const double body = std::sin(phase) * std::exp(-t / decay);
        wave[n] = std::tanh(1.6 * body) + click.step(noise.next()) * 0.6 * std::exp(-t / 0.003);
    }
    return one_shot("kick", wave, 0.82, kRate);
}

S3mSample make_snare(double weight, double seconds) {
    constexpr double kRate = 22050.0;
    std::vector<double> wave(samples_for(seconds, kRate));
    Noise noise(0x5A4E);
    HighPass bright(0.04);
    double phase = 0.0;
    for (size_t n = 0; n < wave.size(); ++n) {
        const double t = static_cast<double>(n) / kRate;
        phase += 2.0 * kPi * (185.0 + 60.0 * std::exp(-t / 0.01)) / kRate;
        const double tone = std::sin(phase) * std::exp(-t / 0.045) * (0.5 + 0.4 * weight);
        const double rattle = bright.step(noise.next()) * std::exp(-t / (0.07 + 0.04 * weight));
        wave[n] = tone + 0.9 * rattle;
    }
    return one_shot(seconds < 0.2 ? "short snare" : "snare", wave, 0.8, kRate);
}

S3mSample make_hat(double decay_seconds) {
    constexpr double kRate = 32000.0;
    std::vector<double> wave(samples_for(std::min(0.6, decay_seconds * 5.0), kRate));
    Noise noise(0x4A77);
    HighPass first(0.2), second(0.2);
    for (size_t n = 0; n < wave.size(); ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double source = 0.6 * metal(t) + 0.5 * noise.next();
        wave[n] = second.step(first.step(source)) * std::exp(-t / decay_seconds) *
                  std::min(1.0, t / 0.0005);
    }
    return one_shot(decay_seconds < 0.05 ? "closed hat" : "open hat", wave, 0.7, kRate);
}

S3mSample make_crash() {
    constexpr double kRate = 32000.0;
    std::vector<double> wave(samples_for(1.9, kRate));
    Noise noise(0xC7A5);
    HighPass first(0.08), second(0.12);
    LowPass soften(0.3);
    for (size_t n = 0; n < wave.size(); ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double source = 0.35 * metal(t * 0.93) + noise.next();
        wave[n] = soften.step(second.step(first.step(source))) *
                  (0.25 * std::exp(-t / 0.05) + std::exp(-t / 0.6)) * std::min(1.0, t / 0.001);
    }
    return one_shot("crash", wave, 0.65, kRate);
}

S3mSample make_tom() {
    constexpr double kRate = 22050.0;
    std::vector<double> wave(samples_for(0.5, kRate));
    Noise noise(0x70E1);
    double phase = 0.0;
    for (size_t n = 0; n < wave.size(); ++n) {
        const double t = static_cast<double>(n) / kRate;
        phase += 2.0 * kPi * (kMiddleC * 0.5 * (1.0 + 0.45 * std::exp(-t / 0.04))) / kRate;
        wave[n] = std::sin(phase) * std::exp(-t / 0.17) + 0.3 * noise.next() * std::exp(-t / 0.01);
    }
    return one_shot("tom", wave, 0.9, kRate);
}

S3mSample make_shaker() {
    constexpr double kRate = 32000.0;
    std::vector<double> wave(samples_for(0.11, kRate));
    Noise noise(0x5AE4);
    HighPass hiss(0.15);
    LowPass soften(0.35);
    for (size_t n = 0; n < wave.size(); ++n) {
        const double t = static_cast<double>(n) / kRate;
        wave[n] =
            soften.step(hiss.step(noise.next())) * std::min(1.0, t / 0.012) * std::exp(-t / 0.028);
    }
    return one_shot("shaker", wave, 0.6, kRate);
}

// Tonal samples hold many samples a cycle: the card then moves by several samples a frame,
// where the sequencer's frequency value is large enough to tune every note within a cent or
// two. Each is written at least an octave or two down (the shift), where the sequencer's
// periods are exact.
S3mSample make_bass(double brightness) {
    // 24 cycles of a filter sweep from bright to warm, then one steady cycle that loops.
    constexpr size_t kPeriod = 512;
    constexpr int kSweep = 24;
    std::vector<double> wave;
    for (int k = 0; k <= kSweep; ++k) {
        const double open = 2.0 + brightness * 12.0 * std::exp(-k / 6.0);
        const auto cycle = harmonic_loop(kPeriod, {1.0}, 24, [&](int h) {
            const double saw = 1.0 / h;
            return (h == 1 ? 1.6 : saw) * std::exp(-(h - 1) / open);
        });
        wave.insert(wave.end(), cycle.begin(), cycle.end());
    }
    return looping("bass", wave, kPeriod * kSweep, 0.9, kPeriod, 24);
}

S3mSample make_pad(double brightness) {
    // Three saws a sixth of a semitone apart and a soft octave: they beat slowly, and the loop
    // of 100 periods holds a whole number of cycles of each.
    constexpr size_t kPeriod = 256;
    const double roll = 2.0 + 4.0 * brightness;
    auto wave = harmonic_loop(kPeriod * 100, {99.0, 100.0, 101.0}, 18,
                              [&](int h) { return std::exp(-(h - 1) / roll) / h; });
    const auto octave = harmonic_loop(kPeriod * 100, {200.0}, 6,
                                      [&](int h) { return 0.25 * std::exp(-(h - 1) / 1.5) / h; });
    for (size_t n = 0; n < wave.size(); ++n) wave[n] += octave[n];
    return looping(brightness < 0.5 ? "warm pad" : "string pad", wave, 0, 0.8, kPeriod, 36);
}

S3mSample make_lead() {
    // Two slightly detuned oscillators between saw and square. The first 60 periods hold
    // still; the loop of 200 periods then carries two slow vibrato cycles, so the vibrato sets
    // in after the attack and repeats seamlessly.
    constexpr size_t kPeriod = 96;
    constexpr double kAttack = 60.0;
    constexpr double kLoop = 200.0;
    constexpr double kDepth = 0.45;  // radians of the fundamental, about 7 cents
    const size_t attack = static_cast<size_t>(kAttack) * kPeriod;
    const size_t length = attack + static_cast<size_t>(kLoop) * kPeriod;
    std::vector<double> wave(length, 0.0);
    for (const double detune : {0.0, 1.0}) {
        for (size_t n = 0; n < length; ++n) {
            const double cycles = static_cast<double>(n) / kPeriod;
            double phase = 2.0 * kPi * cycles * (1.0 + detune / kLoop);
            if (n >= attack) {
                const double into_loop = (cycles - kAttack) / kLoop;
                phase += kDepth * std::sin(2.0 * kPi * 2.0 * into_loop);
            }
            for (int h = 1; h <= 24; ++h) {
                const double amp = (h % 2 == 1 ? 1.0 : 0.45) / h * std::exp(-(h - 1) / 14.0);
                wave[n] += amp * std::sin(h * phase);
            }
        }
    }
    return looping("lead", wave, attack, 0.85, kPeriod, 48);
}

S3mSample make_flute() {
    // Two voices 1/150 apart (11 cents), a whole number of cycles of each in the loop.
    constexpr size_t kPeriod = 192;
    const auto wave = harmonic_loop(kPeriod * 150, {150.0, 151.0}, 4, [](int h) {
        static constexpr double kPartials[] = {1.0, 0.28, 0.12, 0.05};
        return kPartials[h - 1];
    });
    return looping("flute", wave, 0, 0.8, kPeriod, 36);
}

namespace {

// Seconds into a decaying tonal sample of `period` samples a cycle at `reference_hz`: its
// envelope is timed for that pitch and runs faster above it, slower below.
double seconds_at(size_t n, double period, double reference_hz) {
    return static_cast<double>(n) / (period * reference_hz);
}

size_t samples_lasting(double seconds, double period, double reference_hz) {
    return static_cast<size_t>(seconds * period * reference_hz);
}

}  // namespace

S3mSample make_bell() {
    // Frequency modulation at an inharmonic ratio, the brightness dying faster than the tone;
    // timed for C6, where it mostly plays.
    constexpr double kPeriod = 56.0;
    constexpr double kC6 = 1046.502261;
    std::vector<double> wave(samples_lasting(1.05, kPeriod, kC6));
    for (size_t n = 0; n < wave.size(); ++n) {
        const double t = seconds_at(n, kPeriod, kC6);
        const double w = 2.0 * kPi * static_cast<double>(n) / kPeriod;
        const double index = 1.3 * std::exp(-t / 0.25);
        const double tone =
            std::sin(w + index * std::sin(3.5 * w)) + 0.3 * std::sin(2.76 * w) * std::exp(-t / 0.3);
        wave[n] = tone * std::exp(-t / 0.38) * std::min(1.0, t / 0.002);
    }
    return tonal_shot("bell", wave, 0.9, kPeriod, 60);
}

S3mSample make_pluck() {
    // Timed for C5, where the arpeggios play it.
    constexpr double kPeriod = 200.0;
    constexpr double kC5 = 523.2511306;
    std::vector<double> wave(samples_lasting(0.45, kPeriod, kC5));
    for (size_t n = 0; n < wave.size(); ++n) {
        const double t = seconds_at(n, kPeriod, kC5);
        double sum = 0.0;
        for (int h = 1; h <= 12; ++h) {
            const double amp = (h % 2 == 1 ? 1.0 : 0.6) / h;
            sum += amp * std::sin(2.0 * kPi * h * static_cast<double>(n) / kPeriod) *
                   std::exp(-t * (4.0 + 3.0 * h));
        }
        wave[n] = sum * std::min(1.0, t / 0.001);
    }
    return tonal_shot("pluck", wave, 0.85, kPeriod, 36);
}

S3mSample make_epiano() {
    // Timed for middle C.
    constexpr double kPeriod = 150.0;
    std::vector<double> wave(samples_lasting(1.6, kPeriod, kMiddleC));
    for (size_t n = 0; n < wave.size(); ++n) {
        const double t = seconds_at(n, kPeriod, kMiddleC);
        const double w = 2.0 * kPi * static_cast<double>(n) / kPeriod;
        const double body = std::sin(w + 1.3 * std::exp(-t / 0.35) * std::sin(w));
        const double tine = 0.25 * std::sin(14.0 * w) * std::exp(-t / 0.02);
        wave[n] = (body + tine) * std::exp(-t / 0.8) * std::min(1.0, t / 0.002);
    }
    return tonal_shot("electric piano", wave, 0.85, kPeriod, 36);
}

S3mSample make_riser() {
    // Noise through a resonant band that climbs from 300 Hz to 6 kHz as it swells.
    constexpr double kRate = 22050.0;
    std::vector<double> wave(samples_for(1.9, kRate));
    Noise noise(0x7153);
    double low = 0.0, band = 0.0;
    for (size_t n = 0; n < wave.size(); ++n) {
        const double x = static_cast<double>(n) / static_cast<double>(wave.size());
        const double centre = 300.0 * std::pow(20.0, x);
        const double f = 2.0 * std::sin(kPi * centre / kRate);
        low += f * band;
        const double high = noise.next() - low - 0.25 * band;
        band += f * high;
        wave[n] = band * (0.05 + 0.95 * x * x);
    }
    return one_shot("riser", wave, 0.8, kRate);
}

}  // namespace tools
