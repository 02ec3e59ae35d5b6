/*
 * Turns register, memory and voice operations into writes to the card's ports. gus_open fills the
 * shared port map, and the other calls depend on it. A register access takes two port steps,
 * select then data, and voice registers also go to the voice chosen last, so two flows of control
 * must not interleave their calls.
 */
#include "music/gf1_driver.h"

#include "platform/pc.h"

namespace music {

namespace {

// The ports in use since the last gus_open.
GusPorts gus_ports;

}  // namespace

GusPorts gus_ports_for(uint16_t base) {
    auto at = [base](unsigned offset) { return static_cast<uint16_t>(base + offset); };
    return GusPorts{at(0x000), at(0x006), at(0x102), at(0x103), at(0x104), at(0x105), at(0x107)};
}

void gf1_write8(uint8_t reg, uint8_t value) {
    platform::outp(gus_ports.register_select, reg);
    platform::outp(gus_ports.data_high, value);
}

void gf1_write16(uint8_t reg, uint16_t value) {
    platform::outp(gus_ports.register_select, reg);
    platform::outpw(gus_ports.data_low, value);
}

uint8_t gf1_read8(uint8_t reg) {
    platform::outp(gus_ports.register_select, reg);
    return platform::inp(gus_ports.data_high);
}

uint16_t gf1_read16(uint8_t reg) {
    platform::outp(gus_ports.register_select, reg);
    return platform::inpw(gus_ports.data_low);
}

void gf1_select_voice(uint8_t voice) {
    platform::outp(gus_ports.voice_select, voice);
}

void gf1_delay() {
    for (int i = 0; i < 6; ++i) static_cast<void>(platform::inp(gus_ports.irq_status));
}

// The whole address is sent for each byte, but only 20 bits of it: 12345h goes out as 2345h and
// 1h, and 100000h lands on 0.
void gf1_poke(uint32_t address, uint8_t value) {
    gf1_write16(0x43, static_cast<uint16_t>(address & 0xFFFF));
    gf1_write8(0x44, static_cast<uint8_t>((address >> 16) & 0x0F));
    platform::outp(gus_ports.dram_data, value);
}

namespace {

// Voice position register words for a sample memory byte address (fraction bits zero).
uint16_t gf1_address_high(uint32_t address) {
    // Address bits 7 to 19 go here, bits 0 to 6 to the top of the low word: 12345h gives 246h here
    // and 8A00h there.
    return static_cast<uint16_t>((address >> 7) & 0x1FFF);
}

uint16_t gf1_address_low(uint32_t address) {
    return static_cast<uint16_t>((address << 9) & 0xFE00);
}

}  // namespace

void gus_open(uint16_t base) {
    // The reset already writes through gus_ports, so the map must be set before it.
    gus_ports = gus_ports_for(base);
    gf1_reset();
    platform::outp(gus_ports.mix_control, 0x01);
}

void gus_close() {
    gf1_reset();
    platform::outp(gus_ports.mix_control, 0x03);
}

namespace {
void read_and_discard_status() {
    static_cast<void>(gf1_read8(0x41));
    static_cast<void>(gf1_read8(0x49));
    static_cast<void>(gf1_read8(0x8F));
}
}  // namespace

void gf1_reset() {
    gf1_write8(0x4C, 0x00);
    gf1_delay();
    gf1_write8(0x4C, 0x01);
    gf1_delay();
    gf1_write8(0x41, 0x00);
    gf1_write8(0x45, 0x00);
    gf1_write8(0x49, 0x00);
    gf1_write8(0x0E, 0xCF);  // 16 active voices
    static_cast<void>(platform::inp(gus_ports.irq_status));
    read_and_discard_status();
    for (uint8_t voice = 0; voice < 32; ++voice) {
        gf1_select_voice(voice);
        gf1_write8(gf1_voice_control, gf1_voice_stop);
        gf1_write8(0x0D, 0x03);
    }
    read_and_discard_status();
    gf1_write8(0x4C, 0x07);
    // Only the voices in use get a ramp rate and a volume. 28000 is also the lowest entry of the
    // sequencer's volume table, so the first note ramps up from there.
    for (uint8_t voice = 0; voice < 16; ++voice) {
        gf1_select_voice(voice);
        gf1_write8(0x06, 0x3F);
        gf1_write16(0x09, 28000);
    }
}

void gf1_set_addresses(uint32_t current, uint32_t loop_start, uint32_t loop_end) {
    gf1_write16(0x0B, gf1_address_low(current));
    gf1_write16(0x0A, gf1_address_high(current));
    gf1_delay();
    gf1_write16(0x03, gf1_address_low(loop_start));
    gf1_write16(0x02, gf1_address_high(loop_start));
    gf1_delay();
    gf1_write16(0x05, gf1_address_low(loop_end));
    gf1_write16(0x04, gf1_address_high(loop_end));
    gf1_delay();
}

void gf1_start_voice(uint16_t frequency, uint16_t volume, uint8_t mode) {
    // Ramp and wave are halted first, so that the volume read back does not move while the new
    // ramp is worked out.
    gf1_write8(0x0D, 0x03);
    gf1_write8(gf1_voice_control, gf1_voice_stop);
    const uint16_t current = gf1_read16(0x89);
    // The ramp's bounds go out as low and high, its direction separately. From 57280 down to 28000
    // the start is 28000, the end 57280 and the control byte 40h.
    const bool downward = volume < current;
    const uint16_t ramp_start = downward ? volume : current;
    const uint16_t ramp_end = downward ? current : volume;
    gf1_write16(0x09, current);
    gf1_write16(0x07, ramp_start);
    gf1_write16(0x08, ramp_end);
    gf1_write16(0x01, frequency);
    gf1_write8(gf1_voice_control, mode);
    gf1_write8(0x0D, downward ? 0x40 : 0x00);
}

void gf1_stop_voice() {
    gf1_write8(gf1_voice_control, gf1_voice_stop);
    gf1_write8(0x0D, 0x03);
}

}  // namespace music
