// The virtual GF1 driven through its ports: mixing rate, pitch, ramps, volume, pan, loop and
// stop, muting, and the instant at which a write takes effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gf1.h"

namespace {

using platform::Clock;

// Offsets in the helpers below count from this port: 0x103 is port 0x323, 0x105 is port 0x325.
constexpr uint16_t base = 0x220;
constexpr uint32_t host_rate = 44100;

class Gf1Card : public ::testing::Test {
  protected:
    std::unique_ptr<platform::Gf1> card = platform::Gf1::create(base);
    // Stamped on the port accesses below, which leave it where it is; render() or a test moves it
    // on.
    Clock now = 0;

    void out8(uint16_t offset, uint8_t value) {
        card->write8(static_cast<uint16_t>(base + offset), value, now);
    }
    void reg8(uint8_t reg, uint8_t value) {
        out8(0x103, reg);
        out8(0x105, value);
    }
    void reg16(uint8_t reg, uint16_t value) {
        out8(0x103, reg);
        ASSERT_TRUE(card->write16(base + 0x104, value, now));
    }
    // Voice registers read back at their number plus 0x80: 0x89 reads the volume in 0x09.
    uint16_t read16(uint8_t reg) {
        out8(0x103, reg);
        uint16_t value = 0;
        EXPECT_TRUE(card->read16(base + 0x104, now, value));
        return value;
    }
    uint8_t read8(uint8_t reg) {
        out8(0x103, reg);
        return card->read8(base + 0x105, now);
    }
    void poke(uint32_t address, uint8_t value) {
        reg16(0x43, static_cast<uint16_t>(address & 0xFFFF));
        reg8(0x44, static_cast<uint8_t>(address >> 16));
        out8(0x107, value);
    }
    // Register 0x4C comes first, since 0 there holds the card in reset with its voices stopped.
    // The default 15 means 16 active voices, so 617400 / 16 = 38587.5 card frames a second.
    void power_up(uint8_t active_minus_one = 15) {
        reg8(0x4C, 0x07);
        reg8(0x0E, static_cast<uint8_t>(0xC0 | active_minus_one));
        out8(0x000, 0x01);
    }
    // Voice `voice` plays [start, end) at `fc`, volume `volume`, pan `pan`.
    void play(uint8_t voice, uint32_t start, uint32_t end, uint16_t fc, uint8_t mode,
              uint16_t volume = 0xFFF0, uint8_t pan = 7) {
        // The selection lasts: voice registers written after play() still belong to this voice.
        out8(0x102, voice);
        // An address is split over two registers: bits 7 to 19 in the high one, bits 0 to 6 above
        // a 9-bit fraction in the low one. Address 100 gives 0 and 0xC800; address 0x1000 gives
        // 0x20 and 0.
        reg16(0x0B, static_cast<uint16_t>(start << 9));
        reg16(0x0A, static_cast<uint16_t>((start >> 7) & 0x1FFF));
        reg16(0x03, static_cast<uint16_t>(start << 9));
        reg16(0x02, static_cast<uint16_t>((start >> 7) & 0x1FFF));
        reg16(0x05, static_cast<uint16_t>(end << 9));
        reg16(0x04, static_cast<uint16_t>((end >> 7) & 0x1FFF));
        reg16(0x09, volume);
        reg8(0x0C, pan);
        reg16(0x01, fc);
        // Bit 0 marks the volume ramp as stopped, so the volume written above holds.
        reg8(0x0D, 0x03);
        // Comes last, because a clear bit 0 starts the voice with the position, limits and volume
        // set above. Bit 3 makes it loop.
        reg8(0x00, mode);
    }
    // The host frames for the time from the last call up to `until`.
    std::vector<int16_t> render(Clock until) {
        std::vector<int16_t> out;
        card->render_until(until, host_rate, out);
        now = until;
        return out;
    }
    static Clock seconds(double s) { return static_cast<Clock>(s * platform::pit_input_hz); }
    // The middle of card frame k with 16 active voices.
    static Clock mid_frame(uint64_t k) {
        // The middle keeps clear of rounding at the frame's edges. For k = 10 it is 10.5 frames of
        // 16 / 617400 s, about 272 microseconds.
        return ((2 * k + 1) * 16 * platform::pit_input_hz) / (2 * 617400);
    }
};

double rising_crossings_per_second(const std::vector<int16_t>& stereo, int channel) {
    int crossings = 0;
    // Samples alternate left and right, so i - 2 is the same channel one frame earlier. The square
    // wave counts once a period; silence, 0 after 0, does not count.
    for (size_t i = 2 + static_cast<size_t>(channel); i < stereo.size(); i += 2)
        if (stereo[i - 2] < 0 && stereo[i] >= 0) ++crossings;
    return crossings / (static_cast<double>(stereo.size() / 2) / host_rate);
}

TEST_F(Gf1Card, FrameRateFollowsActiveVoicesAndSetsThePitch) {
    // A 64-byte square wave played one byte per frame sounds at (617400 / V) / 64 Hz.
    for (uint32_t i = 0; i < 64; ++i) poke(i, i < 32 ? 100 : static_cast<uint8_t>(-100));
    for (const uint32_t voices : {14u, 16u, 20u, 32u}) {
        SCOPED_TRACE(voices);
        power_up(static_cast<uint8_t>(voices - 1));
        play(0, 0, 64, 1024, 0x08);
        // Dropped, so that sound left from the previous voice count stays out of the measurement.
        render(now + seconds(0.1));
        const auto out = render(now + seconds(2.0));
        const double expected = 617400.0 / voices / 64.0;
        EXPECT_NEAR(rising_crossings_per_second(out, 0), expected, expected * 0.003);
    }
}

TEST_F(Gf1Card, HalfTheFrequencyControlHalvesThePitch) {
    for (uint32_t i = 0; i < 64; ++i) poke(i, i < 32 ? 100 : static_cast<uint8_t>(-100));
    power_up();
    // Half a byte per frame stretches the 64 bytes over 128 frames: 38587.5 / 128 = 301.5 Hz.
    play(0, 0, 64, 512, 0x08);
    const auto out = render(seconds(2.0));
    const double expected = 617400.0 / 16 / 128.0;
    EXPECT_NEAR(rising_crossings_per_second(out, 0), expected, expected * 0.003);
}

TEST_F(Gf1Card, VolumeFollowsTheExponentialLawAndPanIsConstantPower) {
    constexpr uint8_t level = 64;
    // With equal bytes, neither interpolation nor the loop's wrap changes the level, which leaves
    // the gain alone to measure.
    for (uint32_t i = 0; i < 16; ++i) poke(i, level);
    struct Case {
        uint16_t volume;
        uint8_t pan;
        double gain;
    };
    const double mid = 7.0 / 15.0 * std::numbers::pi / 2.0;
    // 0xDFC0 has exponent 13 and mantissa 0xFC: (256 + 252) / 512 / 4 = 0.248. 0xFFF0 gives 511 /
    // 512, within the 1% tolerance of 1.
    for (const Case c : {Case{0xFFF0, 0, 1.0}, Case{0xFFF0, 7, 1.0}, Case{0xFFF0, 15, 1.0},
                         Case{0xDFC0, 0, 0.248}, Case{0x0000, 7, 0.0}}) {
        SCOPED_TRACE(testing::Message() << c.volume << " pan " << int{c.pan});
        power_up();
        play(0, 0, 16, 1024, 0x08, c.volume, c.pan);
        render(now + seconds(0.01));
        const auto out = render(now + seconds(0.01));
        const double full = level * 256.0 * c.gain;
        // Pan 7 is 42 degrees: of the full 16384, left gets about 12176 and right about 10963.
        const double angle = c.pan == 0 ? 0.0 : c.pan == 15 ? std::numbers::pi / 2.0 : mid;
        EXPECT_NEAR(out[100], full * std::cos(angle), full * 0.01 + 1.0);
        EXPECT_NEAR(out[101], full * std::sin(angle), full * 0.01 + 1.0);
    }
}

TEST_F(Gf1Card, RampAtRate3FAddsSixtyThreeStepsPerFrame) {
    power_up();
    out8(0x102, 3);
    reg8(0x06, 0x3F);
    reg16(0x09, 0x1000);  // level 256
    reg8(0x07, 0x10);
    reg8(0x08, 0xF0);  // level 3840
    reg8(0x0D, 0x00);  // upward
    struct Case {
        uint32_t frames;
        uint16_t level;
    };
    // (3840 - 256) / 63 = 56.9: the ramp reaches its end in its 57th frame and stays there.
    for (const Case c :
         {Case{10, 256 + 630}, Case{56, 256 + 56 * 63}, Case{57, 3840}, Case{200, 3840}}) {
        SCOPED_TRACE(c.frames);
        // Nothing is rendered here: the register read itself has to bring the ramp up to this
        // instant. Ten frames give 256 + 630 = 886.
        now = mid_frame(c.frames);
        EXPECT_EQ(read16(0x89), c.level << 4);
    }
    EXPECT_EQ(read8(0x8D) & 0x01, 0x01);  // the ramp stopped itself
}

TEST_F(Gf1Card, DownwardRampStopsAtItsStart) {
    power_up();
    out8(0x102, 0);
    reg8(0x06, 0x3F);
    reg16(0x09, 0xF000);
    reg16(0x07, 0x6D60);  // a 16-bit write leaves the high byte, 6Dh: level 1744
    reg8(0x08, 0xF0);
    EXPECT_EQ(read8(0x87), 0x6D);
    reg8(0x0D, 0x40);
    // From 3840 to 1744 is 2096 / 63 = 33.3 steps, so 34 frames, and a tenth of a second holds
    // 3858. Unclamped, the last step would land on 1698.
    now += platform::pit_input_hz / 10;
    EXPECT_EQ(read16(0x89), 0x6D0 << 4);
}

TEST_F(Gf1Card, OnceStopsAtTheEndAndLoopWraps) {
    for (uint32_t i = 0; i < 100; ++i) poke(i, 90);
    power_up();
    play(0, 0, 100, 1024, 0x00);
    play(1, 0, 100, 1024, 0x08);
    now = mid_frame(90);
    out8(0x102, 0);
    EXPECT_EQ(read8(0x80) & 0x01, 0x00);
    now = mid_frame(110);
    EXPECT_EQ(read8(0x80) & 0x01, 0x01);
    EXPECT_EQ(read16(0x8A), 0);  // held at the end address 100
    EXPECT_EQ(read16(0x8B), 100 << 9);
    out8(0x102, 1);
    EXPECT_EQ(read8(0x80) & 0x01, 0x00);
    // After 110 frames the looping voice is near byte 10. Below 128 the low register alone holds
    // the address.
    EXPECT_LT(read16(0x8B) >> 9, 100);
}

TEST_F(Gf1Card, SilentWhenStoppedResetOrMuted) {
    for (uint32_t i = 0; i < 16; ++i) poke(i, 90);
    // The output runs one card frame behind: the first host frames still carry the last one.
    auto peak = [](const std::vector<int16_t>& out) {
        int p = 0;
        for (size_t i = 8; i < out.size(); ++i) p = std::max(p, std::abs(int{out[i]}));
        return p;
    };
    power_up();
    play(0, 0, 16, 1024, 0x08);
    EXPECT_GT(peak(render(now + seconds(0.05))), 1000);
    out8(0x000, 0x03);
    EXPECT_EQ(peak(render(now + seconds(0.05))), 0);
    // There is no new play(): the voice was muted, not stopped, so it is heard again.
    out8(0x000, 0x01);
    EXPECT_GT(peak(render(now + seconds(0.05))), 1000);
    reg8(0x4C, 0x00);  // reset: every voice stopped
    reg8(0x4C, 0x07);
    EXPECT_EQ(peak(render(now + seconds(0.05))), 0);
}

TEST_F(Gf1Card, AWriteLandsAtTheFrameOfItsInstant) {
    for (uint32_t i = 0; i < 16; ++i) poke(i, 90);
    power_up();
    const Clock start = seconds(0.1);
    // The clock jumps without rendering, so the render below starts at 0 and has to hold about
    // 4410 silent host frames before the sound.
    now = start;
    play(0, 0, 16, 1024, 0x08);
    const auto out = render(seconds(0.2));
    const auto first_sound = [&] {
        for (size_t i = 0; i < out.size(); i += 2)
            if (out[i] != 0) return i / 2;
        return out.size();
    }();
    EXPECT_NEAR(static_cast<double>(first_sound), 0.1 * host_rate, 2.0);
}

TEST_F(Gf1Card, TheLastByteOfMemoryInterpolatesTowardTheFirst) {
    // A voice whose position was set past its end plays one frame there and stops: here half
    // way from the byte at `at` to `next`.
    const auto one_frame = [this](uint32_t at, uint32_t next) {
        card = platform::Gf1::create(base);
        now = 0;
        poke(next, 50);
        poke(at, 0);
        poke(next, 100);  // the later write counts
        power_up();
        // Frequency control 0 keeps the position still. The two writes below move it half a byte
        // past the end at the same instant, before a frame is played; for 0xFFFFF they are 0x1FFF
        // and 0xFF00.
        play(0, at - 0x100, at, 0, 0x00);
        reg16(0x0A, static_cast<uint16_t>((at >> 7) & 0x1FFF));
        reg16(0x0B, static_cast<uint16_t>((at << 9 | 256) & 0xFFFF));
        return render(seconds(0.01));
    };
    const std::vector<int16_t> wrapped = one_frame(0xFFFFF, 0);
    EXPECT_EQ(wrapped, one_frame(0x1000, 0x1001));
    // Two silent runs would be equal too, so the comparison needs this check.
    EXPECT_TRUE(std::any_of(wrapped.begin(), wrapped.end(), [](int16_t v) { return v > 0; }));
}

TEST_F(Gf1Card, OutputFrameCountFollowsTheClock) {
    size_t total = 0;
    // Each slice is 630 host frames long, but its end is cut to a whole clock; the lost fractions
    // must not add or drop a frame.
    for (int i = 1; i <= 70; ++i) total += render(seconds(i / 70.0)).size() / 2;
    EXPECT_EQ(total, host_rate);
}

}  // namespace
