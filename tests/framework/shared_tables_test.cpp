// The shared tables as the start-up builds them: fixed-point angles, palettes and their freeing.
#include "framework/shared_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "archive/resource_archive.h"
#include "tests/support/archive_builder.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/spine_kit.h"

namespace {

// Copies of the tables, taken while the machine runs. The originals are freed before the run ends,
// so the tests must not read through the framework's pointers.
std::vector<int32_t> sin_fixed;
std::vector<int32_t> cos_fixed;
std::vector<float> sin_table;
std::vector<uint8_t> violet, black, white, child;
uint32_t free_before = 0;
uint32_t free_after = 0;

void build_and_free() {
    archive::open_resources(archive::mode_archive, "KORVA.001");
    // Measured after the archive is opened and before the tables are built, so the difference from
    // free_after covers the tables and not what opening the archive took.
    free_before = platform::dos_free_bytes();
    framework::build_shared_tables();
    sin_fixed.assign(framework::sin_fixed, framework::sin_fixed + 512);
    cos_fixed.assign(framework::cos_fixed, framework::cos_fixed + 512);
    sin_table.assign(framework::sin_table, framework::sin_table + 512);
    violet.assign(framework::violet_palette, framework::violet_palette + 768);
    black.assign(framework::black_palette, framework::black_palette + 768);
    white.assign(framework::white_palette, framework::white_palette + 768);
    child.assign(framework::child_palette, framework::child_palette + 768);
    framework::free_shared_tables();
    free_after = platform::dos_free_bytes();
}

class SharedTables : public ::testing::Test {
  protected:
    // The build runs once for the whole suite, and the tests only read the copies it left.
    static void SetUpTestSuite() {
        support::ScratchDirectory directory;
        // The archive holds just CHILD.KVC, which is enough for the build to finish with exit
        // status 0.
        directory.write("KORVA.001",
                        spine_test::build_archive({{"CHILD.KVC", spine_test::test_palette(9)}}));
        support::RunOptions options;
        options.config.directory = directory.path();
        exit_status = support::run_in_machine(build_and_free, options).exit_status;
    }
    static int exit_status;
};
// Stays at -1 until the machine run has returned, so the tests stop at their first assertion and
// do not index empty vectors.
int SharedTables::exit_status = -1;

TEST_F(SharedTables, FixedPointSineAndCosine) {
    ASSERT_EQ(exit_status, 0);
    // A full turn is 512 entries and 1.0 is 16384. Entry 64 is 45 degrees: 0.70711 * 16384 =
    // 11585.2, stored as 11585.
    const std::vector<std::pair<size_t, int32_t>> sines{{0, 0},        {1, 201},   {64, 11585},
                                                        {128, 16384},  {256, 0},   {300, -8423},
                                                        {384, -16384}, {511, -201}};
    // These values fix the rounding as truncation towards zero: entry 85 is 8249.97 and gives
    // 8249, and entry 170 is about -8075.6 and gives -8075. Rounding to nearest would fail both.
    const std::vector<std::pair<size_t, int32_t>> cosines{
        {0, 16384}, {1, 16382}, {85, 8249}, {170, -8075}, {256, -16384}};
    for (const auto& [i, value] : sines) EXPECT_EQ(sin_fixed[i], value) << "sin " << i;
    for (const auto& [i, value] : cosines) EXPECT_EQ(cos_fixed[i], value) << "cos " << i;
    EXPECT_FLOAT_EQ(sin_table[128], 1.0f);
    // Compared exactly, where the line above allows a few units in the last place, so a change in
    // how the sine is computed or narrowed shows up here.
    EXPECT_EQ(sin_table[43], 0.5035383701324463f);  // sin(43 pi / 256) rounded to single precision
}

TEST_F(SharedTables, Palettes) {
    ASSERT_EQ(exit_status, 0);
    // Colour 0 stays black while colour 1 and the last colour are (7, 0, 15).
    EXPECT_EQ(std::vector<uint8_t>(violet.begin(), violet.begin() + 6),
              (std::vector<uint8_t>{0, 0, 0, 7, 0, 15}));
    EXPECT_EQ(std::vector<uint8_t>(violet.end() - 3, violet.end()),
              (std::vector<uint8_t>{7, 0, 15}));
    EXPECT_EQ(black, std::vector<uint8_t>(768, 0));
    EXPECT_EQ(white, std::vector<uint8_t>(768, 63));
    // The child palette is the one read from the archive, so it must equal the bytes that
    // SetUpTestSuite packed.
    EXPECT_EQ(child, spine_test::test_palette(9));
}

TEST_F(SharedTables, FreeReleasesEveryBlock) {
    ASSERT_EQ(exit_status, 0);
    // Equality catches a block that is built but not freed, whichever table it belongs to.
    EXPECT_EQ(free_after, free_before);
}

}  // namespace
