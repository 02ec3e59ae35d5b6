// The parts on the show's own data (KORVA_DATA): script lengths on the virtual clock, every
// credit line within its row, and golden frame hashes, which change only on purpose (new
// pictures or a changed drawing are such a purpose: print the new hashes and review the PNGs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "archive/resource_archive.h"
#include "framework/part_runner.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/picture_blocks.h"
#include "hardware/tick_service.h"
#include "parts/cage.h"
#include "parts/ending.h"
#include "parts/spiral.h"
#include "parts/textured_solids.h"
#include "platform/pc.h"
#include "tests/support/machine_run.h"
#include "tests/support/part_stage.h"
#include "tests/support/show_data.h"

namespace {

// Runs part entries and the credit text functions on KORVA.001 inside a simulated PC, then checks
// running length, picture hashes, palettes and text columns. Each test skips itself when show_data
// gives an empty path. The part tests go through run_on_show_data, which raises the stage, times
// the entry and hands back a PartRun holding the record and the palette to compare with. The
// credit tests start no part: they load the font themselves, gather offending lines inside the
// machine and compare that list with an empty one afterwards, so a failure names the lines.
std::filesystem::path show_data() {
    return support::show_data_directory();
}

// What one run leaves behind for the checks, which happen after the machine has stopped.
struct PartRun {
    support::RunRecord record;
    uint64_t ticks = 0;  // from the entry's call to its return
    // A copy of the 768 palette bytes, 256 colours of three components, taken before the entry
    // starts.
    std::vector<uint8_t> child_palette;
};

// Runs `entry` as the main routine would, without music (so no sync mark is waited for).
PartRun run_on_show_data(void (*entry)(), size_t keep_frames = 0) {
    PartRun run;
    support::RunOptions options;
    options.keep_frames = keep_frames;
    options.config.gus_port = std::nullopt;
    options.config.directory = show_data();
    run.record = support::run_in_machine(
        [&run, entry] {
            support::raise_part_stage("KORVA.001");
            run.child_palette.assign(framework::child_palette, framework::child_palette + 768);
            // The clock is read after the stage is raised and again before it is lowered, so
            // neither step counts towards the part's length.
            const uint64_t start = platform::timer_ticks();
            entry();
            run.ticks = platform::timer_ticks() - start;
            support::lower_part_stage();
        },
        options);
    return run;
}

// One row of the golden table: a part's entry, its expected length and the pictures pinned along
// its run.
struct Golden {
    const char* name;
    void (*entry)();
    uint64_t script_ticks;  // script length, or the ending's steps and fades
    uint64_t early_ticks;   // the ending's waits that find a tick raised during a fade
    std::vector<std::pair<size_t, uint64_t>> frames;  // retrace index, picture hash
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Golden; without it a failing parameter is printed as raw bytes.
void PrintTo(const Golden& golden, std::ostream* out) {
    *out << golden.name;
}

class PartsOnShowData : public ::testing::TestWithParam<Golden> {};

TEST_P(PartsOnShowData, RunsItsLengthAndShowsItsGoldenFrames) {
    if (show_data().empty()) GTEST_SKIP() << "KORVA_DATA holds no KORVA.001";
    const Golden& g = GetParam();
    // No frames are kept here, since the hashes in the record are enough for the comparison.
    const PartRun run = run_on_show_data(g.entry);
    // The script's ticks, plus the tick a loader may start between two ticks.
    EXPECT_GE(run.ticks + g.early_ticks, g.script_ticks);
    // With early_ticks 0 a part may take from script_ticks to script_ticks + 2 ticks; the ending,
    // with 6, may also come in up to 6 ticks short.
    EXPECT_LE(run.ticks, g.script_ticks + 2);
    EXPECT_TRUE(run.record.errors.empty()) << run.record.errors;
    for (const auto& [index, hash] : g.frames) {
        // A run with too few retraces stops the test here, before the hash is read past the end of
        // the vector.
        ASSERT_LT(index, run.record.hashes.size());
        EXPECT_EQ(run.record.hashes[index].hash, hash) << g.name << " retrace " << index;
    }
}

// The ending: every line of both rolls two ticks a step, and four fades paced by the retrace.
constexpr uint64_t ending_ticks =
    (parts::first_roll_length + parts::second_roll_length) * 2 * parts::roll_line_steps +
    static_cast<uint64_t>(4 * graphics::fade_steps * hardware::tick_hz / platform::retrace_hz);

// Each frames entry pairs a retrace index, counted from 0, with the hash expected there. An index
// must lie below the number of retraces the part's run records.
INSTANTIATE_TEST_SUITE_P(Golden, PartsOnShowData,
                         ::testing::Values(Golden{"spiral",
                                                  parts::spiral_run,
                                                  framework::script_ticks(parts::spiral_script),
                                                  0,
                                                  {{60, 9825060402013330274u},
                                                   {250, 2321504108908489773u},
                                                   {400, 13093452841914304057u}}},
                                           Golden{"cube",
                                                  parts::cube_run,
                                                  framework::script_ticks(parts::cube_script),
                                                  0,
                                                  {{60, 11833843806599083266u},
                                                   {250, 2139623914405308176u},
                                                   {450, 16825382328167268660u}}},
                                           Golden{"tube",
                                                  parts::tube_run,
                                                  framework::script_ticks(parts::tube_script),
                                                  0,
                                                  {{60, 5630299701453345617u},
                                                   {250, 12174023949899963971u},
                                                   {450, 12692213997435442203u}}},
                                           Golden{"block",
                                                  parts::block_run,
                                                  framework::script_ticks(parts::block_script),
                                                  0,
                                                  {{60, 17832062991415952350u},
                                                   {250, 957691275622861769u},
                                                   {450, 1522158387382093752u}}},
                                           Golden{"cage",
                                                  parts::cage_run,
                                                  framework::script_ticks(parts::cage_script),
                                                  0,
                                                  {{60, 11086649877320582432u},
                                                   {500, 866021591757040622u},
                                                   {900, 5112365919011404051u},
                                                   {1100, 3295815327605906917u}}},
                                           Golden{"ending",
                                                  parts::ending_run,
                                                  ending_ticks,
                                                  6,
                                                  {{300, 14945978656444484549u},
                                                   {1500, 16843025914208182921u},
                                                   {3000, 8483575546486443081u},
                                                   {4500, 1995236128296215590u}}}),
                         [](const ::testing::TestParamInfo<Golden>& param_info) {
                             // The name becomes the suffix of the test's name, so it must be
                             // unique in the table and use only letters, digits and underscores.
                             return std::string(param_info.param.name);
                         });

// The cube stands for the solids here: black at first, then a palette held at 63/64 of full, and
// the full palette appearing only once the fade-out begins.
TEST(SolidsOnShowData, FadeInStopsOneStepShortAndFadeOutStartsFromTheFullPalette) {
    if (show_data().empty()) GTEST_SKIP() << "KORVA_DATA holds no KORVA.001";
    constexpr uint16_t cube_ticks = framework::script_ticks(parts::cube_script);
    constexpr uint16_t fade_out =
        framework::event_tick(parts::cube_script, parts::solid_event::fade_out);
    // Keeps one frame per script tick, which gives the search below cube_ticks frames to look
    // through.
    const PartRun run = run_on_show_data(parts::cube_run, cube_ticks);
    ASSERT_EQ(run.record.frames.size(), cube_ticks);
    std::vector<uint8_t> step63(768);
    // The division truncates, so a component from 1 to 63 comes out exactly one lower: 63 * 63 /
    // 64 = 62, and 63 * 1 / 64 = 0. Zero stays zero. That difference of one is what tells the held
    // palette from the full one.
    for (size_t i = 0; i < 768; ++i)
        step63[i] = static_cast<uint8_t>(63 * run.child_palette[i] / 64);
    // Compares as many bytes as the kept DAC state has, so the palette passed in must be at least
    // as long.
    const auto dac_is = [&run](size_t frame, const std::vector<uint8_t>& palette) {
        const auto& dac = run.record.frames[frame].dac;
        return std::equal(dac.begin(), dac.end(), palette.begin());
    };
    EXPECT_TRUE(std::all_of(run.record.frames[0].dac.begin(), run.record.frames[0].dac.end(),
                            [](uint8_t b) { return b == 0; }));
    // Three samples spread over the time between the two fades; all must still show the 63/64
    // palette.
    for (const size_t frame : {80u, 250u, 410u}) EXPECT_TRUE(dac_is(frame, step63)) << frame;
    // Finds the first frame with the unreduced palette. The bound is tested before the frame is
    // indexed, and if no frame matches, first_full ends at cube_ticks.
    size_t first_full = 0;
    while (first_full < cube_ticks && !dac_is(first_full, run.child_palette)) ++first_full;
    // The full palette may not appear before the fade-out event's tick, and must appear within
    // three frames of it.
    EXPECT_GE(first_full, fade_out);
    EXPECT_LE(first_full, fade_out + 3u);
}

TEST(SpiralOnShowData, FirstFrameShowsOnAWhiteScreenPalette) {
    if (show_data().empty()) GTEST_SKIP() << "KORVA_DATA holds no KORVA.001";
    const PartRun run = run_on_show_data(parts::spiral_run, 1);
    ASSERT_EQ(run.record.frames.size(), 1u);
    const auto& dac = run.record.frames[0].dac;
    // DAC components have six bits, so 63 in all three is white: whatever the first frame draws,
    // the screen is plain white.
    EXPECT_TRUE(std::all_of(dac.begin(), dac.end(), [](uint8_t b) { return b == 63; }));
}

TEST(CreditsOnShowData, EveryLineFitsItsRow) {
    if (show_data().empty()) GTEST_SKIP() << "KORVA_DATA holds no KORVA.001";
    support::RunOptions options;
    options.config.gus_port = std::nullopt;
    options.config.directory = show_data();
    std::vector<std::string> too_wide;
    support::run_in_machine(
        [&too_wide] {
            // No stage is raised and no part runs, so the archive is opened and the font loaded
            // here, before any line is measured.
            archive::open_resources(archive::mode_archive, "KORVA.001");
            archive::load_resource(&parts::ending_font, "ENDING.KVV");
            const auto check = [&too_wide](const char* line, int centre) {
                const int width = parts::credit_text_width(line);
                // For a centre of 160, a width of 318 gives left = 1 and an end of 319, which
                // passes; a width of 319 also gives left = 1 but ends at 320 and is reported.
                const int left = centre - width / 2;
                // The last glyph may ink the column after its advance.
                if (left < 0 || left + width >= 320) too_wide.emplace_back(line);
            };
            for (const char* line : parts::first_roll_lines) check(line, parts::first_roll_centre);
            for (const char* line : parts::second_roll_lines)
                check(line, parts::second_roll_centre);
            platform::dos_free(parts::ending_font);
            // The font pointer is global and outlives the machine, so it is cleared once its
            // memory is freed.
            parts::ending_font = nullptr;
        },
        options);
    EXPECT_EQ(too_wide, std::vector<std::string>{});
}

// Each line of the second roll rises through the screen's rows 78..179, where the emblem is
// put over it: no column that a line inks may hold an opaque pixel of the emblem in those rows.
TEST(CreditsOnShowData, SecondRollLinesPassClearOfTheEmblem) {
    if (show_data().empty()) GTEST_SKIP() << "KORVA_DATA holds no KORVA.001";
    support::RunOptions options;
    options.config.gus_port = std::nullopt;
    options.config.directory = show_data();
    std::vector<std::string> hidden;
    support::run_in_machine(
        [&hidden] {
            archive::open_resources(archive::mode_archive, "KORVA.001");
            archive::load_resource(&parts::ending_font, "ENDING.KVV");
            graphics::PictureBlock* emblem = nullptr;
            archive::load_resource(&emblem, "ENDING2.KVG");
            // Counts the emblem's rows that lie above the text row. Taking the smaller of that and
            // the height keeps the scan below within the block's pixels.
            const int shown_rows =
                std::min<int>(emblem->height, parts::roll_text_row - parts::second_picture_y);
            const auto opaque_in_column = [emblem, shown_rows](int column) {
                // Turns a screen column into one of the emblem's own; columns to its left or right
                // cover nothing, and rejecting them also keeps the pixel index in range.
                const int u = column - parts::second_picture_x;
                if (u < 0 || u >= emblem->width) return false;
                for (int v = 0; v < shown_rows; ++v) {
                    // Pixels are stored row by row, and colour 0 counts as transparent.
                    if (graphics::block_pixels(emblem)[v * emblem->width + u] != 0) return true;
                }
                return false;
            };
            std::vector<uint8_t> layer(64000);
            for (const char* line : parts::second_roll_lines) {
                // Clears the previous line's ink, which would otherwise be charged to this one.
                std::fill(layer.begin(), layer.end(), 0);
                const int width = parts::credit_text_width(line);
                // One drawing at the text row is enough: rising changes a line's rows but not its
                // columns. The left edge follows the same centring as in the row test above.
                parts::draw_credit_text(layer.data(),
                                        static_cast<int16_t>(parts::second_roll_centre - width / 2),
                                        parts::roll_text_row, line);
                for (int column = 0; column < 320; ++column) {
                    bool inked = false;
                    // Looks from the text row down to the last screen row, so ink at any height of
                    // a glyph marks its column.
                    for (int row = parts::roll_text_row; row < 200; ++row) {
                        inked = inked || layer[static_cast<size_t>(row * 320 + column)] != 0;
                    }
                    if (inked && opaque_in_column(column)) {
                        hidden.push_back(std::string(line) + " (column " + std::to_string(column) +
                                         ")");
                        // The first clash is enough to report a line, so each line is listed at
                        // most once.
                        break;
                    }
                }
            }
            platform::dos_free(emblem);
            platform::dos_free(parts::ending_font);
            parts::ending_font = nullptr;
        },
        options);
    EXPECT_EQ(hidden, std::vector<std::string>{});
}

}  // namespace
