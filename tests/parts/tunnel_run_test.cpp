// The tunnel run whole on the virtual machine, headless, from made-up pictures read as plain
// files: its length, the display switch and the first frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "archive/resource_archive.h"
#include "framework/part_runner.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "hardware/tick_service.h"
#include "parts/tunnel.h"
#include "platform/pc.h"
#include "tests/raster/raster_fixture.h"
#include "tests/support/machine_run.h"
#include "tests/support/part_stage.h"
#include "tests/support/scratch_directory.h"

namespace {

using Picture = std::vector<uint8_t>;

// The modulo keeps each byte in 0 to 63, the range of a VGA colour component. Seeds 1 and 2 give
// palettes that differ in every byte: byte 0 is 1 in one and 2 in the other.
std::vector<uint8_t> palette(int seed) {
    std::vector<uint8_t> bytes(768);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 5 + size_t(seed)) % 64);
    return bytes;
}

void write_tunnel_files(const support::ScratchDirectory& directory) {
    directory.write("CHILD.KVC", palette(1));
    directory.write("TUNNEL.KVC", palette(2));
    // A band 20 texels wide in colours 1 to 15 surrounds a hole of zeros, so farther squares show
    // through nearer ones. At u 8, v 0 the texel is 1 + 1 % 15 = 2.
    directory.write("TUNNEL.KVG", raster_test::make_block(128, 128, [](int u, int v) {
                        const bool band = u < 20 || u >= 108 || v < 20 || v >= 108;
                        return band ? static_cast<uint8_t>(1 + (u / 8 + v / 8) % 15) : uint8_t{0};
                    }));
    for (int b = 0; b < 4; ++b) {
        directory.write("BIO" + std::to_string(b + 1) + ".KVG",
                        raster_test::make_block(70, 71, [b](int u, int) {
                            return static_cast<uint8_t>(u % 9 == 0 ? 0 : 8 + b);
                        }));
    }
}

// The CRTC shares one data port among its registers, so the index must be written before the read.
// The mask drops the flag bits above the five-bit scan line count.
uint8_t crtc_max_scan_line() {
    platform::outp(graphics::crtc_index_port, graphics::max_scan_line_register);
    return platform::inp(graphics::crtc_data_port) & 0x1F;
}

// What the first frame must hold: squares 1 to 15 at their first distances, then square 0 at
// distance 0, in shades draw position / 2, over a cleared buffer.
Picture expected_first_frame() {
    Picture expected(64000, 0);
    for (int k = 0; k < 16; ++k) {
        // k = 0 gives square 1 at distance 180, k = 14 square 15 at 2700, and k = 15 wraps to
        // square 0 in shade 7.
        const int i = (k + 1) % 16;
        parts::draw_tunnel_square(expected.data(), 200, 0, 0, static_cast<int16_t>(i * 180), 0,
                                  static_cast<uint8_t>(k >> 1));
    }
    return expected;
}

struct Kept {
    Picture drawn, expected, video;
};
// The frame callback takes no arguments, so it reaches the test's local pictures through this
// pointer, which is set only while run_part runs.
Kept* kept = nullptr;

void first_frame_kept() {
    // An empty drawn picture marks the first call. The answer is taken before the copy below fills
    // it.
    const bool first = kept->drawn.empty();
    if (first) kept->expected = expected_first_frame();
    parts::tunnel_frame();
    if (!first) return;
    // Both pictures are copied at once, because later frames draw over the same memory.
    kept->drawn.assign(framework::frame_buffer, framework::frame_buffer + 64000);
    kept->video.assign(graphics::video_memory(), graphics::video_memory() + 64000);
}

TEST(TunnelRun, RunsItsScriptSwitchesTheDisplayAndShowsTheFirstFrame) {
    support::ScratchDirectory directory;
    write_tunnel_files(directory);
    support::RunOptions options;
    options.config.directory = directory.path();
    options.config.gus_port = std::nullopt;
    options.hash_frames = false;
    Kept frames;
    uint8_t during = 0, after = 0;
    // Starting from ones, the palette can only compare equal to zeros if the run left the DAC
    // black.
    std::vector<uint8_t> dac(768, 1);
    const auto run = support::run_in_machine(
        [&] {
            support::raise_part_stage(nullptr);
            parts::tunnel_load();
            during = crtc_max_scan_line();
            kept = &frames;
            framework::run_part(parts::tunnel_script, first_frame_kept);
            kept = nullptr;
            parts::tunnel_free();
            after = crtc_max_scan_line();
            graphics::get_palette(dac.data());
            support::lower_part_stage();
        },
        options);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    // The register holds scan lines per row minus one: 3 makes each row four lines high, leaving
    // 100 rows in 400 lines, and 1 is mode 13h's usual 200 rows.
    EXPECT_EQ(during, 3);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(dac, std::vector<uint8_t>(768, 0));

    // If neither mark is found the difference is 0, which fails the lower bound.
    uint64_t begin = 0, end = 0;
    for (const support::Mark& mark : run.marks) {
        if (mark.what == platform::Trace::script_begin) begin = mark.tick;
        if (mark.what == platform::Trace::part_end) end = mark.tick;
    }
    EXPECT_GE(end - begin, 1010u);
    EXPECT_LE(end - begin, 1012u);

    // Stops here if no frame was kept, before the loops below index into the picture.
    ASSERT_EQ(frames.drawn.size(), 64000u);
    EXPECT_EQ(frames.drawn, frames.expected);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(frames.drawn[size_t(50 * 320 + x)], 0) << x;
    // Video rows 0 to 99 are the window (rows 50 to 149, columns 80 to 239) doubled across;
    // rows 100 to 199 stay as the mode switch left them.
    for (int r = 0; r < 200; ++r) {
        for (int x = 0; x < 320; ++x) {
            // Video pixel 0,0 comes from column 80 of row 50, and pixel 319,99 from column 80 +
            // 159 = 239 of row 149.
            const uint8_t want = r < 100 ? frames.drawn[size_t((50 + r) * 320 + 80 + x / 2)] : 0;
            ASSERT_EQ(frames.video[size_t(r * 320 + x)], want) << x << "," << r;
        }
    }
}

}  // namespace
