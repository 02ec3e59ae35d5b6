// The two composed modules as files: the header values every player reads alike, the limits of
// our loader, the block layout it relies on, and cells that our sequencer and the reference
// players play the same way.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "tests/tools/data/module_view.h"
#include "tools/data/modules.h"

namespace composer_test {
namespace {

// Each composed module is built in memory, parsed once into a ModuleView, and then checked both
// through that view and by raw byte offsets. The checks move outward from the file header to the
// order list, the loader's size limits, the placement of blocks, the single cells and finally a
// simulated playback. The parsed views are shared by the tests and only read, so the tests can run
// in any order. Each table entry supplies the builder, the expected speed and tempo, and whether
// the song is played twice to test its loop.
struct ModuleCase {
    const char* name;
    std::vector<uint8_t> (*build)();
    uint8_t speed;
    uint8_t tempo;
    bool loops;
};

const ModuleCase kModules[] = {
    {"parts", tools::build_parts_module, 8, 175, false},
    {"credits", tools::build_credits_module, 12, 175, true},
};

class ComposedModule : public testing::TestWithParam<ModuleCase> {
  protected:
    // Both modules are built and parsed on the first call and kept until the program ends. Any
    // name but the first entry's selects the second view, so a third module needs its own view and
    // its own branch here.
    static const ModuleView& view() {
        static ModuleView views[2] = {read_module(kModules[0].build()),
                                      read_module(kModules[1].build())};
        return views[std::strcmp(GetParam().name, kModules[0].name) == 0 ? 0 : 1];
    }
};

TEST_P(ComposedModule, ReadsWholeWithoutError) {
    const ModuleView& m = view();
    EXPECT_EQ(m.error, "");
    EXPECT_FALSE(m.song().empty());
}

TEST_P(ComposedModule, HeaderHoldsTheValuesEveryPlayerReadsAlike) {
    const ModuleView& m = view();
    EXPECT_EQ(m.u8(0x1C), 0x1A);
    EXPECT_EQ(m.u8(0x1D), 16);
    EXPECT_EQ(std::memcmp(m.bytes.data() + 0x2C, "SCRM", 4), 0);
    EXPECT_EQ(m.u16(0x28), 0x1320);
    EXPECT_EQ(m.u16(0x2A), 2);
    EXPECT_EQ(m.u8(0x30), 64);
    EXPECT_EQ(m.u8(0x31), GetParam().speed);
    EXPECT_EQ(m.u8(0x32), GetParam().tempo);
    EXPECT_EQ(m.u8(0x34), 16);
    EXPECT_NE(m.u8(0x35), 252) << "no pan table";
    // Sixteen values below 16 that are all different must be 0 to 15, each used once, in whatever
    // order.
    std::set<uint8_t> settings;
    for (size_t k = 0; k < 16; ++k) {
        EXPECT_LT(m.u8(0x40 + k), 16) << "channel " << k;
        settings.insert(m.u8(0x40 + k));
    }
    EXPECT_EQ(settings.size(), 16u) << "each channel its own slot";
}

TEST_P(ComposedModule, OrderListIsEvenAndPaddedWithEndMarks) {
    const ModuleView& m = view();
    EXPECT_EQ(m.order_count % 2, 0);
    EXPECT_LE(m.order_count, 256);
    const size_t played = m.song().size();
    // The check is fatal because the subtraction below relies on at least one entry following the
    // song.
    ASSERT_LT(played, m.orders.size()) << "an end mark follows the song";
    for (size_t i = played; i < m.orders.size(); ++i) EXPECT_EQ(m.orders[i], 255);
    // One mark is required and the count is even, so two are enough: seven played orders take one
    // mark, eight take two.
    EXPECT_LE(m.orders.size() - played, 2u);
    for (const uint8_t order : m.song()) EXPECT_LT(order, m.patterns.size());
}

TEST_P(ComposedModule, StaysWithinTheLoadersLimits) {
    const ModuleView& m = view();
    EXPECT_LE(m.samples.size(), 31u);
    EXPECT_LE(m.patterns.size(), 64u);
    uint64_t sample_memory = 0;
    for (const Sample& s : m.samples) {
        EXPECT_GT(s.length, 0u);
        EXPECT_LE(s.length, 64000u);
        sample_memory += s.length;
    }
    // The single limits do not ensure this one: 31 samples of 64000 bytes would come to 1984000,
    // well above 1048576.
    EXPECT_LE(sample_memory, 1u << 20);
    // The length word counts its own two bytes, so the packed data is two bytes shorter than it
    // says.
    for (const Pattern& p : m.patterns) EXPECT_LE(p.length_word - 2, 64000);
}

TEST_P(ComposedModule, BlocksAreAlignedAndFollowEachOtherInLoadOrder) {
    const ModuleView& m = view();
    // A 96-byte header is followed by one byte per order and a two-byte pointer per block. With 10
    // orders, 5 samples and 20 patterns the tables end at 96 + 10 + 50 = 156, so the first header
    // can start at 160.
    size_t end = 96 + m.order_count + 2 * (m.samples.size() + m.patterns.size());
    for (const Sample& s : m.samples) {
        // The file's pointers count units of 16 bytes, so a block at another offset could not be
        // named.
        EXPECT_EQ(s.header_offset % 16, 0u);
        EXPECT_GE(s.header_offset, end);
        end = s.header_offset + 80;
    }
    for (const Pattern& p : m.patterns) {
        EXPECT_EQ(p.offset % 16, 0u);
        EXPECT_GE(p.offset, end);
        // Our loader reads the length word's count after the word: two bytes past the data.
        end = p.offset + 2 + p.length_word;
    }
    for (const Sample& s : m.samples) {
        EXPECT_EQ(s.data_offset % 16, 0u);
        EXPECT_GE(s.data_offset, end) << "samples follow the patterns";
        end = s.data_offset + s.length;
    }
    EXPECT_LE(end, m.bytes.size());
}

TEST_P(ComposedModule, SampleHeadersAreCleanScrsHeaders) {
    const ModuleView& m = view();
    for (const Sample& s : m.samples) {
        const size_t h = s.header_offset;
        EXPECT_EQ(m.u8(h), 1) << "sampled instrument";
        EXPECT_EQ(std::memcmp(m.bytes.data() + h + 0x4C, "SCRS", 4), 0);
        EXPECT_EQ(m.u8(h + 0x1E), 0) << "not packed";
        EXPECT_LE(m.u8(h + 0x1C), 64);
        EXPECT_GE(s.c2_speed, 1u) << "the base rate is all 32 bits; our loader reads it whole";
        if (s.looped) {
            EXPECT_LT(s.loop_start, s.loop_end);
            EXPECT_LE(s.loop_end, s.length);
        }
    }
}

TEST_P(ComposedModule, EveryCellPlaysAlikeInOurSequencerAndReferencePlayers) {
    const ModuleView& m = view();
    for (const Pattern& p : m.patterns) {
        for (const Cell& c : p.cells) {
            // The high four bits are the octave and the low four the semitone, so 0x4B is the last
            // semitone of octave 4. 255 is an empty note and 254 a note cut; neither splits this
            // way.
            if (c.note != 255 && c.note != 254) {
                EXPECT_LE(c.note & 0x0F, 11);
                EXPECT_LE(c.note >> 4, 9);
                EXPECT_GE(c.instrument, 1) << "every note carries its instrument";
                EXPECT_LE(c.instrument, m.samples.size());
            }
            // An instrument alone would restart the voice in our sequencer only.
            if (c.note == 255 || c.note == 254) {
                EXPECT_EQ(c.instrument, 0);
            }
            EXPECT_TRUE(c.volume <= 63 || c.volume == 255);
            if (c.has_command) {
                EXPECT_EQ(c.command, 0) << "only sync marks";
                EXPECT_EQ(c.info, 0x80);
            }
        }
    }
}

TEST_P(ComposedModule, CutsAVoiceOnlyAfterItsVolumeIsDown) {
    const ModuleView& m = view();
    // One Playback serves all passes, so the voices left sounding by the last row meet the first
    // row of the second pass.
    Playback playback(m);
    const int passes = GetParam().loops ? 2 : 1;  // a loop also joins its end to its start
    for (int pass = 0; pass < passes; ++pass) {
        for (const PlayedRow& row : played_rows(m, GetParam().speed)) playback.play(row);
    }
    EXPECT_EQ(playback.loud_cuts(), 0);
}

// The view keeps the bytes of its own build, so this compares two separate runs of the builder.
TEST_P(ComposedModule, BuildsTheSameBytesEveryTime) {
    EXPECT_EQ(GetParam().build(), view().bytes);
}

INSTANTIATE_TEST_SUITE_P(Modules, ComposedModule, testing::ValuesIn(kModules),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace composer_test
