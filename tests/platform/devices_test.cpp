// The machine's devices: clock conversions, the PIT, PIC, vectors, keyboard, ports, DAC and CRTC.
#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cmath>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/screen_picture.h"
#include "platform/vga.h"
#include "tests/support/machine_run.h"

namespace {

using platform::Clock;

// The count keeps its value from one test to the next, so a test that compares it has to clear it
// first. It wraps to 0 after 65535; ten seconds at 100 Hz gives only about 1000.
std::atomic<uint16_t> ticks_seen{0};
// The write of 0x20 to port 0x20 is the end-of-interrupt command. Without it the interrupt
// controller would hold back further timer interrupts and the count would stop at 1.
void counting_handler() {
    ticks_seen = static_cast<uint16_t>(ticks_seen + 1);
    platform::outp(0x20, 0x20);
}

// Command 0x36 selects channel 0, mode 3, with the low byte of the divisor sent before the high
// byte, so the two data writes cannot change places. Divisor 17045 is 0x4295 and goes out as 0x95,
// then 0x42. A divisor of 0 counts as 65536.
void program_divisor(uint16_t divisor) {
    platform::outp(0x43, 0x36);
    platform::outp(0x40, static_cast<uint8_t>(divisor & 0xFF));
    platform::outp(0x40, static_cast<uint8_t>(divisor >> 8));
}

// Conversions of machine time round down exactly, also where the plain product would overflow.
TEST(ClockConversions, RoundDownExactlyAtAnyMachineTime) {
    // The reference product needs more than 64 bits: 2^62 times 1000000 is about 2^82.
    __extension__ using Wide = unsigned __int128;
    const auto exact = [](uint64_t count, uint64_t from_hz, uint64_t to_hz) {
        return static_cast<uint64_t>(Wide{count} * to_hz / from_hz);
    };
    constexpr uint64_t hz = platform::pit_input_hz;
    for (const uint64_t t :
         {uint64_t{0}, uint64_t{1}, hz - 1, hz, 3 * hz + 7, uint64_t{1} << 44, uint64_t{1} << 62}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(platform::clocks_to_microseconds(t), exact(t, hz, 1000000));
        // A clock lasts about 838 ns, so 2^62 clocks in nanoseconds would not fit in 64 bits.
        // Dividing the input by 1000 keeps the result in range.
        EXPECT_EQ(platform::clocks_to_nanoseconds(t / 1000), exact(t / 1000, hz, 1000000000));
        EXPECT_EQ(platform::microseconds_to_clocks(t / 1000), exact(t / 1000, 1000000, hz));
        EXPECT_EQ(platform::nanoseconds_to_clocks(t), exact(t, 1000000000, hz));
        EXPECT_EQ(platform::rescale(t, hz, 48000), exact(t, hz, 48000));
    }
}

// The rate is the timer's input clock over the divisor: 1193182 / 17045 = 70.0019 Hz. Divisors
// 65535 and 0 differ by one count, 18.2068 against 18.2065 Hz, and 0 must give the slow rate, not
// stop the timer.
struct RateCase {
    uint16_t divisor;
    double hz;
};

class PitRate : public testing::TestWithParam<RateCase> {};

TEST_P(PitRate, DivisorSetsTheRateOfTheTimerInterrupt) {
    const RateCase c = GetParam();
    support::run_in_machine([c] {
        // The handler goes in before the new rate is programmed, so that the first tick at that
        // rate is already counted.
        platform::set_vector(8, counting_handler);
        program_divisor(c.divisor);
        const Clock start = platform::now();
        ticks_seen = 0;
        support::idle_until(start + 10 * Clock{platform::pit_input_hz});  // ten seconds
        // Only whole ticks are counted, so ten seconds at 18.2065 Hz give about 182 ticks, or
        // 18.2. The tolerance of 0.1 Hz amounts to one tick over the whole stretch.
        EXPECT_NEAR(ticks_seen / 10.0, c.hz, 0.1);
        // The machine's own tick count has to agree with the handler's, so a tick that never
        // reached the handler would show here.
        EXPECT_EQ(platform::timer_ticks(), ticks_seen.load());
    });
}

INSTANTIATE_TEST_SUITE_P(Divisors, PitRate,
                         testing::Values(RateCase{17045, 70.0019}, RateCase{65535, 18.2068},
                                         RateCase{0, 18.2065}, RateCase{11932, 100.0}));

TEST(Pit, TickHandlerSeesItsOwnInstant) {
    support::run_in_machine([] {
        // A vector takes a plain function, so the handler lambda can't capture anything and
        // reaches this variable only because it is static. Zero means that no tick has come yet.
        static Clock seen = 0;
        platform::set_vector(8, [] {
            seen = platform::now();
            platform::outp(0x20, 0x20);
        });
        program_divisor(1000);
        const Clock programmed = platform::now();
        while (seen == 0) platform::idle();
        // The first tick is due exactly one divisor after the high byte was written, and inside
        // the handler now() must give that instant, not the end of the idle step that delivered
        // it.
        EXPECT_EQ(seen, programmed + 1000);
    });
}

TEST(Pic, TimerInterruptsStopWithoutEndOfInterrupt) {
    support::run_in_machine([] {
        static int calls = 0;
        // This handler leaves out the end of interrupt on purpose, so the controller keeps
        // treating the timer interrupt as in service.
        platform::set_vector(8, [] { ++calls; });
        program_divisor(1000);
        support::idle_until(platform::now() + 10000);
        // Ten periods of 1000 clocks pass, but only the first one gets through.
        EXPECT_EQ(calls, 1);
        platform::outp(0x20, 0x20);
        support::idle_until(platform::now() + 1000);
        // The acknowledgement lets one more interrupt in. That call is again left unacknowledged,
        // so the count stops at 2 and the ticks held back earlier are not made up one by one.
        EXPECT_EQ(calls, 2);
    });
}

uint64_t bios_ticks = 0;

TEST(Vectors, PowerOnHandlersAcknowledgeAndCanBePutBack) {
    support::RunOptions options;
    // The port accesses have to be recorded, because the acknowledgements are counted from them
    // after the run.
    options.keep_ports = true;
    const support::RunRecord run = support::run_in_machine(
        [] {
            const platform::InterruptHandler bios = platform::get_vector(8);
            ASSERT_NE(bios, nullptr);
            platform::set_vector(8, counting_handler);
            EXPECT_EQ(platform::get_vector(8), counting_handler);
            platform::set_vector(8, bios);
            support::idle_until(platform::pit_input_hz);  // 18.2 ticks at power-on
            bios_ticks = platform::timer_ticks();
        },
        options);
    uint64_t eois = 0;
    // The handler present at power-on must acknowledge each tick itself: one write of 0x20 to port
    // 0x20 per tick, 18 in the first second.
    for (const auto& access : run.ports) {
        if (access.write && access.port == 0x20 && access.value == 0x20) ++eois;
    }
    EXPECT_EQ(bios_ticks, 18u);
    EXPECT_EQ(eois, bios_ticks);
}

TEST(Keyboard, ScanCodesRaiseIrq1OneByteEach) {
    support::run_in_machine([] {
        static std::vector<uint8_t> codes;
        // The static vector outlives the test body, so a repeated run would otherwise start with
        // old codes.
        codes.clear();
        platform::set_vector(9, [] {
            codes.push_back(platform::inp(0x60));
            platform::outp(0x20, 0x20);
        });
        // 0xE0 is the prefix of an extended key, and 0xC8 is 0x48 with the release bit 0x80 set.
        // The four bytes are queued without a pause, yet each needs its own interrupt, since the
        // handler reads just one byte per call.
        for (uint8_t code : {uint8_t{0xE0}, uint8_t{0x48}, uint8_t{0xE0}, uint8_t{0xC8}}) {
            platform::press_key(code);
        }
        for (int i = 0; i < 10; ++i) platform::idle();
        EXPECT_EQ(codes, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8}));
    });
}

TEST(PortBus, UnclaimedPortsReadFfAndWordsSplitIntoBytes) {
    support::run_in_machine([] {
        EXPECT_EQ(platform::inp(0x300), 0xFF);
        platform::outp(0x300, 0x12);
        // A word read joins the bytes of ports 0x300 and 0x301, each 0xFF, and the earlier write
        // leaves no trace.
        EXPECT_EQ(platform::inpw(0x300), 0xFFFF);
        platform::outpw(0x3D4, 0x0309);  // index 9 to 3D4h, value 3 to 3D5h
        platform::outp(0x3D4, 0x09);
        EXPECT_EQ(platform::inp(0x3D5), 0x03);
    });
}

TEST(Dac, AutoIncrementsAfterEveryThirdByteAndKeepsSixBits) {
    support::run_in_machine([] {
        // Nine bytes fill three entries: 254, 255 and, after the wrap, 0. Values keep their low
        // six bits, so 0x44 reads back as 0x04 and 0xFF as 0x3F.
        platform::outp(0x3C8, 254);
        for (int v : {1, 2, 3, 0x44, 0xFF, 0x3F, 7, 8, 9})
            platform::outp(0x3C9, static_cast<uint8_t>(v));
        // Reading has its own index port, 0x3C7; 0x3C8 sets the index for writing.
        platform::outp(0x3C7, 254);
        std::array<uint8_t, 9> back{};
        for (uint8_t& v : back) v = platform::inp(0x3C9);
        EXPECT_EQ(back,
                  (std::array<uint8_t, 9>{1, 2, 3, 0x04, 0x3F, 0x3F, 7, 8, 9}));  // wraps to 0
    });
}

TEST(Retrace, StatusBit3PulsesAt70086HzAndWaitsSeeEveryStart) {
    const support::RunRecord run = support::run_in_machine([] {
        std::vector<Clock> starts;
        bool previous = false;
        // 701 starts enclose 700 full periods, which is why 700 is divided by the time between the
        // first and the last.
        while (starts.size() < 701) {
            const bool retrace = (platform::inp(0x3DA) & 0x08) != 0;
            // Only the change from 0 to 1 counts, so a pulse seen by several reads is recorded
            // once.
            if (retrace && !previous) starts.push_back(platform::now());
            previous = retrace;
            platform::idle();
        }
        const double seconds = platform::clocks_to_seconds(starts.back() - starts.front());
        EXPECT_NEAR(700 / seconds, 70.086, 0.001);
    });
    ASSERT_GE(run.hashes.size(), 701u);
    // Consecutive indices show that no picture was left out of the record.
    for (size_t i = 0; i < run.hashes.size(); ++i) EXPECT_EQ(run.hashes[i].index, i);
}

// In real time the show's retrace wait (while in retrace: sleep; while not: sleep) wakes some
// time after each edge it sleeps to. Whether it wakes inside the 76-clock pulse, after it or
// nearly 2 ms late, and whether the first wait begins in a pulse or just after a retrace no read
// saw, every wait ends at the next retrace's start, none skipped, none twice.
TEST(Retrace, RealTimeWaitsThatWakeLateEndAtEveryStart) {
    using platform::Vga;
    struct Case {
        Clock first_read;  // after the first retrace's start
        Clock late;
    };
    for (const Case c :
         {Case{5, 10}, Case{5, 140}, Case{1900, 10}, Case{1900, 140}, Case{1900, 2000}}) {
        SCOPED_TRACE(testing::Message() << c.first_read << " " << c.late);
        Vga vga;
        vga.power_on(true);
        Clock now = Vga::retrace_start(0) + c.first_read;
        const auto in_retrace = [&] { return (vga.read8(0x3DA, now) & 0x08) != 0; };
        const auto sleep = [&] { now = Vga::next_edge(now) + c.late; };
        for (uint64_t wait = 1; wait <= 20; ++wait) {
            // The limit of five wakes turns a wait that would never end into a failed assertion.
            int wakes = 0;
            while (in_retrace() && wakes < 5) sleep(), ++wakes;
            while (!in_retrace() && wakes < 5) sleep(), ++wakes;
            ASSERT_LT(wakes, 5) << "wait " << wait;
            // Retrace 0 had already started before the first wait, so after wait n exactly n + 1
            // retraces have started.
            EXPECT_EQ(Vga::retraces_started(now), wait + 1) << "wait " << wait;
        }
    }
}

// What a screen shows for video rows 0..199 filled with their own row number as the colour.
std::vector<uint8_t> shown_rows(uint16_t crtc_word) {
    support::RunOptions options;
    options.keep_frames = 2;
    const auto run = support::run_in_machine(
        [crtc_word] {
            platform::bios_set_mode(0x13);
            for (int y = 0; y < 200; ++y) {
                std::fill_n(platform::video_memory() + y * 320, 320, static_cast<uint8_t>(y));
            }
            platform::outp(0x3C8, 0);
            // Entry i becomes the grey i & 63, so a row's number can be read back from the screen
            // modulo 64: row 70 shows grey 6.
            for (int i = 0; i < 256; ++i) {
                for (int c = 0; c < 3; ++c) platform::outp(0x3C9, static_cast<uint8_t>(i & 63));
            }
            platform::outpw(0x3D4, crtc_word);
            while (platform::now() < platform::pit_input_hz / 30) platform::idle();
        },
        options);
    std::vector<uint8_t> rows;
    // An empty result stands for failure, here and for an uneven row below; the caller notices by
    // checking for 200 rows.
    if (run.frames.size() < 2) return rows;
    platform::RgbPicture picture;
    platform::render_picture(run.frames[1].view(), picture);
    for (size_t y = 0; y < 200; ++y) {
        // A picture line is 320 pixels of three bytes, 960 in all.
        const uint8_t* line = picture.data() + y * 960;
        for (size_t i = 0; i < 960; ++i) {
            if (line[i] != line[0]) return {};  // every pixel of a row shows one grey
        }
        // The shift turns the eight-bit brightness back into the six-bit DAC value: 255 becomes
        // 63.
        rows.push_back(line[0] >> 2);
    }
    return rows;
}

TEST(Crtc, MaximumScanLineRepeatsRowsOnScreen) {
    const std::vector<uint8_t> normal = shown_rows(0x0109);
    const std::vector<uint8_t> doubled = shown_rows(0x0309);
    ASSERT_EQ(normal.size(), 200u);
    ASSERT_EQ(doubled.size(), 200u);
    for (int y = 0; y < 200; ++y) {
        EXPECT_EQ(normal[static_cast<size_t>(y)], y & 63) << y;
        EXPECT_EQ(doubled[static_cast<size_t>(y)], (y / 2) & 63) << y;
    }
}

TEST(Bios, ModeSwitchClearsVideoMemoryAndTextModeShowsABlankScreen) {
    support::RunOptions options;
    options.keep_frames = 3;
    const auto run = support::run_in_machine(
        [] {
            platform::bios_set_mode(0x13);
            platform::video_memory()[5] = 9;
            platform::bios_set_mode(0x13);
            EXPECT_EQ(platform::video_memory()[5], 0);
            platform::video_memory()[5] = 9;
            platform::outp(0x3C8, 9);
            for (int c = 0; c < 3; ++c) platform::outp(0x3C9, 63);
            while (platform::now() < platform::pit_input_hz / 50) platform::idle();
            platform::bios_set_mode(0x03);
            while (platform::now() < platform::pit_input_hz / 20) platform::idle();
        },
        options);
    ASSERT_GE(run.hashes.size(), 3u);
    platform::RgbPicture picture;
    platform::render_picture(run.frames[0].view(), picture);
    // Byte 15 is the red part of pixel 5, the one set to colour 9, which the palette writes made
    // white.
    EXPECT_EQ(picture[15], 255);
    const auto graphics = run.hashes[0].hash;
    const auto text = run.hashes.back();
    EXPECT_EQ(text.mode, 0x03);
    EXPECT_NE(graphics, text.hash);
    // Blank cells in the default colours: black but for the cursor at the top left.
    platform::StoredFrame blank;
    for (size_t i = 0; i < blank.text.size(); i += 2) blank.text[i + 1] = 0x07;
    // Bit 5 of the cursor start switches the cursor off, which leaves nothing but blank cells to
    // draw. Attribute 0x07 is light grey on black, so each dot must be black.
    blank.cursor.start = 0x20;
    std::vector<uint8_t> dots(720 * 400 * 3);
    platform::render_text_picture(blank.view(), dots.data());
    EXPECT_EQ(std::count(dots.begin(), dots.end(), 0), static_cast<long>(dots.size()));
}

}  // namespace
