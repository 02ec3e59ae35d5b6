// The GF1 driver at port level: what each operation sends to the card, in order.
#include <gtest/gtest.h>

#include "music/gf1_driver.h"
#include "tests/support/music_machine.h"

namespace music_test {
namespace {

using Ops = std::vector<std::string>;

// Six status entries in a row are what one pause of the driver leaves in the log.
const Ops delay(6, "status");

Ops concat(std::initializer_list<Ops> parts) {
    Ops all;
    for (const Ops& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The reset sequence as the card must see it.
Ops reset_sequence() {
    Ops ops = concat(
        {{"w8 4C 00"},
         delay,
         {"w8 4C 01"},
         delay,
         {"w8 41 00", "w8 45 00", "w8 49 00", "w8 0E CF", "status", "r8 41", "r8 49", "r8 8F"}});
    // All 32 voices are stopped, but only the first 16 are given register 06 and 09 values further
    // down.
    for (int v = 0; v < 32; ++v)
        ops.insert(ops.end(), {"voice " + std::to_string(v), "w8 00 03", "w8 0D 03"});
    ops.insert(ops.end(), {"r8 41", "r8 49", "r8 8F", "w8 4C 07"});
    for (int v = 0; v < 16; ++v)
        ops.insert(ops.end(), {"voice " + std::to_string(v), "w8 06 3F", "w16 09 6D60"});
    return ops;
}

// The card operations of `body`, run after the card was opened.
Ops operations_of(const std::function<void()>& body) {
    CardLog log;
    run_on_machine(
        [&] {
            music::gus_open(test_base);
            // Drops what opening the card logged. Voice 0 is selected after this, so every list
            // returned here begins with "voice 0".
            log.operations.clear();
            music::gf1_select_voice(0);
            body();
        },
        log);
    return log.operations;
}

// Two groups of ports: 260h + 6 = 266h for the status, and from 260h + 102h = 362h up to 260h +
// 107h = 367h for voices, registers and memory.
TEST(Gf1Driver, PortsFollowTheBase) {
    const music::GusPorts p = music::gus_ports_for(0x260);
    EXPECT_EQ(p.mix_control, 0x260);
    EXPECT_EQ(p.irq_status, 0x266);
    EXPECT_EQ(p.voice_select, 0x362);
    EXPECT_EQ(p.register_select, 0x363);
    EXPECT_EQ(p.data_low, 0x364);
    EXPECT_EQ(p.data_high, 0x365);
    EXPECT_EQ(p.dram_data, 0x367);
}

TEST(Gf1Driver, OpenAndCloseRunTheWholeReset) {
    CardLog log;
    run_on_machine(
        [] {
            music::gus_open(test_base);
            music::gus_close();
        },
        log);
    // Closing repeats the same reset as opening; only the mix value that follows tells them apart.
    EXPECT_EQ(log.operations, concat({reset_sequence(), {"mix 01"}, reset_sequence(), {"mix 03"}}));
}

// An address is shifted left by 9 and cut into two words: 12345h becomes 02468A00h, so 8A00 goes
// to the low register and 0246 to the high one. The low word goes first, and a pause follows each
// pair.
TEST(Gf1Driver, AddressesSplitIntoRegisterWords) {
    const Ops ops = operations_of([] { music::gf1_set_addresses(0x12345, 0, 0xFFFFF); });
    EXPECT_EQ(ops, concat({{"voice 0", "w16 0B 8A00", "w16 0A 0246"},
                           delay,
                           {"w16 03 0000", "w16 02 0000"},
                           delay,
                           {"w16 05 FE00", "w16 04 1FFF"},
                           delay}));
}

// The address is split at bit 16: 10000h gives 0000 for register 43 and 01 for register 44. The
// byte would land elsewhere if it were sent before them.
TEST(Gf1Driver, PokeSetsTheDramAddressFirst) {
    const Ops ops = operations_of([] { music::gf1_poke(0x10000, 0x5A); });
    EXPECT_EQ(ops, (Ops{"voice 0", "w16 43 0000", "w8 44 01", "dram 5A"}));
}

// The ramp's start is always the lower volume and its end the higher, so the direction lies in the
// control byte. Going from 8000h down to 6000h gives start 6000, end 8000 and control 40; an equal
// or higher target gives 00.
TEST(Gf1Driver, StartVoiceRampsTowardTheNewVolume) {
    struct Case {
        uint16_t volume;
        const char* start;
        const char* end;
        const char* control;
    };
    // The voice stands at 8000h.
    for (const Case c : {Case{0x8000, "w16 07 8000", "w16 08 8000", "w8 0D 00"},
                         Case{0x6000, "w16 07 6000", "w16 08 8000", "w8 0D 40"},
                         Case{0x9000, "w16 07 8000", "w16 08 9000", "w8 0D 00"}}) {
        SCOPED_TRACE(c.volume);
        const Ops ops = operations_of([&] {
            // Sets the volume that the driver reads back through 89; this write is therefore the
            // first register entry expected below.
            music::gf1_write16(0x09, 0x8000);
            music::gf1_start_voice(0x1234, c.volume, 0x08);
        });
        EXPECT_EQ(ops, (Ops{"voice 0", "w16 09 8000", "w8 0D 03", "w8 00 03", "r16 89",
                            "w16 09 8000", c.start, c.end, "w16 01 1234", "w8 00 08", c.control}));
    }
}

// Writing 6D60h to register 07 leaves 6D, read back through 87h. The log is ignored here, as only
// the value kept by the card matters.
TEST(Gf1Driver, SixteenBitWriteToAnEightBitRegisterLeavesTheHighByte) {
    uint8_t ramp_start = 0;
    operations_of([&] {
        music::gf1_write16(0x07, 0x6D60);
        ramp_start = music::gf1_read8(0x87);
    });
    EXPECT_EQ(ramp_start, 0x6D);
}

TEST(Gf1Driver, StopVoiceStopsVoiceAndRamp) {
    const Ops ops = operations_of([] { music::gf1_stop_voice(); });
    EXPECT_EQ(ops, (Ops{"voice 0", "w8 00 03", "w8 0D 03"}));
}

}  // namespace
}  // namespace music_test
