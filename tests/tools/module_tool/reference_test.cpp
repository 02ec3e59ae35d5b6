// korva-module against an independent player: a small effect-free module rendered by both must
// give the same loudness envelope and the same pitch for every note.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <numbers>

#include "hardware/tick_service.h"
#include "tests/support/s3m_writer.h"
#include "tests/tools/module_tool/programs.h"

namespace music_test {
namespace {

constexpr uint32_t rate = 44100;
constexpr double row_seconds = 8.0 / hardware::tick_hz;  // 8 ticks of the 70 Hz clock

std::vector<double> rms_envelope(const std::vector<double>& x, size_t begin) {
    constexpr size_t window = rate / 50;  // 20 ms
    std::vector<double> envelope;
    for (size_t at = begin; at + window <= x.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i) sum += x[i] * x[i];
        envelope.push_back(std::sqrt(sum / window));
    }
    return envelope;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

size_t first_sound(const std::vector<double>& x) {
    double peak = 0;
    for (const double v : x) peak = std::max(peak, std::abs(v));
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs(x[i]) > peak * 0.05) return i;
    return x.size();
}

// Frequency from the first to the last rising zero crossing in [begin, end), with the
// crossings placed between samples by linear interpolation.
double frequency(const std::vector<double>& x, size_t begin, size_t end) {
    double first = -1, last = -1;
    int cycles = -1;
    for (size_t i = begin + 1; i < end && i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) first = at;
            last = at;
            ++cycles;
        }
    }
    return cycles > 0 ? cycles * double{rate} / (last - first) : 0.0;
}

struct Note {
    uint8_t row;
    uint8_t note;
    uint8_t off_row;  // 255: rings on into the next note
};

// Semitones for which the show's period table and frequency formula stay within 1 % of the
// equal-tempered pitch (the table's octave shift truncates, so some notes are further off).
const std::vector<Note> melody = {
    {0, 0x40, 3},   {4, 0x42, 255}, {8, 0x43, 10},   {12, 0x45, 15}, {16, 0x4A, 255},
    {20, 0x41, 22}, {24, 0x33, 27}, {28, 0x35, 255}, {32, 0x3A, 35}, {36, 0x40, 255},
    {40, 0x53, 42}, {44, 0x55, 47}, {48, 0x42, 255}, {52, 0x3B, 56}, {58, 0x40, 62},
};

TEST(ReferencePlayer, EnvelopeAndPitchAgreeWithOpenmpt) {
    if (run({"openmpt123", "--version"}, "/dev/null") != 0)
        GTEST_SKIP() << "openmpt123 is not installed";
    TestModule module;
    TestSample sine;
    for (int i = 0; i < 32; ++i)
        sine.data.push_back(
            static_cast<int8_t>(std::lrint(100 * std::sin(i * std::numbers::pi / 16))));
    sine.loop = true;
    sine.loop_end = 32;
    module.samples = {sine};
    module.orders = {0, 255};
    std::vector<TestCell> cells;
    for (const Note& n : melody) {
        cells.push_back({.row = n.row, .channel = 0, .note = n.note, .instrument = 1});
        if (n.off_row != 255) cells.push_back({.row = n.off_row, .channel = 0, .note = 254});
    }
    module.patterns = {cells};

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("korva-reference-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    save(dir / "ref.s3m", write_s3m(module));
    ASSERT_EQ(run({tool_path().string(), "render", (dir / "ref.s3m").string(),
                   (dir / "ours.wav").string()}),
              0);
    ASSERT_EQ(
        run({"openmpt123", "-q", "--batch", "--samplerate", std::to_string(rate), "--no-float",
             "--force", "-o", (dir / "theirs.wav").string(), (dir / "ref.s3m").string()}),
        0);
    const Wav our_wav = read_wav(dir / "ours.wav");
    const Wav their_wav = read_wav(dir / "theirs.wav");
    EXPECT_EQ(our_wav.rate, rate);
    EXPECT_EQ(their_wav.rate, rate);
    const std::vector<double>& ours = our_wav.mono;
    const std::vector<double>& theirs = their_wav.mono;
    std::filesystem::remove_all(dir);
    ASSERT_GT(ours.size(), rate * 7);
    ASSERT_GT(theirs.size(), rate * 7);

    // The show plays its first row one row after the start; align on the first sound.
    const size_t our_start = first_sound(ours), their_start = first_sound(theirs);
    const std::vector<double> a = rms_envelope(ours, our_start);
    const std::vector<double> b = rms_envelope(theirs, their_start);
    EXPECT_GE(correlation(a, b), 0.95);

    for (const Note& n : melody) {
        SCOPED_TRACE(testing::Message() << "note " << std::hex << int{n.note});
        const auto offset = static_cast<size_t>((n.row * row_seconds + 0.03) * rate);
        const auto span = static_cast<size_t>(0.15 * rate);
        const double f_ours = frequency(ours, our_start + offset, our_start + offset + span);
        const double f_theirs =
            frequency(theirs, their_start + offset, their_start + offset + span);
        EXPECT_NEAR(f_ours / f_theirs, 1.0, 0.01) << f_ours << " Hz against " << f_theirs;
    }
}

}  // namespace
}  // namespace music_test
